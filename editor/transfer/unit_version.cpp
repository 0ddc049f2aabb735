#include <stdexcept>

#include "common/mcmd/catalogue.h"
#include "common/mcmd/reply_status.h"
#include "editor/transfer/unit_commands.h"

namespace editor {

namespace {
// The first byte of a version record (command 24).
constexpr std::uint8_t version_record = 0x80;
}  // namespace

std::int32_t query_unit_version(net::ipv4 unit, bool mark_type_of_service) {
  auto request = command_request(unit, mark_type_of_service, kvnd::multicommand::code::version_level);
  request.add_command(kvnd::multicommand::code::version);
  request.send();

  auto& level = request.result();
  if (!kvnd::multicommand::is_failure(level.read<std::uint8_t>())) return level.read<std::int32_t>();

  // A unit from before command 200 tells its version in the fourth byte of
  // its answer to 24.
  request.next_result();
  auto& answer = request.result();
  if (answer.read<std::uint8_t>() == version_record) {
    answer.skip(2);
    return answer.read<std::uint8_t>();
  }
  throw std::runtime_error(unit.to_string() + " is not a TARV device.");
}

}  // namespace editor
