/*
 * Keeps parameters by name and index, each with a state that tells how it differs from what was
 * there before. Files are read line by line through set(), which updates those states, and written
 * back from the entries not marked removed. For a reload, clear() comes first and marks the
 * entries; the ones the new file names are then revived by set(). Typed getters fetch the text
 * through lookup(), which falls back along the chain of parent sets, and convert it on each call;
 * the put functions format a value and store it as text.
 */
#include "common/param/parameter_set.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "common/io/replace_file.h"
#include "common/param/errors.h"
#include "common/posix/error.h"

namespace kvnd {

namespace param {
namespace {
constexpr enum_text on_off_texts[] = {{"enabled", 1}, {"disabled", 0}};
}
const enumeration on_off = on_off_texts;
}  // namespace param

namespace {

// A line holds at most this many characters; a longer one is cut there and
// ends the reading.
constexpr std::size_t max_line = 511;

// Starts with "#", so parse_line skips it as a comment when the file is read back.
constexpr std::string_view file_header = "# ParamFile (TARV:1.5.1.1)\r\n";

// The cast is needed because isspace is undefined for negative values, which bytes above 127 have
// where char is signed.
bool is_blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// name#index=value; lines without "#" or "=" carry no parameter.
// False for a line that is neither blank, a comment nor a parameter (it is
// ignored).
bool parse_line(std::string_view line, parameter_set& into) {
  std::size_t start = 0;
  while (start < line.size() && is_blank(line[start])) ++start;
  // A "#" in first place makes a comment, so a parameter's name is never empty.
  if (start == line.size() || line[start] == '#') return true;
  const std::size_t hash = line.find('#', start);
  if (hash == std::string_view::npos) return false;
  // The search starts at the "#", so the first "=" after it divides the line and later ones belong
  // to the value: "a#1=b=c" sets a, index 1, to "b=c".
  const std::size_t equals = line.find('=', hash);
  if (equals == std::string_view::npos) return false;

  const std::string index_text(line.substr(hash + 1, equals - hash - 1));
  // strtol gives 0 where it finds no digits, so "a#=x" sets index 0.
  const unsigned index = static_cast<unsigned>(std::strtol(index_text.c_str(), nullptr, 10));

  std::size_t value_start = equals + 1;
  while (value_start < line.size() && is_blank(line[value_start])) ++value_start;
  // The value ends at the first byte that is not printable ASCII. This takes off the carriage
  // return of a CRLF line, but a tab or a UTF-8 letter ends the value too; spaces at the end stay.
  std::size_t value_end = value_start;
  while (value_end < line.size() && line[value_end] >= 32 && line[value_end] <= 126) ++value_end;

  into.set(std::string(line.substr(start, hash - start)), index,
           std::string(line.substr(value_start, value_end - value_start)));
  return true;
}

// Reads the lines of text into into; the number of the first line that is
// not a parameter (0: none).
std::size_t read_lines(std::string_view rest, parameter_set& into) {
  std::size_t number = 0;
  std::size_t malformed = 0;
  while (!rest.empty()) {
    ++number;
    const std::size_t end = rest.find('\n');
    const std::size_t length = end == std::string_view::npos ? rest.size() : end;
    // Of a line of 600 characters the first 511 are still parsed, and only then does the reading
    // stop; the following lines are not looked at.
    const bool parameter = parse_line(rest.substr(0, std::min(length, max_line)), into);
    if (!parameter && malformed == 0) malformed = number;
    if (length > max_line) break;
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  return malformed;
}

}  // namespace

// Keeps one entry per name and index. After clear(), the same value again makes an entry kept,
// another value makes it changed, and an unknown name or index is added; what is not set again
// stays removed. Setting an equal value on an entry that is not removed leaves its state alone, so
// added or changed is not lost.
void parameter_set::set(const std::string& name, unsigned index, const std::string& value) {
  auto [first, last] = entries_.equal_range(name);
  for (auto it = first; it != last; ++it) {
    param::entry& e = it->second;
    if (e.index != index) continue;
    if (e.value != value) {
      e.value = value;
      e.state = param::entry_state::changed;
    } else if (e.state == param::entry_state::removed) {
      e.state = param::entry_state::kept;
    }
    return;
  }
  entries_.emplace_hint(last, name, param::entry{index, value, param::entry_state::added});
}

// The state is not looked at: an entry marked removed is still found, with its old value, until a
// further clear() erases it.
const param::entry* parameter_set::find(const std::string& name, unsigned index) const {
  auto [first, last] = entries_.equal_range(name);
  for (auto it = first; it != last; ++it) {
    if (it->second.index == index) return &it->second;
  }
  return nullptr;
}

// Works in two steps: entries already marked removed are erased, the others get the mark and keep
// their value for set() to compare. Two calls with no set() between them leave the set empty.
void parameter_set::clear() {
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->second.state == param::entry_state::removed) {
      // erase returns the following entry, so the iterator advances by itself only in the other
      // branch.
      it = entries_.erase(it);
    } else {
      it->second.state = param::entry_state::removed;
      ++it;
    }
  }
}

bool parameter_set::read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  // Adds to the entries already there, and the number of a malformed line is ignored; false means
  // just that the file could not be opened.
  read_lines(text, *this);
  return true;
}

void parameter_set::read_received_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("unable to read parameter file '" + path + "'");
  const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  // Parsing into a separate set first means a malformed line throws before this set is touched. A
  // parameter given twice also arrives here once, with its later value.
  parameter_set received;
  if (const std::size_t line = read_lines(text, received)) {
    throw std::runtime_error("line " + std::to_string(line) + " is not a parameter");
  }
  // The states in received are not carried over; set() works them out against this set's own
  // entries.
  received.for_each([&](const std::string& name, const param::entry& e) { set(name, e.index, e.value); });
}

