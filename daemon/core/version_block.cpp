#include <cstdlib>

#include "daemon/core/build_info.h"

namespace kvnd::build {

namespace {
const char* month_name(int month) {
  static const char* const names[] = {"January", "Febuary", "March",     "April",   "May",      "June",
                                      "July",    "August",  "September", "October", "November", "December"};
  return month >= 1 && month <= 12 ? names[month - 1] : "???";
}

}  // namespace

// The year is the number at the start, the month the number after the first
// "-", the day the one after the second.
std::string format_revision_date(const std::string& date) {
  const int year = std::atoi(date.c_str());
  const auto first = date.find('-');
  const auto second = first == std::string::npos ? std::string::npos : date.find('-', first + 1);
  const int month = first == std::string::npos ? 0 : std::atoi(date.c_str() + first + 1);
  const int day = second == std::string::npos ? 0 : std::atoi(date.c_str() + second + 1);
  return std::string(month_name(month)) + " " + std::to_string(day) + ", " + std::to_string(year);
}

std::string version_text() {
  // Element 0 of version is not part of the text.
  return std::to_string(version[1]) + "." + std::to_string(version[2]) + "." + std::to_string(version[3]);
}

std::string version_block() {
  return "Version: " + version_text() + "\r\n" +                             //
         "Revision: " + revision + "\r\n" +                                  //
         "Revision ID: " + revision_id + "\r\n" +                            //
         "Revision Date: " + format_revision_date(revision_date) + "\r\n" +  //
         "Compiler: " + compiler + "\r\n" +                                  //
         "Build User: " + user + "\r\n" +                                    //
         "Build Date: " + date + "\r\n";
}

}  // namespace kvnd::build
