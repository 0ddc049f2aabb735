#pragma once
// A listener whose accept() failed because the process or the system has no
// descriptor (or no memory) to spare finds the same connection waiting again
// at once, and would fail on it round and round at full speed. It rests
// instead: it stops watching for connections until one of its own
// connections ends (a descriptor is free again) or the rest period is over.

#include <cerrno>
#include <chrono>

namespace net {

inline constexpr std::chrono::milliseconds accept_rest_period{1000};

// Whether an accept() that failed with this error number calls for a rest.
inline bool accept_should_rest(int error_code) {
  return error_code == EMFILE || error_code == ENFILE || error_code == ENOBUFS || error_code == ENOMEM;
}

}  // namespace net
