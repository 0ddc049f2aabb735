#pragma once
// The dialogs that edit what the list does not show: the modem
// configurations, the converter profile and the optional settings of one
// service area, its service bounds, and the coordinated areas. The main
// window reads and checks what they edit, opens them through this seam and
// stores the result when they end with OK.

#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/converter_profile.h"
#include "document/tarv_document.h"
#include "geo/coordinated_area_file.h"
#include "geo/service_bound_file.h"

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

// Until the dialogs exist: each says so in a box and ends as cancelled.
std::unique_ptr<editing_dialogs> unavailable_editing_dialogs();
