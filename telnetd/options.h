#pragma once
// The command line: telnetd [-p port] [-i interface] [-l loginprogram] [-d].

#include <cstdint>
#include <optional>
#include <string>

namespace telnetd {

struct options {
  std::uint16_t port = 23;
  std::string interface;  // empty: every interface
  std::string loginpath = "/bin/login";
  bool daemonize = false;
};

// The options chosen, or nothing when the usage text is to be shown instead:
// for -h, an unknown option or a port that is no number from 1 to 65535.
std::optional<options> parse_options(int argc, char* argv[]);

extern const char usage_text[];

}  // namespace telnetd
