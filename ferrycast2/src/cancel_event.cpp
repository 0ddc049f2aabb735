/*
 * Keeps the signalled state in an eventfd counter: signal adds one, and signalled polls without
 * consuming it, so one signal wakes every waiting thread until reset.
 */
#include "ferrycast2/cancel_event.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include "ferrycast2/error.h"

namespace ferrycast2 {

cancel_event::cancel_event() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (fd_ < 0) throw error(error::protocol, nullptr, "(no event for cancelling)");
}

cancel_event::~cancel_event() { ::close(fd_); }

void cancel_event::signal() noexcept {
  const std::uint64_t one = 1;
  // A counter already at its maximum is signalled anyway.
  [[maybe_unused]] const ssize_t written = ::write(fd_, &one, sizeof one);
}

void cancel_event::reset() noexcept {
  std::uint64_t count = 0;
  // One read takes the whole count, undoing several signals at once; at zero, EFD_NONBLOCK makes
  // it return immediately.
  [[maybe_unused]] const ssize_t taken = ::read(fd_, &count, sizeof count);
}

bool cancel_event::signalled() const noexcept {
  pollfd watched{fd_, POLLIN, 0};
  return ::poll(&watched, 1, 0) == 1;
}

}  // namespace ferrycast2
