#include "tools/sim/modem/options.h"

#include <stdexcept>
#include <string_view>

namespace modem_sim {

const char* const usage =
    "usage: tarv-modem-sim --model MDX30|MDX50|MDX80 --store DIR [--area N] [--loss PERCENT]\n"
    "                      [--silent] [--late MS] [--area-zero] [--rx-level LEVEL]\n";

const char* const help =
    "Plays a satellite modem on the network: the command protocol on UDP 49155 and\n"
    "file transfers, version 2 (MDX50, data port 49156) or version 1 (MDX30, UDP\n"
    "49153). Prints \"ready\" once every socket is bound; SIGTERM or SIGINT ends it.\n"
    "Its status reports the link it runs: MDX30 and MDX50 that of their configuration\n"
    "(\"SKHS_\" frequencies, data rates, code rates and modulations), MDX80 the\n"
    "receive carrier and MODCOD it was programmed with, and an entry channel of its\n"
    "own (1,250 MHz, 512 kbit/s).\n"
    "\n"
    "  --model MODEL     MDX30, MDX50 (default) or MDX80\n"
    "  --store DIR       the modem's files: \"config-active\" is the configuration it\n"
    "                    runs; a received \"config-both\" is applied (required)\n"
    "  --area N          service area of a store without configuration (default 1;\n"
    "                    0: none)\n"
    "  --loss PERCENT    drop this share of data packets, both ways\n"
    "  --silent          answer no command\n"
    "  --late MS         answer every command MS milliseconds late\n"
    "  --area-zero       report service area 0\n"
    "  --rx-level LEVEL  receive level (default 90; 255: no receive lock)\n"
    "  --help            show this text\n"
    "  --version         show the program's version\n";

options parse_options(int argc, char** argv) {
  options o;
  bool have_store = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Moves i on to the value, so that the loop's own step then skips it; call it once per option
    // that takes a value. For "--loss 5" at i = 1 it returns argument 2, and the loop goes on at
    // 3.
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::runtime_error("missing value after " + std::string(arg));
      return argv[++i];
    };
    if (arg == "--model") {
      o.kind = parse_model(value());
    } else if (arg == "--store") {
      o.store = value();
      have_store = true;
    } else if (arg == "--area") {
      o.area = static_cast<std::uint32_t>(std::stoul(value()));
    } else if (arg == "--silent" || arg == "--area-zero") {
      // Cutting off the two dashes gives the setting's name: "--area-zero" becomes "area-zero"
      // with the value "1".
      o.behaviour.emplace_back(std::string(arg.substr(2)), "1");
    } else if (arg == "--loss" || arg == "--late" || arg == "--rx-level") {
      o.behaviour.emplace_back(std::string(arg.substr(2)), value());
    } else {
      throw std::runtime_error("unknown argument: " + std::string(arg));
    }
  }
  // Checked after the loop, so that --store may stand anywhere among the arguments.
  if (!have_store) throw std::runtime_error("--store is required");
  return o;
}

}  // namespace modem_sim
