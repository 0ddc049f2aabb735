#pragma once
// The command line of tarvcfg:
//   tarvcfg [--address A] [--wan-rate K] [--tcp] COMMAND [ARG...]
// Options may come before or after the command.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/net/address.h"

namespace tarvcfg {

enum class command {
  help,
  program_version,  // --version: this program's own
  version,
  upload,
  download,
  app_upload,
  events,
  track,
  clear_events,
  clear_track,
  lint,
  compliance,
  sign,
};

struct options {
  command what = command::help;
  std::string argument;         // DOC, FILE or CSV
  std::string second_argument;  // compliance: the KML file, when given
  std::optional<net::ipv4> address;
  std::optional<std::uint32_t> wan_rate;
  bool tcp = false;
  // lint
  std::vector<std::string> routes;
  std::optional<double> minimum_elevation;
  std::vector<int> antenna_bands;
  std::vector<int> modem_models;
  // compliance: seconds since 1970, UTC
  std::optional<std::uint32_t> from;
  std::optional<std::uint32_t> to;
  // sign: the private key, and where the signed package goes (default: the
  // package file itself)
  std::string key;
  std::string output;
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
