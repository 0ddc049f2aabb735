// Programming an MDX30 or MDX50: the service area's settings and extras from
// its modem configuration file, merged into the configuration fetched from
// the modem, as the modem control does. The merged text never numbers more
// than the ten extras the modem takes, and numbers them from 0 in order.
//
// Input: a flags byte (bit 0: MDX50, else MDX30), the area's file as one
// part, then the fetched configuration.

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "daemon/handoff/modem_config_file.h"
#include "daemon/handoff/modem_config_merge.h"
#include "fuzz/support/input.h"

namespace {

constexpr std::string_view extra_prefix = kvnd::registration_extra_prefix;

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(" \t\r") - first + 1));
}

// The extras lines of the merged text must read SK_REG_EXTRA#0, #1, ...
void check_numbering(const std::string& text) {
  int next = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + start, end - start);
    start = end + 1;
    if (line.empty() || line[0] == '#') continue;
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string key = trimmed(line.substr(0, equals));
    if (!key.starts_with(extra_prefix)) continue;
    if (key != std::string(extra_prefix) + std::to_string(next)) __builtin_trap();
    ++next;
  }
  if (next > 10) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::memory_file file("modem-config");
  fuzz::bytes_view input(data, size);
  const bool mdx50 = (fuzz::take_byte(input) & 1) != 0;
  const std::string& path = file.hold(fuzz::take_part(input));
  const std::string_view fetched = fuzz::as_text(input);

  std::vector<kvnd::modem_setting> plain{{mdx50 ? "SERVICE_AREA_ID#0" : "SAT_ID#0", "7"}};
  std::vector<kvnd::registration_extra> extras;
  try {
    for (kvnd::modem_setting& s : kvnd::read_modem_config(path, mdx50 ? kvnd::mdx50_chunk : kvnd::mdx30_chunk)) {
      if (s.key.starts_with(extra_prefix)) {
        extras.push_back({s.key.substr(extra_prefix.size()), std::move(s.value)});
      } else {
        plain.push_back(std::move(s));
      }
    }
  } catch (const std::runtime_error&) {
    return 0;  // the programming fails before anything is merged
  }
  for (const char* name : {"C001", "C1"}) {
    const bool present = std::any_of(extras.begin(), extras.end(), [&](const auto& e) { return e.name == name; });
    if (!present) extras.push_back({name, ""});
  }

  const kvnd::merged_config merged = kvnd::merge_modem_config(fetched, std::move(plain), std::move(extras));
  check_numbering(merged.text);
  return 0;
}
