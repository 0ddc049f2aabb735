/*
 * Asks for the status report and the antenna poll statistics in one request, then combines the two
 * replies into a position, or none. Fields are read in the order they arrive, so the reads must
 * not be rearranged.
 */
#include "editor/transfer/unit_position.h"

#include <stdexcept>

#include "common/mcmd/catalogue.h"
#include "common/mcmd/reply_status.h"
#include "editor/transfer/unit_commands.h"

namespace editor {

std::optional<vessel_position> query_vessel_position(net::ipv4 unit, bool mark_type_of_service) {
  auto request = command_request(unit, mark_type_of_service, kvnd::multicommand::code::status_report);
  request.add_command(kvnd::multicommand::code::acu_poll_statistics);
  request.send();

  io::packet::input_stream report = kvnd::multicommand::after_status(request.result().rest());
  vessel_position position;
  position.longitude = report.read<std::int32_t>();
  position.latitude = report.read<std::int32_t>();
  position.heading = report.read<std::int32_t>();

  // Results come in the order the commands were added.
  request.next_result();
  io::packet::input_stream statistics = kvnd::multicommand::after_status(request.result().rest());
  const auto polls = statistics.read<std::uint32_t>();
  const auto errors = statistics.read<std::uint32_t>();
  const std::string error_text = statistics.read_text();
  // 5 polls with 5 errors, or none at all, mean no success; 5 with 4 mean one.
  if (polls <= errors) return std::nullopt;
  position.current = error_text.empty();
  return position;
}

}  // namespace editor
