// TarvCfgEdit: edits a unit's configuration offline and moves it to and
// from the unit. A document named on the command line is opened.

#include <QApplication>
#include <QCommandLineParser>

#include "ui/CMainFrame.h"
#include "ui/app_icon.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("TARV"));
  QApplication::setApplicationName(QStringLiteral("TarvCfgEdit"));
  QApplication::setApplicationVersion(QStringLiteral(TARV_FILE_VERSION));
  QApplication::setDesktopFileName(QStringLiteral("TarvCfgEdit"));
  QApplication::setWindowIcon(tarvCfgEditIcon());

  QCommandLineParser options;
  options.setApplicationDescription(QStringLiteral("Tarv Configuration Editor"));
  options.addHelpOption();
  options.addVersionOption();
  options.addPositionalArgument(QStringLiteral("document"), QStringLiteral("A configuration (.tarv-config) to open."),
                                QStringLiteral("[document]"));
  options.process(app);

  CMainFrame frame;
  frame.show();
  if (!options.positionalArguments().isEmpty()) frame.openDocument(options.positionalArguments().constFirst());
  return app.exec();
}
