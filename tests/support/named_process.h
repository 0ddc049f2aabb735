#pragma once
// A program with a chosen name (as /proc shows it) for tests of code that
// stops programs by name: /bin/sleep started through a link of that name.
// Only for tests that run in a private PID namespace
// (tests/tools/private-processes; see in_private_processes()).

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "tests/support/eventually.h"
#include "tests/support/scratch_dir.h"

namespace tarv::testing {

// Whether this process is the first of its own PID namespace: only then does
// /proc show nothing but the test's own processes.
inline bool in_private_processes() { return ::getpid() == 1; }

class named_process {
 public:
  // In the PID namespace of process inside when given (a sandboxed unit's
  // pid()), still a child of this process.
  named_process(const scratch_dir& dir, const std::string& name, pid_t inside = 0) {
    const std::string program = dir.file(name);
    if (!std::filesystem::exists(program)) std::filesystem::create_symlink("/bin/sleep", program);
    const int back = inside > 0 ? enter_for_children(inside) : -1;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::execl(program.c_str(), name.c_str(), "60", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    if (back >= 0) {
      // Back to this process's own namespace for its later children.
      const bool restored = ::setns(back, CLONE_NEWPID) == 0;
      ::close(back);
      if (!restored) throw std::runtime_error("cannot return to the own PID namespace");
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
  // The next child of the calling thread goes into the PID namespace of
  // process inside; returns the own namespace to go back to.
  static int enter_for_children(pid_t inside) {
    const int own = ::open("/proc/self/ns/pid", O_RDONLY | O_CLOEXEC);
    const int target = ::open(("/proc/" + std::to_string(inside) + "/ns/pid").c_str(), O_RDONLY | O_CLOEXEC);
    const bool entered = own >= 0 && target >= 0 && ::setns(target, CLONE_NEWPID) == 0;
    if (target >= 0) ::close(target);
    if (!entered) {
      if (own >= 0) ::close(own);
      throw std::runtime_error("cannot enter the PID namespace of process " + std::to_string(inside));
    }
    return own;
  }

  pid_t pid_ = -1;
  std::optional<int> ended_;
};

}  // namespace tarv::testing
