/*
 * Starts programs with posix_spawnp, waits for them, signals processes found by scanning /proc,
 * and ends the daemon. run and start share spawn and wait_for: run waits on the calling thread,
 * start hands the wait to a detached thread. Failures come back as return values, with -1 standing
 * for any child that did not exit normally.
 */
#include "core/system_actions.h"

#include <dirent.h>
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
pid_t spawn(const std::vector<std::string>& argv) {
  if (argv.empty()) return -1;
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  // The pointers borrow the strings in argv, which outlive the spawn call; the closing null marks
  // the end of the list.
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  return pid;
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
