#pragma once
// Runs one of the ACU simulators (tools/sim/acu) as a separate process for
// the length of a test, on loopback at a free port or on a serial line,
// with a transcript of what it received; killed and reaped at the end. A
// simulator on a serial line can be switched off and on again.

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/net/address.h"
#include "tests/support/scratch_dir.h"

extern char** environ;

namespace tarv::testing {

class acu_simulator {
 public:
  // The serial line to serve on, DEVICE[:BAUD[:FRAMING]].
  struct serial_line {
    std::string device;
  };

  // program: the simulator's path; args: its own options. It listens on
  // listen (127.0.0.1 by default) at a port of its choice.
  acu_simulator(const std::string& program, std::vector<std::string> args, net::ipv4 listen = net::ipv4::loopback())
      : transcript_path_(dir_.file("transcript")) {
    args.insert(args.begin(),
                {program, "--listen", listen.to_string(), "--port", "0", "--transcript", transcript_path_});
    spawn(args);
    endpoint_ = read_listening_line();
  }
  // The same on a serial line, ready once it has opened the line.
  acu_simulator(const std::string& program, serial_line line, std::vector<std::string> args)
      : transcript_path_(dir_.file("transcript")), line_(std::move(line.device)) {
    args.insert(args.begin(), {program, "--serial", line_, "--transcript", transcript_path_});
    args_ = std::move(args);
    switch_on();
  }
  acu_simulator(const acu_simulator&) = delete;
  acu_simulator& operator=(const acu_simulator&) = delete;
  ~acu_simulator() { end(); }

  const net::endpoint& endpoint() const { return endpoint_; }
  // "tcp ADDRESS PORT" or "udp ADDRESS PORT", the start of an ACU
  // configuration string.
  std::string tcp_config() const { return "tcp " + address_fields(); }
  std::string udp_config() const { return "udp " + address_fields(); }
  // "serial DEVICE", for a simulator on a serial line.
  std::string serial_config() const { return "serial " + line_; }

  // A simulator on a serial line: the controller switched off (the process
  // ends) and on again (a new process with the same options, appending to
  // the same transcript).
  void switch_off() { end(); }
  void switch_on() {
    if (pid_ > 0) return;
    spawn(args_);
    read_ready_line("serving on ");
  }

  // The transcript's lines, e.g. "connect", "recv <command>", "drop".
  std::vector<std::string> transcript() const {
    std::vector<std::string> lines;
    std::istringstream in(read_file(transcript_path_));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // The commands received, in order, as the transcript escapes them.
  std::vector<std::string> commands() const {
    std::vector<std::string> received;
    for (const std::string& line : transcript()) {
      if (line.rfind("recv ", 0) == 0) received.push_back(line.substr(5));
    }
    return received;
  }
  std::size_t count(const std::string& line) const {
    std::size_t n = 0;
    for (const std::string& l : transcript()) n += l == line ? 1 : 0;
    return n;
  }

 private:
  std::string address_fields() const { return endpoint_.address.to_string() + " " + std::to_string(endpoint_.port); }

  void spawn(const std::vector<std::string>& args) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int spawned = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    output_ = pipe_fds[0];
    if (spawned != 0) throw std::runtime_error("cannot start " + args.front());
  }

  void end() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    ::close(output_);
    pid_ = -1;
  }

  net::endpoint read_listening_line() {
    const std::string line = read_ready_line("listening on ");
    const std::string prefix = "listening on ";
    const std::size_t colon = line.rfind(':');
    if (colon == std::string::npos) throw std::runtime_error("unexpected: " + line);
    const auto address = net::ipv4::parse(line.substr(prefix.size(), colon - prefix.size()));
    if (!address) throw std::runtime_error("unexpected: " + line);
    return {*address, static_cast<std::uint16_t>(std::stoi(line.substr(colon + 1)))};
  }

  // The simulator's first line, which starts with prefix once it serves.
  std::string read_ready_line(const std::string& prefix) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (line.find('\n') == std::string::npos) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd entry{output_, POLLIN, 0};
      char chunk[128];
      ssize_t got = 0;
      if (left.count() <= 0 || ::poll(&entry, 1, static_cast<int>(left.count())) <= 0 ||
          (got = ::read(output_, chunk, sizeof chunk)) <= 0) {
        throw std::runtime_error("the simulator did not start listening");
      }
      line.append(chunk, static_cast<std::size_t>(got));
    }
    if (line.rfind(prefix, 0) != 0) throw std::runtime_error("unexpected: " + line);
    return line;
  }

  scratch_dir dir_;
  std::string transcript_path_;
  std::string line_;
  std::vector<std::string> args_;
  pid_t pid_ = -1;
  int output_ = -1;
  net::endpoint endpoint_;
};

}  // namespace tarv::testing
