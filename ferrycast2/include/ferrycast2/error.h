#pragma once
// The one failure every call of the library reports: a code saying what kind
// of failure it was and, for some codes, the text of the file system or of
// the peer.

#include <cstdint>
#include <exception>

#include "ferrycast2/export.h"

namespace ferrycast2 {

class FERRYCAST2_API error : public std::exception {
 public:
  // Codes are stable: a retired code is never given a new meaning.
  enum code : std::uint32_t {
    protocol = 1,           // a protocol or socket failure, or the call was cancelled
    memory = 2,             // out of memory
    file = 3,               // the library's file input or output failed (with a text)
    no_answer = 4,          // the peer did not answer
    unexpected_answer = 5,  // the peer's answer did not fit, or the file is empty
    refused = 6,            // the peer refused the transfer (with the peer's text)
  };

  error();  // protocol, no text
  // text, when given, is copied.
  explicit error(code which, const char* text = nullptr, const char* detail = nullptr);
  error(const error& other);
  error& operator=(const error& other);
  ~error() override;

  code get_code() const noexcept { return code_; }
  // The file system's or the peer's text; nullptr when the failure has none.
  const char* text() const noexcept { return text_; }
  // The text when there is one, else what the code means followed by the
  // protocol's own account of the failure, for logs and diagnostics.
  const char* what() const noexcept override;

 private:
  void assign(code which, const char* text, const char* detail);
  void release() noexcept;

  code code_ = protocol;
  char* text_ = nullptr;
  char* what_ = nullptr;
};

}  // namespace ferrycast2
