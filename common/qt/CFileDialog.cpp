#include "common/qt/CFileDialog.h"

#include <QFileDialog>
#include <deque>

namespace {

std::deque<QString> nextNames;
std::vector<CFileDialog::Asked> record;

}  // namespace

QString CFileDialog::getOpenFileName(QWidget* parent, const QString& filter, const QString& defaultSuffix) {
  return choose(parent, Kind::open, filter, defaultSuffix);
}

QString CFileDialog::getSaveFileName(QWidget* parent, const QString& filter, const QString& defaultSuffix) {
  return choose(parent, Kind::save, filter, defaultSuffix);
}

QString CFileDialog::choose(QWidget* parent, Kind kind, const QString& filter, const QString& defaultSuffix) {
  // Only dialogs answered from the queue are recorded; one that is really shown leaves no trace in
  // asked().
  if (!nextNames.empty()) {
    record.push_back(Asked{kind, filter, defaultSuffix});
    const QString name = nextNames.front();
    nextNames.pop_front();
    return name;
  }
  QFileDialog dialog(parent, QString(), QString(), filter);
  dialog.setDefaultSuffix(defaultSuffix);
  if (kind == Kind::open) {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
  } else {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // AnyFile lets the user name a file that does not exist yet, which ExistingFile would refuse.
    dialog.setFileMode(QFileDialog::AnyFile);
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().constFirst();
}

void CFileDialog::setNextFileName(const QString& path) { nextNames.push_back(path); }

std::optional<CFileDialog::Asked> CFileDialog::lastAsked() {
  if (record.empty()) return std::nullopt;
  return record.back();
}

// The reference is to the live record: later dialogs extend it and reset() empties it.
const std::vector<CFileDialog::Asked>& CFileDialog::asked() { return record; }

void CFileDialog::reset() {
  nextNames.clear();
  record.clear();
}
