#pragma once
// The simulator's command line:
//   tarv-modem-sim --model MDX30|MDX50|MDX80 --store DIR [--area N]
//                  [--loss PERCENT] [--silent] [--late MS] [--area-zero]
//                  [--rx-level LEVEL]

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tools/sim/modem/modem_model.h"

namespace modem_sim {

struct options {
  model kind = model::mdx50;
  std::filesystem::path store;
  std::uint32_t area = 1;  // when the store holds no configuration
  // Behaviour settings, applied in order (see behaviour::set).
  std::vector<std::pair<std::string, std::string>> behaviour;
};

// Fails with a runtime error naming the bad argument.
options parse_options(int argc, char** argv);

extern const char* const usage;
// What the options do, for --help after the usage.
extern const char* const help;

}  // namespace modem_sim
