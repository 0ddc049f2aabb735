// TarvCfgEdit: edits a unit's configuration offline and moves it to and
// from the unit. A document named on the command line is opened.

#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>
#include <cstring>

#include "common/version/program_version.h"
#include "editor/ui/CMainFrame.h"
#include "editor/ui/app_icon.h"
#include "editor/ui/app_identity.h"

namespace {

// --version prints the build's version as every program does.
const QCommandLineOption versionOption({QStringLiteral("v"), QStringLiteral("version")},
                                       QStringLiteral("Displays version information."));

void describe(QCommandLineParser& options) {
  options.setApplicationDescription(QStringLiteral("Tarv Configuration Editor"));
  options.addHelpOption();
  options.addOption(versionOption);
  options.addPositionalArgument(QStringLiteral("document"), QStringLiteral("A configuration (.tarv-config) to open."),
                                QStringLiteral("[document]"));
}

// --help and --version answer without a screen.
bool onlyAsksAboutTheProgram(int argc, char** argv) {
  // Starts at 1 to pass over the program's own name.
  for (int i = 1; i < argc; ++i) {
    for (const char* option : {"-h", "--help", "-?", "-v", "--version"}) {
      if (std::strcmp(argv[i], option) == 0) return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  QCommandLineParser options;
  describe(options);
  if (onlyAsksAboutTheProgram(argc, argv)) {
    QCoreApplication about(argc, argv);
    nameTarvCfgEdit();
    options.process(about);
    if (options.isSet(versionOption)) std::printf("TarvCfgEdit %s\n", tarv::program_version);
    return 0;
  }

  QApplication app(argc, argv);
  nameTarvCfgEdit();
  QApplication::setDesktopFileName(QStringLiteral("TarvCfgEdit"));
  QApplication::setWindowIcon(tarvCfgEditIcon());
  options.process(app);

  CMainFrame frame;
  frame.show();
  if (!options.positionalArguments().isEmpty()) frame.openDocument(options.positionalArguments().constFirst());
  return app.exec();
}
