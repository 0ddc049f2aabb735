#pragma once
// Dialog 214: the program's icon, its name and the version line.

#include <QDialog>
#include <QString>

class CAboutDlg : public QDialog {
  Q_OBJECT

 public:
  CAboutDlg(const QString& versionLine, QWidget* parent = nullptr);
};