std::string parameter_set::file_text() const {
  std::string text(file_header);
  for (const auto& [name, e] : entries_) {
    if (e.state == param::entry_state::removed) continue;
    text += name + "#" + std::to_string(e.index) + "=" + e.value + "\r\n";
  }
  return text;
}

bool parameter_set::write_file(const std::string& path) const {
  try {
    // Only a posix::error becomes false; other exceptions pass to the caller.
    io::replace_file(path, file_text());
    return true;
  } catch (const posix::error&) {
    return false;
  }
}

const std::string& parameter_set::lookup(const std::string& name, unsigned index) const {
  // The nearest set wins, so an entry here hides the parent's entry of the same name and index.
  // The chain has to end in a null parent, or a missing name would loop for ever.
  for (const parameter_set* set = this; set != nullptr; set = set->parent_) {
    if (const param::entry* e = set->find(name, index)) return e->value;
  }
  throw param::not_found(name);
}

template <class T, class Convert>
T parameter_set::convert(const std::string& name, unsigned index, Convert&& fn) const {
  // Looked up outside the try, so a missing parameter stays param::not_found and only a failed
  // conversion becomes read_value_error, with name and index added to the reason.
  const std::string& text = lookup(name, index);
  try {
    return fn(text);
  } catch (const std::exception& failure) {
    throw param::read_value_error(name, index, failure.what());
  }
}

const std::string& parameter_set::get_text(const std::string& name, unsigned index) const {
  return lookup(name, index);
}

bool parameter_set::contains(const std::string& name, unsigned index) const {
  for (const parameter_set* set = this; set != nullptr; set = set->parent_) {
    if (set->find(name, index) != nullptr) return true;
  }
  return false;
}

std::string parameter_set::get_text_or(const std::string& name, const std::string& fallback, unsigned index) const {
  return contains(name, index) ? lookup(name, index) : fallback;
}

int parameter_set::get_int_or(const std::string& name, int fallback, unsigned index) const {
  // The fallback stands in for a missing parameter only; one that is present but malformed still
  // throws from get_int.
  return contains(name, index) ? get_int(name, index) : fallback;
}

double parameter_set::get_real_or(const std::string& name, double fallback, unsigned index) const {
  return contains(name, index) ? get_real(name, index) : fallback;
}

int parameter_set::get_int(const std::string& name, unsigned index) const {
  return convert<int>(name, index, [](const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it, so an old ERANGE would refuse a good
    // number.
    errno = 0;
    const long value = std::strtol(begin, &end, 10);
    // Only text without a leading number is refused; "12ms" gives 12.
    if (end == begin) throw std::invalid_argument("not an integer: '" + text + "'");
    // Where long has 64 bits, 3000000000 passes strtol without ERANGE, so the limits of int are
    // checked as well.
    if (errno == ERANGE || value < INT_MIN || value > INT_MAX) {
      throw std::out_of_range("integer out of range: '" + text + "'");
    }
    return static_cast<int>(value);
  });
}

bool parameter_set::get_bool(const std::string& name, unsigned index) const {
  const std::string& text = lookup(name, index);
  // Only the first letter decides: "true" and "T" are true, while "1", "yes" and an empty value
  // are false and do not throw.
  return !text.empty() && (text[0] == 't' || text[0] == 'T');
}

double parameter_set::get_real(const std::string& name, unsigned index) const {
  return convert<double>(name, index, [](const std::string& text) {
    std::istringstream in(text);
    double value = 0;
    if (!(in >> value)) throw std::invalid_argument("not a number: '" + text + "'");
    return value;
  });
}

net::ipv4 parameter_set::get_ipv4(const std::string& name, unsigned index) const {
  return convert<net::ipv4>(name, index, [](const std::string& text) {
    const auto address = net::ipv4::parse(text);
    if (!address) throw std::invalid_argument("not an IPv4 address: '" + text + "'");
    return *address;
  });
}

int parameter_set::get_enum(const std::string& name, param::enumeration values, unsigned index) const {
  return convert<int>(name, index, [&](const std::string& text) {
    // The comparison is exact, so "Enabled" does not match "enabled".
    const auto found =
        std::find_if(values.begin(), values.end(), [&](const param::enum_text& e) { return e.text == text; });
    if (found == values.end()) throw param::bad_enum_text(text);
    return found->value;
  });
}

void parameter_set::put_int(const std::string& name, int value, unsigned index) {
  set(name, index, std::to_string(value));
}

void parameter_set::put_bool(const std::string& name, bool value, unsigned index) {
  set(name, index, value ? "true" : "false");
}

void parameter_set::put_real(const std::string& name, double value, unsigned index) {
  std::ostringstream text;
  // The stream's default of six significant digits applies: 3.14159265 is stored as "3.14159".
  text << value;
  set(name, index, text.str());
}

void parameter_set::put_ipv4(const std::string& name, net::ipv4 value, unsigned index) {
  set(name, index, value.to_string());
}

void parameter_set::put_enum(const std::string& name, int value, param::enumeration values, unsigned index) {
  // The first text with this value is used. A value outside the table is stored as "invalid",
  // which get_enum refuses unless its table has that text.
  const auto found =
      std::find_if(values.begin(), values.end(), [&](const param::enum_text& e) { return e.value == value; });
  set(name, index, found == values.end() ? "invalid" : std::string(found->text));
}

}  // namespace kvnd
