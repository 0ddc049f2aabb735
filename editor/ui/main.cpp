// TarvCfgEdit: edits a unit's configuration offline and moves it to and
// from the unit. A document named on the command line is opened.

#include <QApplication>
#include <QCommandLineParser>
#include <cstring>

#include "ui/CMainFrame.h"
#include "ui/app_icon.h"

namespace {

void nameApplication() {
  QCoreApplication::setOrganizationName(QStringLiteral("TARV"));
  QCoreApplication::setApplicationName(QStringLiteral("TarvCfgEdit"));
  // TARV_FILE_VERSION must expand to a string literal, because QStringLiteral builds its data at
  // compile time. The About box reads this version back.
  QCoreApplication::setApplicationVersion(QStringLiteral(TARV_FILE_VERSION));
}

void describe(QCommandLineParser& options) {
  options.setApplicationDescription(QStringLiteral("Tarv Configuration Editor"));
  options.addHelpOption();
  options.addVersionOption();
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
    // A QCoreApplication needs no display, so help and version also work in a plain terminal. The
    // name and version must be set before process, which prints them and ends the program.
    QCoreApplication about(argc, argv);
    nameApplication();
    options.process(about);
    return 0;
  }

  QApplication app(argc, argv);
  nameApplication();
  QApplication::setDesktopFileName(QStringLiteral("TarvCfgEdit"));
  QApplication::setWindowIcon(tarvCfgEditIcon());
  // Runs after QApplication has taken its own options out of the arguments; an option unknown to
  // the parser ends the program here.
  options.process(app);

  CMainFrame frame;
  frame.show();
  // Only the first document named is opened; further ones are ignored.
  if (!options.positionalArguments().isEmpty()) frame.openDocument(options.positionalArguments().constFirst());
  return app.exec();
}
