#include "editor/ui/editing_dialogs.h"

#include "editor/ui/CCoordinatedAreasDlg.h"
#include "editor/ui/CFrequencyConverterDlg.h"
#include "editor/ui/CModemConfigDlgBase.h"
#include "editor/ui/COptionalSettings.h"
#include "editor/ui/CServiceBoundsDlg.h"

namespace {

class standard final : public editing_dialogs {
 public:
  explicit standard(unit_finder unit) : m_unit(std::move(unit)) {}

  bool modemConfig(QWidget* owner, editor::tarv_document& document, std::int64_t id) override {
    CModemConfigDlgBase dialog(document, id, owner);
    return dialog.exec() == QDialog::Accepted;
  }

  bool converter(QWidget* owner, editor::converter_profile& profile) override {
    CFrequencyConverterDlg dialog(profile, owner);
    if (dialog.exec() != QDialog::Accepted) return false;
    profile = dialog.profile();
    return true;
  }

  bool optionalSettings(QWidget* owner, std::string& options) override {
    COptionalSettings dialog(options, owner);
    if (dialog.exec() != QDialog::Accepted) return false;
    options = dialog.result();
    return true;
  }

  bool serviceBounds(QWidget* owner, std::vector<kvnd::geo::bound_record>& bounds) override {
    CServiceBoundsDlg dialog(bounds, owner);
    locateVessel(*dialog.map());
    if (dialog.exec() != QDialog::Accepted) return false;
    bounds = dialog.bounds();
    return true;
  }

  bool coordinatedAreas(QWidget* owner, std::vector<kvnd::geo::coordinated_area_record>& areas) override {
    CCoordinatedAreasDlg dialog(areas, owner);
    locateVessel(*dialog.map());
    if (dialog.exec() != QDialog::Accepted) return false;
    areas = dialog.areas();
    return true;
  }

 private:
  void locateVessel(CWorldMapView& map) const {
    const auto settings = m_unit ? m_unit() : std::nullopt;
    if (settings && settings->address) map.locateVessel(*settings->address, settings->mark_type_of_service);
  }

  unit_finder m_unit;
};

}  // namespace

std::unique_ptr<editing_dialogs> standard_editing_dialogs(unit_finder unit) {
  return std::make_unique<standard>(std::move(unit));
}
