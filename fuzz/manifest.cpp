// The manifest of an application package, which says where each of its
// files goes, with which permissions and digest.

#include <cstdint>
#include <stdexcept>

#include "daemon/upload/manifest.h"
#include "fuzz/support/input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::memory_file file("manifest");
  try {
    const kvnd::manifest entries = kvnd::read_manifest(file.hold({data, size}));
    for (const auto& [name, entry] : entries) {
      if (name.empty() || entry.directory.empty() || entry.md5.empty() || entry.mode > 0777777) __builtin_trap();
    }
  } catch (const std::runtime_error&) {
  }
  return 0;
}
