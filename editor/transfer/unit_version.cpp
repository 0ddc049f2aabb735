#include <stdexcept>

#include "editor/transfer/unit_commands.h"

namespace editor {

namespace {
constexpr std::uint8_t version_level = 200;
constexpr std::uint8_t version = 24;
constexpr std::uint8_t error_flag = 0x80;
}  // namespace

std::int32_t query_unit_version(net::ipv4 unit, bool mark_type_of_service) {
  auto request = command_request(unit, mark_type_of_service, version_level);
  request.add_command(version);
  request.send();

  auto& level = request.result();
  if ((level.read<std::uint8_t>() & error_flag) == 0) return level.read<std::int32_t>();

  // A unit from before command 200 tells its version in the fourth byte of
  // its answer to 24.
  request.next_result();
  auto& answer = request.result();
  if (answer.read<std::uint8_t>() == error_flag) {
    answer.skip(2);
    return answer.read<std::uint8_t>();
  }
  throw std::runtime_error(unit.to_string() + " is not a TARV device.");
}

}  // namespace editor
