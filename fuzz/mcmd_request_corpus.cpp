// Makes the seeds of mcmd_request: for every code the daemon registers, one
// single-command frame that its handler answers without failure (version 0,
// or version 1 for codes above 255), as fuzz/corpus/mcmd_request/code-XXXX
// (after its 16-bit length, as the target takes datagrams).
// The codes come from the registry of a whole unit (support/unit_tree.h),
// the payloads from the table below; a registered code without a payload,
// a payload for a code nobody registers, or a frame whose result is a
// failure fails the program, so that the seeds follow the daemon.
//
//   mcmd_request_corpus DIR           writes the seeds into DIR
//   mcmd_request_corpus --check DIR   fails unless DIR holds them as made

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "mcmd/registry.h"
#include "support/unit_tree.h"

namespace {

using bytes = std::vector<std::uint8_t>;

// Request payloads in hexadecimal (blanks ignored); texts are a 32-bit length
// and the bytes. The unit is 10.1.1.2/24 with service areas 1 and 2, area 1
// with bounds 1 and 2.
const std::map<std::uint16_t, std::string_view> payloads{
    {0x01, ""},                                   // read the network settings
    {0x09, "01"},                                 // status to the requester, soft reset
    {0x0A, ""},                                   // save to flash
    {0x0B, ""},                                   // identity
    {0x10, ""},                                   // registration acknowledgement
    {0x13, "0a010105"},                           // management address 10.1.1.5
    {0x18, ""},                                   // version
    {0x1C, ""},                                   // hardware address
    {0x23, "00000007"},                           // management value
    {0x26, "1388 0400 00000bb8 0000000d 736572766963652d6172656173"},  // put "service-areas"
    {0x27, "1388 0400 000003e8 00000008 6576656e746c6f67"},            // get "eventlog"
    {0x2F, ""},                                   // presence
    {0xC8, ""},                                   // version level
    {0xC9, "01"},                                 // shoreline inhibit on
    {0xCA, ""},                                   // read it
    {0xCB, ""},                                   // read the time settings
    {0xCC, "01"},                                 // inhibit on antenna failures
    {0xCD, ""},                                   // read it
    {0xCE, "00000000 0000000a"},                  // list service areas from 0, 10
    {0xCF, "00000001"},                           // read service area 1
    {0xD0, ""},                                   // clear the poll statistics
    {0xD1, "00000001"},                           // bounds of area 1
    {0xD2, "00"},                                 // stealth off
    {0xD3, "0000000000002440"},                   // default shoreline 10 km
    {0xD4, ""},                                   // read it
    {0xD5, "00001234"},                           // network identifier
    {0xD6, ""},                                   // read it
    {0xD7, "ef010203"},                           // multicast group 239.1.2.3
    {0xD8, ""},                                   // read it
    {0xD9, "00 00000000 00000000"},               // time from NTP, no servers
    {0xDA, "00000006 736563726574"},              // administrator password "secret"
    {0xDC, "01"},                                 // automatic handoff on
    {0xDD, ""},                                   // read it
    {0xDE, "00000001 00000001 01 01"},            // manual handoff to area 1 bound 1
    {0xDF, "ffb3b4c0 02f34f60 00000014"},         // test a position
    {0xE0, ""},                                   // clear the tracking log
    {0xE1, "00000000 0000000c"},                  // read tracking records
    {0xE2, "00000000"},                           // status to the requester, soft reset
    {0xE3, "00000000"},                           // configuration: save
    {0xE4, ""},                                   // clear the event log
    {0xE5, "00000000 0000000c"},                  // read events
    {0xE6, ""},                                   // antenna poll statistics
    {0xE7, "00000006 73656174656c 00000011 7463702031302e312e312e342034303033 00000002 00000000"},
    {0xE8, ""},                                   // read the antenna configuration
    {0xE9, ""},                                   // modem poll statistics
    {0xEA, "0a010103 3a"},                        // modem 10.1.1.3, MDX50
    {0xEB, ""},                                   // read it
    {0xEC, ""},                                   // status text
    {0xED, ""},                                   // status report
    {0xEE, "0a010107 ffffff00 0a010101"},         // another address (a restart)
    {0xEF, ""},                                   // read the network settings
    {0x401, "0a010107 ffffff00 0a010101"},        // the same with a result
    {0x8000, ""},                                 // antenna poll statistics
    {0x8001, ""},                                 // status report
    {0x8002, ""},                                 // modem poll statistics
    {0x8003, "00000001 00000002 00 00"},          // handoff to bound 2 of area 1
    {0x8004, ""},                                 // automatic handoff flag
    {0x8005, "00000001"},                         // bounds of area 1
    {0x8006, "00000002"},                         // read service area 2
    {0x8007, "00000001 00000001"},                // list service areas from 1, 1
    {0x8008, "00000000 00000004"},                // read events
    {0x8009, ""},                                 // status text
    {0x8100, "00000000 0000000a"},                // the newest decisions
};

bytes from_hex(std::string_view text) {
  bytes out;
  int high = -1;
  for (char c : text) {
    if (c == ' ') continue;
    const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    if (high < 0) {
      high = digit;
    } else {
      out.push_back(static_cast<std::uint8_t>(high << 4 | digit));
      high = -1;
    }
  }
  if (high >= 0) throw std::logic_error("odd hex payload");
  return out;
}

// One command in a single-reply frame: codes above 255 need version 1.
bytes frame(std::uint16_t code, const bytes& payload) {
  const bool wide = code > 0xFF;
  bytes out{static_cast<std::uint8_t>(wide ? 1 : 0), 0x43, 1};
  if (wide) out.push_back(static_cast<std::uint8_t>(code >> 8));
  out.push_back(static_cast<std::uint8_t>(code));
  out.push_back(static_cast<std::uint8_t>(payload.size() >> 8));
  out.push_back(static_cast<std::uint8_t>(payload.size()));
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

std::vector<std::uint16_t> registered_codes() {
  const fuzz::unit unit;
  std::vector<std::uint16_t> codes;
  for (std::uint32_t code = 0; code <= 0xFFFF; ++code) {
    if (kvnd::multicommand::handlers().contains(static_cast<std::uint16_t>(code))) {
      codes.push_back(static_cast<std::uint16_t>(code));
    }
  }
  return codes;
}

std::string hex_code(std::uint16_t code) {
  char text[8];
  std::snprintf(text, sizeof text, "%04x", code);
  return text;
}

// Runs the frame on a fresh unit; the reason when its result is a failure.
std::string refusal(std::uint16_t code, const bytes& request) {
  fuzz::unit unit;
  const auto reply = unit.command(request);
  if (!reply) return "no reply";
  const std::size_t header = code > 0xFF ? 7 : 5;  // version, type, count, [code], length
  if (reply->size() < header) return "a short reply";
  const std::string result(reply->begin() + static_cast<std::ptrdiff_t>(header), reply->end());
  if (result.starts_with("\x80This device does not support")) return "unsupported";
  if (result.starts_with('\x81')) return "failed: " + result.substr(1);
  return {};
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
  const bool check = argc == 3 && std::strcmp(argv[1], "--check") == 0;
  if (argc != 2 && !check) {
    std::fprintf(stderr, "usage: mcmd_request_corpus [--check] DIR\n");
    return 2;
  }
  const std::filesystem::path dir = argv[argc - 1];
  fuzz::unit::keep_tmp_private();
  try {
    const std::vector<std::uint16_t> codes = registered_codes();
    int faults = 0;
    for (const auto& [code, payload] : payloads) {
      if (std::find(codes.begin(), codes.end(), code) == codes.end()) {
        std::fprintf(stderr, "code 0x%04X has a payload but no handler\n", code);
        ++faults;
      }
    }
    for (const std::uint16_t code : codes) {
      const auto found = payloads.find(code);
      if (found == payloads.end()) {
        std::fprintf(stderr, "code 0x%04X has a handler but no payload in the table\n", code);
        ++faults;
        continue;
      }
      const bytes request = frame(code, from_hex(found->second));
      if (const std::string why = refusal(code, request); !why.empty()) {
        std::fprintf(stderr, "code 0x%04X: %s\n", code, why.c_str());
        ++faults;
        continue;
      }
      const std::filesystem::path file = dir / ("code-" + hex_code(code));
      bytes seed{static_cast<std::uint8_t>(request.size() >> 8), static_cast<std::uint8_t>(request.size())};
      seed.insert(seed.end(), request.begin(), request.end());
      if (check) {
        if (read_file(file) != std::string(seed.begin(), seed.end())) {
          std::fprintf(stderr, "%s is missing or differs\n", file.c_str());
          ++faults;
        }
      } else {
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
      }
    }
    if (faults != 0) return 1;
    std::printf("%zu codes%s\n", codes.size(), check ? " checked" : " written");
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "mcmd_request_corpus: %s\n", failure.what());
    return 1;
  }
  return 0;
}
