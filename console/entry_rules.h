#pragma once
// Checks of what the operator types before it goes to the daemon: the
// administrator password and the manual date and time.

#include <optional>
#include <string>

namespace kvnd {

// The first rule the pair breaks, as the text to show; nothing when the
// password may be sent.
std::optional<std::string> password_problem(const std::string& password, const std::string& repeated);

// "mm/dd/yyyy" with the year from 2012 to 2099, and "hh:mm:ss". Throw
// "invalid format", "not digit", "out of range", or "Invalid Month",
// "Invalid Date", "Invalid Year", "Invalid Hour", "Invalid Minute",
// "Invalid Second" for a missing piece.
void check_date(const std::string& date);
void check_time(const std::string& time);

}  // namespace kvnd
