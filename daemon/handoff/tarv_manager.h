#pragma once
// The handoff engine: the unit's decision maker. Holds the service area
// table and is the parent of the geography manager. Main thread only.

#include <cstdint>
#include <string>

#include "core/manager.h"
#include "handoff/service_area.h"
#include "mcmd/handler_impl.h"
#include "upload/item_registration.h"

namespace kvnd {

class map_manager;

class tarv_manager : public manager_impl<tarv_manager, parent_manager> {
 public:
  tarv_manager();

  const service_area_table& service_areas() const { return areas_; }
  map_manager& map() { return map_; }

  // Appends the service area file under the configuration directory to the
  // table and loads each area's service bound file. A failing file stops
  // the loading (the areas read before it stay, no bound file is loaded) and
  // is reported as an event, not passed on.
  void load_service_area_table();

 protected:
  void on_load(const config_arg& arg) override;

 private:
  void on_read_area(multicommand::request& rq, multicommand::response& rs);
  void on_list_areas(multicommand::request& rq, multicommand::response& rs);
  void load_service_area_file_at(const std::string& path);
  // "service-areas": the stored file is downloaded; an upload replaces the
  // table with the received file's areas (and their bound files) and is
  // then stored.
  bool service_areas_item(item_transfer& transfer);

  multicommand::handler_impl<tarv_manager> handlers_;
  map_manager& map_;
  std::string config_root_;
  service_area_table areas_;
  item_registration service_areas_item_ =
      item_registration::bind<&tarv_manager::service_areas_item>("service-areas", *this);
};

}  // namespace kvnd
