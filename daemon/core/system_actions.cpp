#include "daemon/core/system_actions.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

extern char** environ;

namespace kvnd::system_actions {

namespace {
// With input, the program's standard input is that descriptor.
pid_t spawn(const std::vector<std::string>& argv, int input = -1) {
  if (argv.empty()) return -1;
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  if (::posix_spawn_file_actions_init(&actions) != 0) return -1;
  pid_t pid = -1;
  const bool ready = input < 0 || ::posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO) == 0;
  if (ready && ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
  ::posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// A pipe whose read end holds text and whose write end is closed already,
// so that nothing can block or raise SIGPIPE however the reader behaves;
// -1 when it does not fit.
int pipe_holding(const std::string& text) {
  if (text.size() > PIPE_BUF) return -1;
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return -1;
  const bool written = ::write(ends[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(ends[1]);
  if (!written) {
    ::close(ends[0]);
    return -1;
  }
  return ends[0];
}

int wait_for(pid_t pid) {
  int status = 0;
  // A signal may interrupt the wait, so EINTR tries again; giving up there would leave the child
  // unreaped.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The process's program name from /proc/PID/comm, without its line end.
std::string program_name(const char* pid) {
  std::ifstream comm(std::string("/proc/") + pid + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

// Tells process directories from other /proc entries: "412" passes, "self" and an empty name do
// not.
bool is_process_id(const char* text) {
  if (*text == '\0') return false;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return false;
  }
  return true;
}
}  // namespace

int run(const std::vector<std::string>& argv) {
  const pid_t pid = spawn(argv);
  return pid < 0 ? -1 : wait_for(pid);
}

int run_with_input(const std::vector<std::string>& argv, const std::string& input) {
  const int source = pipe_holding(input);
  if (source < 0) return -1;
  const pid_t pid = spawn(argv, source);
  ::close(source);
  return pid < 0 ? -1 : wait_for(pid);
}

int change_password(const std::string& account, const std::string& password) {
  if (password.find_first_of(std::string("\n\0", 2)) != std::string::npos) return -1;
  return run_with_input({"chpasswd"}, account + ":" + password + "\n");
}

bool start(const std::vector<std::string>& argv) {
  const pid_t pid = spawn(argv);
  if (pid < 0) return false;
  // Without this wait the ended child would stay a zombie for as long as the daemon runs.
  std::thread([pid] { wait_for(pid); }).detach();
  return true;
}

int stop_processes(const std::string& name) {
  const std::unique_ptr<DIR, int (*)(DIR*)> processes(::opendir("/proc"), &::closedir);
  if (!processes) return 0;
  const pid_t self = ::getpid();
  int stopped = 0;
  while (const dirent* item = ::readdir(processes.get())) {
    if (!is_process_id(item->d_name)) continue;
    const pid_t pid = static_cast<pid_t>(std::strtol(item->d_name, nullptr, 10));
    // A process that ended meanwhile has no name and no longer matters.
    if (pid == self || program_name(item->d_name) != name) continue;
    if (::kill(pid, SIGTERM) == 0) ++stopped;
  }
  return stopped;
}

void exit_process(int status) {
  // _exit skips atexit handlers, static destructors and stdio flushing, so buffered output has to
  // be written first.
  std::fflush(nullptr);
  ::_exit(status);
}

}  // namespace kvnd::system_actions
