#include "daemon/core/short_slices.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace kvnd {

namespace {
// The kernel's struct sched_attr (its header clashes with <sched.h>).
struct sched_attr {
  std::uint32_t size;
  std::uint32_t sched_policy;
  std::uint64_t sched_flags;
  std::int32_t sched_nice;
  std::uint32_t sched_priority;
  std::uint64_t sched_runtime;
  std::uint64_t sched_deadline;
  std::uint64_t sched_period;
};

// The shortest slice the fair scheduler grants on request.
constexpr std::uint64_t slice_ns = 100'000;
}  // namespace

void ask_for_short_slices() {
  sched_attr attributes{};
  attributes.size = sizeof attributes;
  attributes.sched_policy = SCHED_OTHER;
  attributes.sched_runtime = slice_ns;
  // The thread's nice value stays as it is.
  errno = 0;
  const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
  if (errno != 0) return;
  attributes.sched_nice = nice;
  (void)::syscall(SYS_sched_setattr, 0, &attributes, 0);
}

}  // namespace kvnd
