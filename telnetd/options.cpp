#include "telnetd/options.h"

#include <unistd.h>

#include <charconv>
#include <cstring>

namespace telnetd {

const char usage_text[] =
    "Usage: telnetd [-p port] [-i interface] [-l loginprogram] [-d]\n"
    "\n"
    "   -p port          specify the tcp port to connect to\n"
    "   -i interface     specify the network interface to listen on\n"
    "                    (default: all interfaces)\n"
    "   -l loginprogram  program started by the server\n"
    "   -d               daemonize\n"
    "\n";

namespace {

std::optional<std::uint16_t> parse_port(const char* text) {
  std::uint16_t port = 0;
  const char* end = text + std::strlen(text);
  const auto [stop, failure] = std::from_chars(text, end, port);
  // from_chars takes no sign or leading space and reports 70000 as out of range. The stop test
  // refuses a tail, as in 80x, and 0 parses but is no port to listen on.
  if (failure != std::errc() || stop != end || port == 0) return std::nullopt;
  return port;
}

}  // namespace

std::optional<options> parse_options(int argc, char* argv[]) {
  options chosen;
  for (int option; (option = ::getopt(argc, argv, "i:p:l:hd")) != -1;) {
    switch (option) {
      case 'i':
        chosen.interface = optarg;
        break;
      case 'p': {
        const auto port = parse_port(optarg);
        if (!port) return std::nullopt;
        chosen.port = *port;
        break;
      }
      case 'l':
        chosen.loginpath = optarg;
        break;
      case 'd':
        chosen.daemonize = true;
        break;
      default:
        return std::nullopt;
    }
  }
  return chosen;
}

}  // namespace telnetd
