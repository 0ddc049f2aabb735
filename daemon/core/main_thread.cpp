#include "daemon/core/main_thread.h"

#include <cstdio>
#include <cstdlib>

namespace kvnd {

void report_off_main_thread(const call_site& where) {
  std::fprintf(stderr, "%s:%u: %s started off the main thread\n", where.file_name(),
               static_cast<unsigned>(where.line()), where.function_name());
  std::abort();
}

}  // namespace kvnd
