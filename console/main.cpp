// tarvc: the unit's local operator console.

#include <cstdio>
#include <cstring>

#include "common/version/program_version.h"
#include "console/console.h"

namespace {

const char usage_text[] =
    "Usage: tarvc [--version | --help]\n"
    "The unit's operator console: a full-screen program on this terminal (at\n"
    "least 80x24, at most 1000x400) that talks to the unit's tarvd at\n"
    "127.0.0.1:49155.\n"
    "\n"
    "  --version  print the version and exit\n"
    "  --help     print this text and exit\n";

}  // namespace

int main(int argc, char** argv) {
  // Taken only as the one argument; any other command line starts the
  // console as before.
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(usage_text, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("tarvc %s\n", tarv::program_version);
    return 0;
  }
  return kvnd::run_console();
}
