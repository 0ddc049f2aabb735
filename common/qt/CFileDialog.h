#pragma once
// File dialogs the tests can answer in advance: while names are queued,
// each dialog takes the next one and is recorded instead of being shown.
// An empty name is a cancelled dialog.

#include <QString>
#include <optional>
#include <vector>

class QWidget;

class CFileDialog {
 public:
  enum class Kind { open, save };

  struct Asked {
    Kind kind;
    QString filter;         // "Tarv Configurations (*.tarv-config)"
    QString defaultSuffix;  // "tarv-config", added to a name typed without one
  };

  // An existing file; empty when cancelled.
  static QString getOpenFileName(QWidget* parent, const QString& filter, const QString& defaultSuffix);
  // A file to write, asking before an existing one is replaced; empty when
  // cancelled.
  static QString getSaveFileName(QWidget* parent, const QString& filter, const QString& defaultSuffix);

  // For tests: the next dialog returns this at once (names queue up in order).
  static void setNextFileName(const QString& path);
  // For tests: the last dialog answered in advance, and every one since reset().
  static std::optional<Asked> lastAsked();
  static const std::vector<Asked>& asked();
  // For tests: forgets the queue and the record.
  static void reset();

 private:
  static QString choose(QWidget* parent, Kind kind, const QString& filter, const QString& defaultSuffix);
};
