#include "editor/ui/app_identity.h"

#include <QCoreApplication>

#include "common/version/program_version.h"

void nameTarvCfgEdit() {
  QCoreApplication::setOrganizationName(QStringLiteral("TARV"));
  QCoreApplication::setApplicationName(QStringLiteral("TarvCfgEdit"));
  QCoreApplication::setApplicationVersion(QString::fromLatin1(tarv::file_version));
}
