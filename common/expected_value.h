#pragma once
// A byte that must have one value had another: "Expected D but found A instead."

#include <stdexcept>
#include <string>
#include <type_traits>

template <class Char>
class expected_value : public std::runtime_error {
  static_assert(std::is_same_v<Char, char> || std::is_same_v<Char, unsigned char>);

 public:
  expected_value(Char expected, Char found)
      : std::runtime_error(std::string("Expected ") + static_cast<char>(expected) + " but found " +
                           static_cast<char>(found) + " instead."),
        expected_(expected),
        found_(found) {}

  Char expected() const noexcept { return expected_; }
  Char found() const noexcept { return found_; }

 private:
  Char expected_;
  Char found_;
};
