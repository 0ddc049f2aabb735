/*
 * Checks typed passwords, dates and times. The password check returns the text of the first broken
 * rule, while the date and time checks throw from one shared routine, which cuts the text at a
 * separator and holds each piece against a table row of length, range and error text.
 */
#include "console/entry_rules.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <vector>

namespace kvnd {

namespace {

bool all_of(const std::string& s, int (*test)(int)) {
  // The character arrives as unsigned char because the ctype tests are undefined for negative
  // values other than EOF. An empty string passes all_of and fails any_of.
  return std::all_of(s.begin(), s.end(), [&](unsigned char c) { return test(c) != 0; });
}
bool any_of(const std::string& s, int (*test)(int)) {
  return std::any_of(s.begin(), s.end(), [&](unsigned char c) { return test(c) != 0; });
}

struct piece {
  std::size_t length;
  int low;
  int high;
  const char* missing;
};

// Empty pieces are kept, so "12//2020" gives "12", "" and "2020", and the result has at least one
// piece.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(separator, start);
    pieces.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return pieces;
    start = at + 1;
  }
}

void check_pieces(const std::string& text, char separator, const std::vector<piece>& rules) {
  const std::vector<std::string> pieces = split(text, separator);
  for (std::size_t i = 0; i < rules.size(); ++i) {
    if (i >= pieces.size()) throw std::runtime_error(rules[i].missing);
    const std::string& p = pieces[i];
    // The length test also keeps an empty piece away from std::stoi, which would throw its own
    // exception text.
    if (p.size() != rules[i].length) throw std::runtime_error("invalid format");
    if (!all_of(p, ::isdigit)) throw std::runtime_error("not digit");
    const int value = std::stoi(p);
    if (value < rules[i].low || value > rules[i].high) throw std::runtime_error("out of range");
  }
  if (pieces.size() > rules.size()) throw std::runtime_error("invalid format");
}

}  // namespace

std::optional<std::string> password_problem(const std::string& password, const std::string& repeated) {
  if (password != repeated) return "Passwords don't match!";
  if (password.size() < 6) return "Password must be atleast 6 characters long!";
  const bool digits_only = all_of(password, ::isdigit);
  const bool has_digit = any_of(password, ::isdigit);
  const bool has_upper = any_of(password, ::isupper);
  const bool all_upper = !any_of(password, ::islower);
  // Without a digit the password needs both cases: "abcdef" and "ABCDEF" are refused, "Abcdef"
  // passes. With a digit, one character of another kind is enough, as in "abc123".
  if (digits_only || (!has_digit && (all_upper || !has_upper))) {
    return "Password must have either upper/lower case or digits/characters combination!";
  }
  return std::nullopt;
}

void check_date(const std::string& date) {
  // The year runs to 2099: a range ending in 2022 would refuse every date
  // a unit in service can have.
  check_pieces(date, '/', {{2, 1, 12, "Invalid Month"}, {2, 1, 31, "Invalid Date"}, {4, 2012, 2099, "Invalid Year"}});
}

void check_time(const std::string& time) {
  check_pieces(time, ':', {{2, 0, 23, "Invalid Hour"}, {2, 0, 59, "Invalid Minute"}, {2, 0, 59, "Invalid Second"}});
}

}  // namespace kvnd
