#pragma once
// The modem simulator as a process of the test's own network namespace,
// listening on every address there (the units' peer addresses among them):
// started with the model and the directory of its files, stopped and
// reaped when the object goes. What it prints goes nowhere (a benchmark's
// output is its report); its complaints still reach standard error.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace tarv::testing {

class modem_process {
 public:
  // program: the simulator's path (TARV_MODEM_SIM).
  modem_process(const std::string& program, const std::string& store, const std::string& model = "MDX50") {
    std::vector<std::string> args{program, "--model", model, "--store", store};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const int failed = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) throw std::runtime_error("cannot start the modem simulator");
  }
  modem_process(const modem_process&) = delete;
  modem_process& operator=(const modem_process&) = delete;
  ~modem_process() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
};

}  // namespace tarv::testing
