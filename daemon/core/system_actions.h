#pragma once
// Everything the daemon asks of the operating system beyond sockets and
// files: running the unit's tools, stopping other programs and ending the
// process. Programs are looked up on PATH and get their arguments as a
// vector, never through a shell; this is the seam through which tests put
// recording stubs in place of the tools.

#include <string>
#include <vector>

namespace kvnd::system_actions {

// Runs argv[0] with argv and waits. Returns the exit status, or -1 when the
// program could not be started or did not exit normally.
int run(const std::vector<std::string>& argv);

// Starts argv[0] without waiting; it is reaped in the background. Returns
// whether it was started.
bool start(const std::vector<std::string>& argv);

// Asks every process whose program name (as /proc shows it) is exactly name
// to end (SIGTERM); the daemon itself is never one of them. Returns how many
// were signalled.
int stop_processes(const std::string& name);

// Ends the process at once with status, after flushing standard streams.
[[noreturn]] void exit_process(int status);

}  // namespace kvnd::system_actions
