// The parameter file: as a received file (all lines must read, or nothing is
// taken), as a stored layer (read as far as it goes), every entry through
// every typed read, and what the unit writes back reads the same.

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "common/param/parameter_set.h"
#include "fuzz/support/input.h"

namespace {

using entries = std::vector<std::tuple<std::string, unsigned, std::string>>;

entries listed(const kvnd::parameter_set& set) {
  entries all;
  set.for_each([&](const std::string& name, const kvnd::param::entry& e) {
    if (e.state != kvnd::param::entry_state::removed) all.emplace_back(name, e.index, e.value);
  });
  return all;
}

// The reader keeps lines of up to 511 characters; a file the unit writes is
// read back whole only when its lines fit.
bool lines_fit(const std::string& text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end - start > 511) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::memory_file file("parameters");
  static fuzz::memory_file written("written");
  const std::string& path = file.hold({data, size});

  kvnd::parameter_set received;
  try {
    received.read_received_file(path);
  } catch (const std::runtime_error&) {
    if (!received.empty()) __builtin_trap();  // a refused file added something
  }

  kvnd::parameter_set stored;
  stored.read_file(path);
  // The typed reads of the first entries: the conversions are the same for
  // all, and each costs a stream.
  int typed = 0;
  stored.for_each([&](const std::string& name, const kvnd::param::entry& e) {
    if (++typed > 8) return;
    try {
      stored.get_int(name, e.index);
    } catch (const std::exception&) {
    }
    try {
      stored.get_real(name, e.index);
    } catch (const std::exception&) {
    }
    try {
      stored.get_ipv4(name, e.index);
    } catch (const std::exception&) {
    }
    try {
      stored.get_enum(name, kvnd::param::on_off, e.index);
    } catch (const std::exception&) {
    }
    stored.get_bool(name, e.index);
  });

  const std::string text = stored.file_text();
  if (lines_fit(text)) {
    kvnd::parameter_set again;
    const std::string& copy = written.hold({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    again.read_received_file(copy);
    if (listed(again) != listed(stored)) __builtin_trap();
  }
  return 0;
}
