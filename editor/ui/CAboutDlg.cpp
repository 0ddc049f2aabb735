/*
 * Builds the whole About box in its constructor, with the version line supplied by the caller and
 * Ok as its only button.
 */
#include "editor/ui/CAboutDlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>

#include "common/qt/control_id.h"
#include "editor/ui/app_icon.h"

CAboutDlg::CAboutDlg(const QString& versionLine, QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr("About"));
  setControlId(this, 214);

  auto* icon = new QLabel(this);
  icon->setPixmap(tarvCfgEditIcon().pixmap(32, 32));
  auto* product = new QLabel(tr("TarvCfgEdit: the TARV Configuration Editor\n"
                                "Service areas, modem settings and bounds for TARV units"),
                             this);
  product->setObjectName("product");
  auto* version = new QLabel(versionLine, this);
  version->setObjectName("version");
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

  auto* layout = new QGridLayout(this);
  // The icon spans both text rows in column 0, and the buttons below span both columns.
  layout->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
  layout->addWidget(product, 0, 1);
  layout->addWidget(version, 1, 1);
  layout->addWidget(buttons, 2, 0, 1, 2);
  // Keeps the dialog at its size hint, so it grows with a longer version line but the user cannot
  // resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}
