#pragma once
// The child side of a new session: it makes the pseudo-terminal its
// controlling terminal and standard streams, shows the issue file and becomes
// the login program. A failure is printed and ends the child with status 1.

namespace telnetd {

struct login_setup {
  const char* slave_name;
  int maxfd;               // the highest descriptor the server has open
  const char* issue_path;  // shown before the login program starts, if present
  char* const* argv_init;  // the login program's path and a null
};

[[noreturn]] void become_login(const login_setup& setup);

}  // namespace telnetd
