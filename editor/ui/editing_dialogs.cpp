#include "ui/editing_dialogs.h"

#include "qt/CMessageBox.h"

namespace {

class unavailable final : public editing_dialogs {
 public:
  bool modemConfig(QWidget* owner, editor::tarv_document&, std::int64_t) override {
    return say(owner, "Modem Config");
  }
  bool converter(QWidget* owner, editor::converter_profile&) override { return say(owner, "Frequency Converter Profile"); }
  bool optionalSettings(QWidget* owner, std::string&) override { return say(owner, "ACU Optional Settings"); }
  bool serviceBounds(QWidget* owner, std::vector<kvnd::geo::bound_record>&) override {
    return say(owner, "Service Bounds");
  }
  bool coordinatedAreas(QWidget* owner, std::vector<kvnd::geo::coordinated_area_record>&) override {
    return say(owner, "Coordinated Areas");
  }

 private:
  // The box has just an OK button, but its answer is ignored: false here means that no edit took
  // place, not which button was pressed.
  static bool say(QWidget* owner, const char* dialog) {
    CMessageBox::ask(owner, QMessageBox::Information, QStringLiteral("Not Available"),
                     QStringLiteral("The %1 dialog is not available yet in this version of TarvCfgEdit.")
                         .arg(QLatin1String(dialog)),
                     QMessageBox::Ok);
    return false;
  }
};

}  // namespace

std::unique_ptr<editing_dialogs> unavailable_editing_dialogs() { return std::make_unique<unavailable>(); }
