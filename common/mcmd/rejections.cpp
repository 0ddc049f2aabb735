#include "common/mcmd/rejections.h"

namespace kvnd::multicommand {

namespace {

struct reason_names {
  const char* name;
  const char* key;
};

constexpr std::array<reason_names, rejection_kinds> names = {{
    {"empty", "empty"},
    {"version", "version"},
    {"frame type", "frame_type"},
    {"short frame", "short_frame"},
    {"unknown code", "unknown_code"},
    {"short for its code", "short_payload"},
    {"not permitted", "source"},
}};

}  // namespace

std::string rejection_name(std::size_t reason) {
  return reason < names.size() ? names[reason].name : "reason " + std::to_string(reason);
}

std::string rejection_key(std::size_t reason) {
  return reason < names.size() ? names[reason].key : "reason_" + std::to_string(reason);
}

void write_rejections(io::packet::output_stream& out, const rejection_counts& counts) {
  out.write<std::uint8_t>(static_cast<std::uint8_t>(counts.size()));
  for (const std::uint64_t count : counts) out.write<std::uint64_t>(count);
}

std::vector<std::uint64_t> read_rejections(io::packet::input_stream& in) {
  std::vector<std::uint64_t> counts(in.read<std::uint8_t>());
  for (std::uint64_t& count : counts) count = in.read<std::uint64_t>();
  return counts;
}

}  // namespace kvnd::multicommand
