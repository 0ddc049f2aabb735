#pragma once
// The numbers of a version-2 error value {major, minor, value}: the major
// code names the message or stage being handled, the minor code the kind of
// failure.

#include <cstdint>

namespace kvnd::ferrycast::v2 {

namespace stage {
constexpr std::uint32_t no_error = 0;
constexpr std::uint32_t terminated = 1;
constexpr std::uint32_t file = 2;
constexpr std::uint32_t event = 3;
constexpr std::uint32_t thread = 4;
constexpr std::uint32_t socket = 5;
constexpr std::uint32_t config_data_request = 6;
constexpr std::uint32_t initialize = 7;
constexpr std::uint32_t initialize_rsp = 8;
constexpr std::uint32_t terminate = 9;
constexpr std::uint32_t terminate_rsp = 10;
constexpr std::uint32_t failures = 11;
constexpr std::uint32_t failures_rsp = 12;
constexpr std::uint32_t data_packet = 13;
constexpr std::uint32_t packet = 14;
constexpr std::uint32_t packets = 15;
constexpr std::uint32_t codes = 16;
constexpr std::uint32_t codes_rsp = 17;
constexpr std::uint32_t reset_unit = 18;
constexpr std::uint32_t reset_rsp = 19;
constexpr std::uint32_t detection = 20;
constexpr std::uint32_t info = 21;
constexpr std::uint32_t info_rsp = 22;
}  // namespace stage

namespace fault {
constexpr std::uint32_t none = 0;
constexpr std::uint32_t wait = 1;
constexpr std::uint32_t memory = 2;
constexpr std::uint32_t create = 3;
constexpr std::uint32_t destroy = 4;
constexpr std::uint32_t already_created = 5;
constexpr std::uint32_t already_destroyed = 6;
constexpr std::uint32_t bind = 7;
constexpr std::uint32_t connect = 8;
constexpr std::uint32_t time_to_live = 9;
constexpr std::uint32_t local_address = 10;
constexpr std::uint32_t reuse_address = 11;
constexpr std::uint32_t io_control = 12;
constexpr std::uint32_t sock_name = 13;
constexpr std::uint32_t select = 14;
constexpr std::uint32_t write = 15;
constexpr std::uint32_t read = 16;
constexpr std::uint32_t time_out = 17;
constexpr std::uint32_t magic_number = 18;
constexpr std::uint32_t command_id = 19;
constexpr std::uint32_t negative_ack = 20;
constexpr std::uint32_t retries_exhausted = 21;
constexpr std::uint32_t packet_count = 22;
constexpr std::uint32_t packet_num = 23;
constexpr std::uint32_t size = 24;
}  // namespace fault

// "NoError" ... "InfoRsp"; "undefined major" for any other code.
const char* major_name(std::uint32_t code);
// "None" ... "Size"; "undefined minor" for any other code.
const char* minor_name(std::uint32_t code);

}  // namespace kvnd::ferrycast::v2
