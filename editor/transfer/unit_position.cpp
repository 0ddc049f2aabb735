#include "editor/transfer/unit_position.h"

#include <stdexcept>

#include "editor/transfer/unit_commands.h"

namespace editor {

namespace {

constexpr std::uint8_t status_report = 0xED;
constexpr std::uint8_t acu_statistics = 0xE6;
constexpr std::uint8_t error_flag = 0x80;

// A result's status byte; a refusal carries its text.
void check_status(io::packet::input_stream& result) {
  if ((result.read<std::uint8_t>() & error_flag) != 0) throw std::runtime_error(result.read_text());
}

}  // namespace

std::optional<vessel_position> query_vessel_position(net::ipv4 unit, bool mark_type_of_service) {
  auto request = command_request(unit, mark_type_of_service, status_report);
  request.add_command(acu_statistics);
  request.send();

  auto& report = request.result();
  check_status(report);
  vessel_position position;
  position.longitude = report.read<std::int32_t>();
  position.latitude = report.read<std::int32_t>();
  position.heading = report.read<std::int32_t>();

  request.next_result();
  auto& statistics = request.result();
  check_status(statistics);
  const auto polls = statistics.read<std::uint32_t>();
  const auto errors = statistics.read<std::uint32_t>();
  const std::string error_text = statistics.read_text();
  if (polls <= errors) return std::nullopt;
  position.current = error_text.empty();
  return position;
}

}  // namespace editor
