#pragma once
// A service area: one satellite beam the vessel may use, and the table of
// them keyed by identifier (0 means "none").

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/io/output_stream.h"

namespace kvnd {

struct service_area {
  std::uint32_t id = 0;
  std::uint32_t reserved1 = 0;        // kept and reported, not interpreted
  std::uint32_t frequency = 0;        // antenna tracking frequency, Hz
  std::uint32_t bandwidth = 0;        // antenna tracking bandwidth, Hz
  std::int32_t orbital_position = 0;  // satellite longitude, millionths of a degree, east positive
  std::int32_t reserved2 = 0;         // kept and reported, not interpreted
  std::int32_t polarization = 0;      // 0 none, 1 horizontal, 2 vertical
  std::string description;
  std::string options;  // for the antenna controller, passed unchanged
  std::int32_t frequency_band = 0;

  friend bool operator==(const service_area&, const service_area&) = default;

  // The record in command results.
  void write(io::packet::output_stream& out) const;
};

class service_area_table {
 public:
  service_area_table() = default;
  service_area_table(const service_area_table& other);
  service_area_table& operator=(const service_area_table& other);
  service_area_table(service_area_table&&) noexcept = default;
  service_area_table& operator=(service_area_table&&) noexcept = default;

  // Adds area unless its identifier is already present (the first one wins).
  bool add(service_area area);
  // not_found ("service area") for an unknown identifier.
  const service_area& find(std::uint32_t id) const;
  bool exists(std::uint32_t id) const { return lookup(id) != nullptr; }
  void clear() {
    areas_.clear();
    index_.clear();
  }
  std::size_t size() const { return areas_.size(); }

  // In ascending identifier order.
  auto begin() const { return areas_.begin(); }
  auto end() const { return areas_.end(); }

 private:
  const service_area* lookup(std::uint32_t id) const;
  void reindex();

  std::map<std::uint32_t, service_area> areas_;
  // The areas by identifier in one sorted block, for the engine's questions
  // about many areas on every tick: a search touches a few neighbouring
  // cache lines instead of a path of the map's scattered nodes.
  std::vector<std::pair<std::uint32_t, const service_area*>> index_;
  mutable std::size_t hint_ = 0;  // where the last lookup ended
};

// Appends the entries of the service area file at path to table. A missing
// file adds nothing. Entries are added as they are read, so a failing line
// leaves the ones before it in the table; the failure is thrown.
void load_service_area_file(const std::string& path, service_area_table& table);

// A received service area file read whole, for an upload that replaces the
// table only when every line reads; a file without the "#sam" header fails
// too ("invalid SAM file").
service_area_table read_received_service_areas(const std::string& path);

}  // namespace kvnd
