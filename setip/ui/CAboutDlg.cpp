#include "setip/ui/CAboutDlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

#include "common/qt/control_id.h"
#include "common/version/program_version.h"

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr("About"));
  setControlId(this, 100);
  auto* name = new QLabel(tr("TarvSetIp"), this);
  name->setObjectName("applicationName");
  // The build's version, as --version prints it.
  auto* version = new QLabel(tr("Version %1").arg(QString::fromLatin1(tarv::program_version)), this);
  version->setObjectName("applicationVersion");
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(name);
  layout->addWidget(version);
  layout->addWidget(buttons);
}
