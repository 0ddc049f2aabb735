#pragma once
// How many more descriptors the process may open: its limit (RLIMIT_NOFILE)
// less those open now. Counts the open ones (costs a directory read), for
// decisions taken now and then, such as taking on a connection.

#include <cstddef>

namespace posix {

std::size_t free_descriptors();

}  // namespace posix
