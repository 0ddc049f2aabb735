/*
 * Each error owns two heap strings: the caller's text, kept null when none was given, and the
 * message what() returns. The constructors fill both through assign(), while copies duplicate
 * them, so no two errors share a buffer and each frees its own.
 */
#include "ferrycast2/error.h"

#include <cstring>
#include <string>

namespace ferrycast2 {

namespace {

const char* meaning(error::code which) {
  switch (which) {
    case error::protocol:
      return "protocol or socket failure";
    case error::memory:
      return "out of memory";
    case error::file:
      return "file error";
    case error::no_answer:
      return "no answer";
    case error::unexpected_answer:
      return "unexpected answer";
    case error::refused:
      return "refused by the peer";
  }
  // Reached when the code holds a value outside the cases above.
  return "unknown failure";
}

// A copy owned by the error; nothing for nothing. An error must not fail
// for want of memory, so a copy that cannot be made is left out.
char* duplicate(const char* text) noexcept {
  if (text == nullptr) return nullptr;
  const std::size_t size = std::strlen(text) + 1;
  char* copy = new (std::nothrow) char[size];
  if (copy != nullptr) std::memcpy(copy, text, size);
  return copy;
}

}  // namespace

error::error() { assign(protocol, nullptr, nullptr); }

error::error(code which, const char* text, const char* detail) { assign(which, text, detail); }

error::error(const error& other) : std::exception(other) {
  code_ = other.code_;
  text_ = duplicate(other.text_);
  what_ = duplicate(other.what_);
}

error& error::operator=(const error& other) {
  // Without this test, self-assignment would free the strings before copying them.
  if (this != &other) {
    release();
    code_ = other.code_;
    text_ = duplicate(other.text_);
    what_ = duplicate(other.what_);
  }
  return *this;
}

error::~error() { release(); }

// Frees nothing, so it is only for an object that owns no strings yet. A given text becomes the
// whole message and detail is ignored; with no text, refused and detail "7" give "refused by the
// peer 7".
void error::assign(code which, const char* text, const char* detail) {
  code_ = which;
  text_ = duplicate(text);
  if (text != nullptr) {
    what_ = duplicate(text);
    return;
  }
  std::string described = meaning(which);
  if (detail != nullptr) described = described + " " + detail;
  what_ = duplicate(described.c_str());
}

void error::release() noexcept {
  delete[] text_;
  delete[] what_;
  text_ = nullptr;
  what_ = nullptr;
}

// what_ is null when its copy could not be allocated.
const char* error::what() const noexcept { return what_ != nullptr ? what_ : "ferrycast2 error"; }

}  // namespace ferrycast2
