#pragma once
// Failures of parameter lookups and conversions.

#include <stdexcept>
#include <string>

namespace kvnd::param {

// "parameter not found (<name>)"
class not_found : public std::runtime_error {
 public:
  explicit not_found(const std::string& name) : std::runtime_error("parameter not found (" + name + ")") {}
};

// "bad enumeration value '<text>'"
class bad_enum_text : public std::runtime_error {
 public:
  explicit bad_enum_text(const std::string& text) : std::runtime_error("bad enumeration value '" + text + "'") {}
};

// "Failed to read parameter '<name>#<index>' with error: <reason>"
class read_value_error : public std::runtime_error {
 public:
  read_value_error(const std::string& name, unsigned index, const std::string& reason)
      : std::runtime_error("Failed to read parameter '" + name + "#" + std::to_string(index) +
                           "' with error: " + reason) {}
};

}  // namespace kvnd::param
