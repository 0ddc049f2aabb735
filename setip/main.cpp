// TarvSetIp: finds the units on the LAN and sets their addresses, in a
// window or, for scripts, from the command line (cli/command_line.h).

#include <QApplication>
#include <string_view>
#include <vector>

#include "setip/cli/command_line.h"
#include "setip/ui/CMainDlg.h"

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (setip::cli::wanted(args)) return setip::cli::run(args);

  QApplication app(argc, argv);
  CMainDlg dialog;
  dialog.exec();
  return 0;
}
