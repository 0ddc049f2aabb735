#pragma once
// A set of named, indexed text parameters with a parent set to fall back on,
// and the plain-text parameter file it is read from and written to.
// Used on the main thread only.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/net/address.h"

namespace kvnd {

namespace param {

enum class entry_state { added = 0, kept = 1, changed = 2, removed = 3 };

struct entry {
  unsigned index;
  std::string value;
  entry_state state;
};

// One text of an enumeration and its value.
struct enum_text {
  std::string_view text;
  int value;
};
using enumeration = std::span<const enum_text>;

// "enabled" = 1, "disabled" = 0.
extern const enumeration on_off;

}  // namespace param

class parameter_set {
 public:
  explicit parameter_set(const parameter_set* parent = nullptr) : parent_(parent) {}

  const parameter_set* parent() const { return parent_; }
  void set_parent(const parameter_set* parent) { parent_ = parent; }

  // Adds the entry (state added), or updates the existing one: a different
  // value makes it changed; the same value revives a removed entry as kept.
  void set(const std::string& name, unsigned index, const std::string& value);
  // The entry with this name and index, removed ones included.
  const param::entry* find(const std::string& name, unsigned index) const;
  // Marks every entry removed; entries already removed are erased.
  void clear();
  bool empty() const { return entries_.empty(); }

  // Appends the entries of the file; false only when it cannot be opened.
  bool read_file(const std::string& path);
  // The same for a file received from a client, which must consist of
  // parameters, comments and blank lines only: a file that cannot be read
  // or holds another line fails ("line N is not a parameter") and adds
  // nothing.
  void read_received_file(const std::string& path);
  // Writes every entry not removed; false when the file cannot be written.
  bool write_file(const std::string& path) const;
  // The file's text: the header line, then every entry not removed.
  std::string file_text() const;

  // Lookups fall back to the parent chain; param::not_found when absent
  // everywhere. Conversion failures are param::read_value_error.
  const std::string& get_text(const std::string& name, unsigned index = 0) const;
  // For the parameters that have a built-in default (those this unit adds
  // to the original set, which stored files of older units lack): the
  // fallback when no set of the chain has the entry. A value that is there
  // but does not convert still fails.
  std::string get_text_or(const std::string& name, const std::string& fallback, unsigned index = 0) const;
  int get_int_or(const std::string& name, int fallback, unsigned index = 0) const;
  double get_real_or(const std::string& name, double fallback, unsigned index = 0) const;
  // Whether some set of the chain has the entry.
  bool contains(const std::string& name, unsigned index = 0) const;
  int get_int(const std::string& name, unsigned index = 0) const;
  bool get_bool(const std::string& name, unsigned index = 0) const;
  double get_real(const std::string& name, unsigned index = 0) const;
  net::ipv4 get_ipv4(const std::string& name, unsigned index = 0) const;
  int get_enum(const std::string& name, param::enumeration values, unsigned index = 0) const;

  void put_text(const std::string& name, const std::string& value, unsigned index = 0) { set(name, index, value); }
  void put_int(const std::string& name, int value, unsigned index = 0);
  void put_bool(const std::string& name, bool value, unsigned index = 0);
  void put_real(const std::string& name, double value, unsigned index = 0);
  void put_ipv4(const std::string& name, net::ipv4 value, unsigned index = 0);
  void put_enum(const std::string& name, int value, param::enumeration values, unsigned index = 0);

  // Every entry in file order: by name, equal names in insertion order.
  template <class Fn>
  void for_each(Fn&& fn) const {
    for (const auto& [name, e] : entries_) fn(name, e);
  }

 private:
  const std::string& lookup(const std::string& name, unsigned index) const;
  template <class T, class Convert>
  T convert(const std::string& name, unsigned index, Convert&& fn) const;

  const parameter_set* parent_;
  std::multimap<std::string, param::entry> entries_;
};

}  // namespace kvnd
