#pragma once
// TarvSetIp's command-line mode, for scripts and machines without a screen:
//
//   TarvSetIp --scan [--wait S] [--json] [--debug]
//   TarvSetIp --set MAC ADDRESS MASK GATEWAY [--wait S] [--debug]
//
// --scan broadcasts queries for S seconds (2 unless told) and prints the
// units that answered, one a line ("MAC<tab>IP<tab>VERSION") or as JSON.
// --set broadcasts the set-address message (twice, as the window does) and
// queries until the unit reports ADDRESS, for at most S seconds (60 unless
// told). An empty MASK or GATEWAY is 0.0.0.0, as an empty dialog field.
// --debug also writes the debug output (adapters, replies) to standard error.
// --help and --version print the usage and the program's version.

#include <chrono>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "setip/core/datagrams.h"

namespace setip::cli {

enum class command { scan, set, help, version };

struct options {
  command what = command::help;
  std::chrono::milliseconds wait{0};
  bool json = false;
  bool debug = false;
  net::ethernet target{};
  address_settings settings;
};

// Wrong arguments; the text says what is wrong.
class usage_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// True when the first argument is one of the mode's commands; any other
// start opens the window.
bool wanted(std::span<const std::string_view> args);

// The options the arguments (the program's name left out) give; usage_error
// when they are wrong.
options parse(std::span<const std::string_view> args);

// The usage text.
std::string usage();

// Runs the command; the exit status: 0 done, 1 failed, 2 wrong arguments.
int run(std::span<const std::string_view> args);

}  // namespace setip::cli
