#pragma once
// Runs a real SNMPv3 agent, net-snmp's snmpd, as the SLB antenna
// controller for the length of a test (tools/sim/acu/slb/tarv-slb-agent):
// its configuration, persistent and state directories in a scratch
// directory, one user with HMAC-MD5 and DES. The agent listens on UDP port
// 161, so the test must run in a network namespace of its own
// (tests/tools/isolated). It is stopped and reaped at the end.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/scratch_dir.h"

extern char** environ;

namespace tarv::testing {

class snmp_agent {
 public:
  static constexpr const char* user = "tarvtest";
  static constexpr const char* auth = "auth-pass-phrase";
  static constexpr const char* priv = "priv-pass-phrase";

  // objects: options of the objects' program (e.g. --route); listen: where
  // snmpd listens. Waits until the agent answers on 127.0.0.1.
  explicit snmp_agent(std::vector<std::string> objects = {}, const std::string& listen = "udp:127.0.0.1:161") {
    std::vector<std::string> args = {TARV_SLB_AGENT, "--dir", dir_.path().string(), "--user", user, "--auth", auth,
                                     "--priv",       priv,    "--listen",           listen,   "--"};
    args.insert(args.end(), objects.begin(), objects.end());
    pid_ = spawn(args, dir_.file("snmpd.log"));
    wait_ready();
  }
  snmp_agent(const snmp_agent&) = delete;
  snmp_agent& operator=(const snmp_agent&) = delete;
  ~snmp_agent() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }

  // The slb-stx driver's configuration for this agent.
  static std::string config(const std::string& address = "127.0.0.1", const std::string& auth_phrase = auth) {
    return address + " " + user + " \"" + auth_phrase + "\" \"" + priv + "\"";
  }

  // An object's value as the agent keeps it: "satellite-longitude",
  // "polarization", "tracking-frequency", "position", "heading". Empty
  // until written.
  std::string value(const std::string& object) const { return read_file(dir_.file("state/" + object)); }
  void set_value(const std::string& object, const std::string& text) const { dir_.write("state/" + object, text); }

  // What the objects' program was asked: "get OID", "getnext OID",
  // "set OID VALUE".
  std::vector<std::string> transcript() const {
    std::vector<std::string> lines;
    std::istringstream in(read_file(dir_.file("transcript")));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // snmpd's own log.
  std::string log() const { return read_file(dir_.file("snmpd.log")); }

 private:
  static pid_t spawn(const std::vector<std::string>& args, const std::string& output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot start " + args.front());
    return pid;
  }

  // One authenticated, encrypted get of the position with the command-line
  // client, kept away from the host's SNMP files.
  bool answers() const {
    const pid_t probe = spawn({"env",
                               "MIBS=",
                               "SNMPCONFPATH=" + dir_.path().string(),
                               "SNMP_PERSISTENT_DIR=" + dir_.file("client"),
                               "snmpget",
                               "-v3",
                               "-l",
                               "authPriv",
                               "-u",
                               user,
                               "-a",
                               "MD5",
                               "-A",
                               auth,
                               "-x",
                               "DES",
                               "-X",
                               priv,
                               "-r",
                               "0",
                               "-t",
                               "0.2",
                               "udp:127.0.0.1:161",
                               ".1.3.6.1.4.1.1489.318.1.1.1.2.15.0"},
                              dir_.file("probe.log"));
    int status = 0;
    ::waitpid(probe, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  // Then forgets the probes' requests, so that the transcript holds the
  // test's alone.
  void wait_ready() const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!answers()) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) throw std::runtime_error("snmpd ended:\n" + log());
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        throw std::runtime_error("snmpd did not answer:\n" + log());
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::filesystem::resize_file(dir_.file("transcript"), 0);
  }

  scratch_dir dir_;
  pid_t pid_ = -1;
};

}  // namespace tarv::testing
