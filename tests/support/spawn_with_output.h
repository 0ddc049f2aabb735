#pragma once
// Starts a helper program whose standard output the test reads through a
// pipe (the simulators announce there that they are ready).

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace tarv::testing {

// Starts args[0] with args; returns its process and sets output to the
// reading end of its standard output. Fails with "cannot start " + what.
inline pid_t spawn_with_output(const std::vector<std::string>& args, int& output, const std::string& what) {
  int pipe_ends[2];
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
  std::vector<char*> argv;
  for (const std::string& part : args) argv.push_back(const_cast<char*>(part.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int failed = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_ends[1]);
  output = pipe_ends[0];
  if (failed != 0) throw std::runtime_error("cannot start " + what);
  return pid;
}

}  // namespace tarv::testing
