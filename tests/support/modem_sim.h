#pragma once
// Starts the modem simulator as a device of its own: in a fresh network
// namespace linked to the test's namespace (which must be private, see
// tests/tools/isolated) by a veth pair, the test's end "sim0" at 10.78.0.1
// and the modem at 10.78.0.2. Stops it again and waits until the link is
// gone, so that the next simulator can take the same addresses.

#include <fcntl.h>
#include <net/if.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/mcmd/catalogue.h"
#include "common/mcmd/transaction.h"
#include "tests/support/main_loop.h"
#include "tests/support/spawn_with_output.h"

namespace tarv::testing {

class modem_sim {
 public:
  static constexpr net::ipv4 address{10, 78, 0, 2};

  // args: the simulator's own arguments (--model, --store, ...).
  explicit modem_sim(const std::vector<std::string>& args) {
    std::vector<std::string> command{TARV_MODEM_HOST, std::to_string(::getpid()), link, "10.78.0.1/24", "10.78.0.2/24",
                                     TARV_MODEM_SIM};
    command.insert(command.end(), args.begin(), args.end());
    start(command);
  }
  modem_sim(const modem_sim&) = delete;
  modem_sim& operator=(const modem_sim&) = delete;
  // A simulator that did not end cleanly (a sanitizer finding, a crash)
  // ends the test program too, so that it cannot pass unnoticed.
  ~modem_sim() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    ::close(output_);
    eventually([] { return ::if_nametoindex(link) == 0; });
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "the modem simulator ended with status %d\n", status);
      std::abort();
    }
  }

  // A value of the simulator's state ("area", "extras", "counts", ...).
  std::string query(const std::string& key) {
    kvnd::multicommand::transaction t(address, 3, std::chrono::milliseconds(1000),
                                      kvnd::multicommand::code::simulator_query);
    t.payload().write_text(key);
    t.send();
    if (t.result().read<std::uint8_t>() != 0) throw std::runtime_error("query refused: " + key);
    return t.result().read_text();
  }

  // Changes a behaviour while it runs ("loss", "silent", "late", ...).
  void set(const std::string& key, const std::string& value) {
    kvnd::multicommand::transaction t(address, 3, std::chrono::milliseconds(1000),
                                      kvnd::multicommand::code::simulator_set);
    t.payload().write_text(key);
    t.payload().write_text(value);
    t.send();
    if (t.result().read<std::uint8_t>() != 0) throw std::runtime_error("setting refused: " + key);
  }

 private:
  static constexpr const char* link = "sim0";

  void start(const std::vector<std::string>& command) {
    pid_ = spawn_with_output(command, output_, "the modem simulator");
    try {
      await_ready();
    } catch (...) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
      ::close(output_);
      throw;
    }
  }

  void await_ready() {
    std::string seen;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (seen.find("ready\n") == std::string::npos) {
      pollfd entry{output_, POLLIN, 0};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      char chunk[64];
      ssize_t got = 0;
      if (left.count() <= 0 || ::poll(&entry, 1, static_cast<int>(left.count())) <= 0 ||
          (got = ::read(output_, chunk, sizeof chunk)) <= 0) {
        throw std::runtime_error("the modem simulator did not get ready");
      }
      seen.append(chunk, static_cast<std::size_t>(got));
    }
  }

  pid_t pid_ = -1;
  int output_ = -1;
};

}  // namespace tarv::testing
