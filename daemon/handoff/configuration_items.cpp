// The handoff engine's items of the service database: downloaded from the
// configuration directory, uploaded as part of a set that the upload
// manager applies whole. Each stage reads and checks its received file away
// from the main thread and takes what it read on it, once the set's files
// are in place.

#include <charconv>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "daemon/core/event.h"
#include "daemon/geo/map_manager.h"
#include "daemon/handoff/modem_config_file.h"
#include "daemon/handoff/tarv_manager.h"

namespace kvnd {

namespace {

// n of "<prefix><n>" with n a plain decimal number: digits only (no sign,
// no blanks), within a service area identifier's range.
std::optional<std::uint32_t> number_after(const std::string& name, const std::string& prefix) {
  if (!name.starts_with(prefix)) return std::nullopt;
  const char* const first = name.data() + prefix.size();
  const char* const last = name.data() + name.size();
  std::uint32_t n = 0;
  const auto [end, failed] = std::from_chars(first, last, n);  // no sign, no blanks
  if (failed != std::errc() || end != last) return std::nullopt;
  return n;
}

// A download of an item of the configuration directory.
bool download_from(const std::string& config_root, item_transfer& transfer) {
  if (!transfer.reading) return false;  // uploads go through the stages
  transfer.path = config_root + transfer.name;
  return true;
}

}  // namespace

// "service-areas": the received table, and the stored bound files of its
// areas whose bounds the set does not bring.
class tarv_manager::service_areas_stage final : public item_stage {
 public:
  service_areas_stage(tarv_manager& engine, std::string config_root)
      : engine_(engine), config_root_(std::move(config_root)) {}

  void prepare(const std::string& path, const staged_set&, std::size_t) override {
    table_ = read_received_service_areas(path);
  }
  void settle(const staged_set& set) override {
    std::vector<std::string> brought;
    for (const auto& entry : set.entries()) {
      if (entry.accepted && !entry.stage->target().empty()) brought.push_back(entry.name);
    }
    for (const auto& [id, area] : table_) {
      const std::string name = "service-bounds-" + std::to_string(id);
      if (std::find(brought.begin(), brought.end(), name) != brought.end()) continue;
      const std::string stored = config_root_ + name;
      if (!std::filesystem::exists(stored)) continue;
      try {
        bounds_.emplace_back(id, map_manager::read_bound_file(stored));
      } catch (const std::exception& failure) {
        // Damaged on the storage: the area keeps no bounds, and it is said.
        failures_.push_back(name + ": " + failure.what());
      }
    }
  }
  std::string target() const override { return config_root_ + "service-areas"; }
  void take() override {
    engine_.areas_ = std::move(table_);
    for (auto& [id, polygons] : bounds_) engine_.map_.set_bound_polygons(id, std::move(polygons));
    for (const std::string& failure : failures_) log_event(severity::major, category::config, failure);
  }

  const service_area_table& table() const { return table_; }

 private:
  tarv_manager& engine_;
  std::string config_root_;
  service_area_table table_;
  std::vector<std::pair<std::uint32_t, std::vector<geo::bound_polygon>>> bounds_;
  std::vector<std::string> failures_;
};

// "modem-config-<n>": stored for the next handoff.
class tarv_manager::modem_config_stage final : public item_stage {
 public:
  explicit modem_config_stage(std::string stored) : stored_(std::move(stored)) {}

  void prepare(const std::string& path, const staged_set&, std::size_t) override { check_modem_config(path); }
  std::string target() const override { return stored_; }
  void take() override {}

 private:
  std::string stored_;
};

// "service-bounds-<n>": the bounds of area n, when the table it will meet
// holds n.
class tarv_manager::service_bounds_stage final : public item_stage {
 public:
  service_bounds_stage(tarv_manager& engine, std::string config_root, std::uint32_t area, bool in_table)
      : engine_(engine), config_root_(std::move(config_root)), area_(area), in_table_(in_table) {}

  void prepare(const std::string& path, const staged_set& set, std::size_t at) override {
    if (const auto* areas = dynamic_cast<const service_areas_stage*>(set.accepted_before(at, "service-areas"))) {
      in_table_ = areas->table().exists(area_);
    }
    if (in_table_) polygons_ = map_manager::read_bound_file(path);
  }
  std::string target() const override {
    return in_table_ ? config_root_ + "service-bounds-" + std::to_string(area_) : std::string();
  }
  void take() override {
    if (in_table_) engine_.map_.set_bound_polygons(area_, std::move(polygons_));
  }

 private:
  tarv_manager& engine_;
  std::string config_root_;
  std::uint32_t area_;
  bool in_table_;
  std::vector<geo::bound_polygon> polygons_;
};

bool tarv_manager::service_areas_item(item_transfer& transfer) { return download_from(config_root_, transfer); }

bool tarv_manager::modem_config_item(item_transfer& transfer) {
  return number_after(transfer.name, "modem-config-") && download_from(config_root_, transfer);
}

bool tarv_manager::service_bounds_item(item_transfer& transfer) {
  return number_after(transfer.name, "service-bounds-") && download_from(config_root_, transfer);
}

std::unique_ptr<item_stage> tarv_manager::stage_service_areas(const std::string&) {
  return std::make_unique<service_areas_stage>(*this, config_root_);
}

std::unique_ptr<item_stage> tarv_manager::stage_modem_config(const std::string& name) {
  const auto n = number_after(name, "modem-config-");
  if (!n) throw std::runtime_error("invalid modem config filename");
  return std::make_unique<modem_config_stage>(config_root_ + "modem-config-" + std::to_string(*n));
}

std::unique_ptr<item_stage> tarv_manager::stage_service_bounds(const std::string& name) {
  const auto n = number_after(name, "service-bounds-");
  if (!n) return nullptr;  // names no area: dropped without a word
  return std::make_unique<service_bounds_stage>(*this, config_root_, *n, areas_.exists(*n));
}

}  // namespace kvnd
