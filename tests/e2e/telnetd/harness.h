#pragma once
// The real telnetd as a child of the test, and a client that speaks raw
// telnet to it over TCP. Each test runs in a private network namespace, so
// the port is free and nothing leaves the machine.

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/net/socket.h"
#include "common/posix/error.h"
#include "tests/support/bytes.h"
#include "tests/support/eventually.h"
#include "tests/support/scratch_dir.h"

extern char** environ;

namespace tarv::testing {

inline constexpr std::uint16_t telnetd_port = 2323;

// A program started with its standard output and error in files of dir; it
// is sent SIGTERM and reaped at the end unless it has ended already.
class process {
 public:
  process(const scratch_dir& dir, const std::vector<std::string>& argv,
          const std::vector<std::string>& environment = {})
      : out_path_(dir.file("stdout-" + std::to_string(++started_))),
        err_path_(dir.file("stderr-" + std::to_string(started_))) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    env.insert(env.end(), environment.begin(), environment.end());
    const int failure =
        ::posix_spawnp(&pid_, argv[0].c_str(), &actions, nullptr, pointers(argv).data(), pointers(env).data());
    posix_spawn_file_actions_destroy(&actions);
    if (failure != 0) throw posix::error(failure);
  }
  process(const process&) = delete;
  process& operator=(const process&) = delete;
  ~process() {
    if (!status_) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }

  pid_t pid() const { return pid_; }

  // The exit status once the program has ended on its own, within the deadline.
  std::optional<int> exit_status(std::chrono::milliseconds deadline = std::chrono::seconds(5)) {
    eventually([&] { return ended(); }, deadline);
    return status_;
  }
  bool ended() {
    int status = 0;
    if (!status_ && ::waitpid(pid_, &status, WNOHANG) == pid_) status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return status_.has_value();
  }

  std::string out() const { return read_file(out_path_); }
  std::string err() const { return read_file(err_path_); }

 private:
  static std::vector<char*> pointers(const std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (const std::string& s : strings) result.push_back(const_cast<char*>(s.c_str()));
    result.push_back(nullptr);
    return result;
  }

  static inline int started_ = 0;
  std::string out_path_;
  std::string err_path_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// The server's environment in tests: the text shown before the login
// program comes from dir, never from the host's /etc.
inline std::vector<std::string> telnetd_environment(const scratch_dir& dir) {
  return {"TELNETD_ISSUE_PATH=" + dir.file("issue.net")};
}

// telnetd started with options, in the test environment.
class telnetd_server : public process {
 public:
  telnetd_server(const scratch_dir& dir, std::vector<std::string> options)
      : process(dir, with_program(std::move(options)), telnetd_environment(dir)) {}

 private:
  static std::vector<std::string> with_program(std::vector<std::string> options) {
    options.insert(options.begin(), TELNETD_PROGRAM);
    return options;
  }
};

// A shell script made executable, to serve as the login program.
inline std::string write_script(const scratch_dir& dir, const std::string& name, const std::string& body) {
  const std::string path = dir.write(name, "#!/bin/sh\n" + body);
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path;
}

// Raw telnet over TCP: what is sent goes out as it is; everything received is
// kept, telnet commands included.
class telnet_client {
 public:
  // Connects, retrying while the server is still starting.
  explicit telnet_client(net::endpoint server = {net::ipv4::loopback(), telnetd_port}) {
    const bool connected = eventually([&] {
      try {
        net::tcp_socket attempt;
        attempt.open();
        attempt.connect(server);
        socket_ = std::move(attempt);
        return true;
      } catch (const posix::error&) {
        return false;
      }
    });
    if (!connected) throw std::runtime_error("telnetd did not accept a connection at " + server.to_string());
    const int on = 1;
    ::setsockopt(socket_.fd(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }

  void send(const bytes& data) { socket_.send_all(data); }

  // Reads until wanted has arrived (anywhere in what was received so far).
  bool wait_for(const bytes& wanted, std::chrono::milliseconds deadline = std::chrono::seconds(5)) {
    return read_until([&] { return contains(wanted); }, deadline);
  }
  bool wait_for(const std::string& wanted) { return wait_for(text(wanted)); }

  // Reads until the server closes the connection.
  bool wait_closed(std::chrono::milliseconds deadline = std::chrono::seconds(5)) {
    return read_until([&] { return closed_; }, deadline);
  }

  // Takes whatever is waiting, without blocking.
  void drain() {
    while (receive(0)) {
    }
  }

  const bytes& received() const { return received_; }
  bool has_received(const std::string& wanted) const { return contains(text(wanted)); }

  void close() { socket_.close(); }

 private:
  bool contains(const bytes& wanted) const {
    return std::search(received_.begin(), received_.end(), wanted.begin(), wanted.end()) != received_.end();
  }

  // One wait of at most timeout_ms; whether bytes came.
  bool receive(int timeout_ms) {
    pollfd entry{socket_.fd(), POLLIN, 0};
    if (closed_ || ::poll(&entry, 1, timeout_ms) <= 0) return false;
    std::uint8_t buffer[4096];
    const std::size_t size = socket_.receive_some(buffer);
    closed_ = size == 0;
    received_.insert(received_.end(), buffer, buffer + size);
    return size > 0;
  }

  template <class Done>
  bool read_until(Done done, std::chrono::milliseconds deadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (closed_ || left.count() <= 0) return false;
      receive(static_cast<int>(left.count()));
    }
    return true;
  }

  net::tcp_socket socket_;
  bytes received_;
  bool closed_ = false;
};

}  // namespace tarv::testing
