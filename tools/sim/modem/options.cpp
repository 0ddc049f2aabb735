#include "options.h"

#include <stdexcept>
#include <string_view>

namespace modem_sim {

const char* const usage =
    "usage: tarv-modem-sim --model MDX30|MDX50|MDX80 --store DIR [--area N] [--loss PERCENT]\n"
    "                      [--silent] [--late MS] [--area-zero] [--rx-level LEVEL]\n";

options parse_options(int argc, char** argv) {
  options o;
  bool have_store = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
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
      o.behaviour.emplace_back(std::string(arg.substr(2)), "1");
    } else if (arg == "--loss" || arg == "--late" || arg == "--rx-level") {
      o.behaviour.emplace_back(std::string(arg.substr(2)), value());
    } else {
      throw std::runtime_error("unknown argument: " + std::string(arg));
    }
  }
  if (!have_store) throw std::runtime_error("--store is required");
  return o;
}

}  // namespace modem_sim
