#pragma once
// A statement or call that SQLite refused, with SQLite's own message.

#include <stdexcept>
#include <string>

struct sqlite3;

namespace sqlite {

class error : public std::runtime_error {
 public:
  error(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  int code() const noexcept { return code_; }

 private:
  int code_;
};

// The error SQLite reports for the last failed call on the connection.
[[noreturn]] void throw_last_error(sqlite3* db, int code);

}  // namespace sqlite
