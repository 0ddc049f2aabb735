#include "handoff/tarv_manager.h"

#include <stdexcept>
#include <vector>

#include "core/event.h"
#include "geo/map_manager.h"
#include "params/parameter_set.h"

namespace kvnd {

tarv_manager::tarv_manager()
    : handlers_(*this, {{0xCF, &tarv_manager::on_read_area},
                        {0x8006, &tarv_manager::on_read_area},
                        {0xCE, &tarv_manager::on_list_areas},
                        {0x8007, &tarv_manager::on_list_areas}}),
      map_(add_child<map_manager>()) {}

void tarv_manager::on_load(const config_arg& arg) {
  config_root_ = arg.params.get_text("CONFIG-ROOT");
  load_service_area_table();
}

void tarv_manager::load_service_area_table() { load_service_area_file_at(config_root_ + "service-areas"); }

void tarv_manager::load_service_area_file_at(const std::string& path) {
  try {
    load_service_area_file(path, areas_);
  } catch (const std::exception& failure) {
    log_event(severity::major, category::config,
              std::string(failure.what()) + " error while loading service area table");
    return;
  }
  for (const auto& [id, area] : areas_) {
    try {
      map_.load_bound_file(id, config_root_ + "service-bounds-" + std::to_string(id));
    } catch (const std::exception&) {
      // An area without its bounds is simply never selected by position.
    }
  }
}

bool tarv_manager::service_areas_item(item_transfer& transfer) {
  const std::string stored = config_root_ + "service-areas";
  if (transfer.reading) {
    transfer.path = stored;
    return true;
  }
  areas_.clear();
  load_service_area_file_at(transfer.path);
  upload_manager::store(transfer.path, stored);
  return true;
}

void tarv_manager::on_read_area(multicommand::request& rq, multicommand::response& rs) {
  const auto id = rq.payload.read<std::uint32_t>();
  if (!areas_.exists(id)) throw std::runtime_error("Invalid service area id requested!");
  rs.out.write<std::uint8_t>(0);
  rs.out.write<std::uint32_t>(1);
  areas_.find(id).write(rs.out);
}

void tarv_manager::on_list_areas(multicommand::request& rq, multicommand::response& rs) {
  const auto skip = rq.payload.read<std::uint32_t>();
  const auto maximum = rq.payload.read<std::uint32_t>();
  std::vector<const service_area*> listed;
  std::uint32_t index = 0;
  for (const auto& [id, area] : areas_) {
    if (listed.size() == maximum) break;
    if (index++ >= skip) listed.push_back(&area);
  }
  rs.out.write<std::uint8_t>(0);
  rs.out.write<std::uint32_t>(static_cast<std::uint32_t>(areas_.size()));
  rs.out.write<std::uint32_t>(static_cast<std::uint32_t>(listed.size()));
  for (const service_area* area : listed) area->write(rs.out);
}

}  // namespace kvnd
