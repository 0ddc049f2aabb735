#pragma once
// The dialogs that edit what the list does not show: the modem
// configurations, the converter profile and the optional settings of one
// service area, its service bounds, and the coordinated areas. The main
// window reads and checks what they edit, opens them through this seam and
// stores the result when they end with OK.

#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/geo/coordinated_area_file.h"
#include "common/geo/service_bound_file.h"
#include "editor/document/converter_profile.h"
#include "editor/document/tarv_document.h"
#include "editor/transfer/communication_settings.h"

class editing_dialogs {
 public:
  virtual ~editing_dialogs() = default;

  // Each returns true when the operator ended the dialog with OK; the value
  // given then holds the result. The modem configuration dialog stores its
  // configurations itself.
  virtual bool modemConfig(QWidget* owner, editor::tarv_document& document, std::int64_t id) = 0;
  virtual bool converter(QWidget* owner, editor::converter_profile& profile) = 0;
  virtual bool optionalSettings(QWidget* owner, std::string& options) = 0;
  virtual bool serviceBounds(QWidget* owner, std::vector<kvnd::geo::bound_record>& bounds) = 0;
  virtual bool coordinatedAreas(QWidget* owner, std::vector<kvnd::geo::coordinated_area_record>& areas) = 0;
};

// Where the unit is, when the document knows it: the region dialogs' maps
// ask it for the vessel's position.
using unit_finder = std::function<std::optional<editor::communication_settings>()>;

// The program's dialogs.
std::unique_ptr<editing_dialogs> standard_editing_dialogs(unit_finder unit);
