#include "tools/sim/acu/transcript.h"

#include <cstdio>
#include <stdexcept>

namespace tarv::sim {

transcript::transcript(const std::string& path) {
  if (path.empty()) return;
  file_ = std::fopen(path.c_str(), "a");
  if (file_ == nullptr) throw std::runtime_error("cannot open transcript " + path);
}

transcript::~transcript() {
  if (file_ != nullptr) std::fclose(file_);
}

void transcript::write(std::string_view kind, std::string_view text) {
  if (file_ == nullptr) return;
  // The precision is given because a string_view need not end in a zero.
  std::fprintf(file_, "%.*s%s%s\n", static_cast<int>(kind.size()), kind.data(), text.empty() ? "" : " ",
               escaped(text).c_str());
  std::fflush(file_);
}

std::string escaped(std::string_view bytes) {
  std::string text;
  for (char c : bytes) {
    if (c == '\r') {
      text += "\\r";
    } else if (c == '\n') {
      text += "\\n";
    } else if (c == '\\') {
      // Doubled so that a received backslash and "r" stay distinct from a CR.
      text += "\\\\";
    } else if (c >= 0x20 && c < 0x7F) {
      text += c;
    } else {
      char hex[8];
      // The cast keeps a negative char from being widened to more than two hex digits.
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
      text += hex;
    }
  }
  return text;
}

}  // namespace tarv::sim
