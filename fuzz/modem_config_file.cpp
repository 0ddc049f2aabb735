// A service area's modem configuration file: the settings of every model's
// chunk, the check an upload must pass, and the registration extras as the
// MDX80 programming decodes them.

#include <cstdint>
#include <stdexcept>
#include <string>

#include "daemon/handoff/modem_config_file.h"
#include "fuzz/support/input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::memory_file file("modem-config");
  const std::string& path = file.hold({data, size});

  bool checked = true;
  try {
    kvnd::check_modem_config(path);
  } catch (const std::exception&) {
    checked = false;
  }
  for (const int model : {kvnd::mdx30_chunk, kvnd::mdx50_chunk, kvnd::mdx80_chunk}) {
    kvnd::has_modem_chunk(path, model);
    try {
      for (const kvnd::modem_setting& s : kvnd::read_modem_config(path, model)) {
        if (!s.key.starts_with("SK_REG_EXTRA")) continue;
        if (s.value.size() < 2 || s.value.size() % 2 != 0) continue;
        const std::vector<std::uint8_t> bytes = kvnd::decode_hex(s.value);
        if (kvnd::encode_hex(bytes).size() != s.value.size()) __builtin_trap();
      }
    } catch (const std::runtime_error& failure) {
      // A file that passed the check reads for every model; only its
      // extras' hexadecimal may still be malformed.
      if (checked && std::string(failure.what()) != "bad hex byte format") __builtin_trap();
    }
  }
  return 0;
}
