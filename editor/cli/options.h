#pragma once
// The command line of tarvcfg:
//   tarvcfg [--address A] [--wan-rate K] [--tcp] COMMAND [ARG]
// Options may come before or after the command.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "net/address.h"

namespace tarvcfg {

enum class command {
  help,
  version,
  upload,
  download,
  app_upload,
  events,
  track,
  clear_events,
  clear_track,
};

struct options {
  command what = command::help;
  std::string argument;  // DOC, FILE or CSV
  std::optional<net::ipv4> address;
  std::optional<std::uint32_t> wan_rate;
  bool tcp = false;
};

// A command line that cannot be run; the text says why.
class usage_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

options parse_options(const std::vector<std::string>& arguments);

// Whether the command works on a document (upload, download).
bool takes_document(command what);

extern const char* const usage_text;

}  // namespace tarvcfg
