#pragma once
// A program with a chosen name (as /proc shows it) for tests of code that
// stops programs by name: /bin/sleep started through a link of that name.
// Only for tests that run in a private PID namespace
// (tests/tools/private-processes; see in_private_processes()).

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "support/eventually.h"
#include "support/scratch_dir.h"

namespace tarv::testing {

// Whether this process is the first of its own PID namespace: only then does
// /proc show nothing but the test's own processes.
inline bool in_private_processes() { return ::getpid() == 1; }

class named_process {
 public:
  named_process(const scratch_dir& dir, const std::string& name) {
    const std::string program = dir.file(name);
    std::filesystem::create_symlink("/bin/sleep", program);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::execl(program.c_str(), name.c_str(), "60", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    const std::string comm = "/proc/" + std::to_string(pid_) + "/comm";
    if (!eventually([&] { return read_file(comm) == name + "\n"; })) throw std::runtime_error(name + " did not start");
  }
  named_process(const named_process&) = delete;
  named_process& operator=(const named_process&) = delete;
  ~named_process() {
    if (!ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  // The signal that ended the program, once it has ended; nothing while it
  // runs on past the deadline.
  std::optional<int> ended_by(std::chrono::milliseconds deadline = std::chrono::seconds(5)) {
    if (!ended_) {
      int status = 0;
      if (!eventually([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, deadline)) return std::nullopt;
      ended_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    return ended_;
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> ended_;
};

}  // namespace tarv::testing
