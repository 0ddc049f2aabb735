// telnetd: gives every telnet client the login program on a pseudo-terminal
// of its own.

#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <utility>

#include "common/posix/error.h"
#include "telnetd/listener.h"
#include "telnetd/options.h"
#include "telnetd/server.h"
#include "telnetd/startup_error.h"

namespace {

// Only a program that is there to run will do: without one a connection
// would get nothing, and falling back to another program (a shell, say)
// would open the unit to anyone who connects.
void require_executable(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) < 0 || !S_ISREG(status.st_mode) || ::access(path.c_str(), X_OK) < 0) {
    throw telnetd::startup_error("\"" + path + "\" is no valid executable!");
  }
}

const char* interface_name(const telnetd::options& chosen) {
  return chosen.interface.empty() ? "any" : chosen.interface.c_str();
}

void announce(const telnetd::options& chosen) {
  std::printf("telnetd: starting\n");
  std::printf("  port: %i; interface: %s; login program: %s\n", chosen.port, interface_name(chosen),
              chosen.loginpath.c_str());
  std::fflush(stdout);
}

void become_daemon() {
  std::fflush(nullptr);
  if (::daemon(0, 1) < 0) throw telnetd::startup_error("daemon", posix::error(errno));
}

void log_startup(const char* program, const telnetd::options& chosen) {
  static const std::string name = std::filesystem::path(program).filename().string();
  ::openlog(name.c_str(), LOG_PID, LOG_DAEMON);
  ::syslog(LOG_INFO, "%s (port: %i, ifname: %s, login: %s) startup succeeded\n", name.c_str(), chosen.port,
           interface_name(chosen), chosen.loginpath.c_str());
}

// The text shown to every client before the login program starts; tests
// name a file of their own.
std::string issue_path() {
  const char* path = std::getenv("TELNETD_ISSUE_PATH");
  return path != nullptr ? path : "/etc/issue.net";
}

}  // namespace

int main(int argc, char* argv[]) {
  const auto chosen = telnetd::parse_options(argc, argv);
  if (!chosen) {
    std::fputs(telnetd::usage_text, stdout);
    return 1;
  }
  try {
    require_executable(chosen->loginpath);
    announce(*chosen);
    net::tcp_socket listener = telnetd::open_listener(chosen->port, chosen->interface);
    if (chosen->daemonize) become_daemon();
    log_startup(argv[0], *chosen);
    telnetd::server(std::move(listener), chosen->loginpath, issue_path()).run();
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "%s\n", failure.what());
    return 1;
  }
}
