#include "common/posix/free_descriptors.h"

#include <dirent.h>
#include <sys/resource.h>

namespace posix {

std::size_t free_descriptors() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return static_cast<std::size_t>(-1);
  DIR* open = ::opendir("/proc/self/fd");
  if (open == nullptr) return 0;  // none even for this: nothing to spare
  std::size_t count = 0;
  while (const dirent* entry = ::readdir(open)) {
    if (entry->d_name[0] != '.') ++count;
  }
  ::closedir(open);
  // The directory's own descriptor is free again.
  const std::size_t used = count > 0 ? count - 1 : 0;
  return used >= limit.rlim_cur ? 0 : static_cast<std::size_t>(limit.rlim_cur) - used;
}

}  // namespace posix
