#pragma once
// The text of the failure a call ends with; empty when it ends without one.

#include <exception>
#include <string>

namespace tarv::testing {

template <class Call>
std::string failure_of(Call&& call) {
  try {
    call();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

}  // namespace tarv::testing
