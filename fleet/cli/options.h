#pragma once
// tarv-fleet's command line: options anywhere around the command. The store
// and the service's settings (for collect and run) come also from the
// configuration file ("NAME = VALUE" lines, the option's name without "--";
// the command line wins).

#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace fleet::cli {

class usage_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct options {
  std::string command;                                     // empty: help
  std::vector<std::string> words;                          // what follows the command
  std::map<std::string, std::vector<std::string>> values;  // by option name without "--"
  std::set<std::string> flags;

  bool has(const std::string& flag) const { return flags.contains(flag); }
  std::optional<std::string> value(const std::string& name) const;
  std::vector<std::string> all(const std::string& name) const;
  // A whole number; usage_error when it is not one.
  std::optional<long long> number(const std::string& name) const;
};

// usage_error for an unknown option or one without its value.
options parse_options(const std::vector<std::string>& arguments);

// Adds the configuration file's settings that the command line did not
// give. A file that cannot be read is a usage_error when it was named,
// ignored when it is the default one and missing.
void read_configuration_file(options& o, const std::string& path, bool named);

extern const char* const usage_text;

}  // namespace fleet::cli
