#pragma once
// The tool's debug output: lines of text, written by the user-interface
// thread and the receiver thread alike.

#include <functional>
#include <string>

namespace setip {

using debug_output = std::function<void(const std::string& text)>;

// Writes each text to standard error in one piece.
void write_to_standard_error(const std::string& text);

}  // namespace setip
