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

// Runs argv[0] with input as its standard input and waits; the way to hand
// a tool a secret, which an argument would show to every user of the
// machine. Returns as run() does; -1 also when input is larger than a pipe
// holds at once (4096 bytes).
int run_with_input(const std::vector<std::string>& argv, const std::string& input);

// Sets account's password with chpasswd, which reads "account:password"
// on its standard input, and waits. Returns chpasswd's exit status (0: the
// password is changed), or -1 when it did not run, as for a password with a
// line break or NUL, which chpasswd would read as a further line or a
// shorter password.
int change_password(const std::string& account, const std::string& password);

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
