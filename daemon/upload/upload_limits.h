#pragma once
// What one upload may make the unit hold, whichever way it comes: the
// TCP stream service and the file-transfer server take items of the same
// size, and their LZMA packages are decoded with the same memory.

#include <cstdint>
#include <stdexcept>

namespace kvnd {

// The largest item either way, a package or a file in a package among
// them: ample for a package of the unit's programs.
constexpr std::uint32_t largest_item = 64 * 1024 * 1024;

// The largest dictionary an LZMA package may state: what the editor's
// encoder uses (level 5). The header's dictionary is what the decoder
// allocates, so a larger one is refused before anything is allocated.
constexpr std::uint32_t largest_dictionary = 16 * 1024 * 1024;

// The content of an upload cannot be taken (as opposed to a connection that
// failed): the unit says so in its event log.
class upload_refusal : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace kvnd
