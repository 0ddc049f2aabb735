#pragma once
// The numbers of a version-1 error value {major, minor, value}. The older
// generation numbers its kinds of failure differently from version 2 and
// has no "ResetRsp" stage.

#include <cstdint>

namespace kvnd::ferrycast::v1 {

namespace stage {
constexpr std::uint32_t no_error = 0;
constexpr std::uint32_t file = 2;
constexpr std::uint32_t socket = 5;
constexpr std::uint32_t initialize = 7;
constexpr std::uint32_t initialize_rsp = 8;
constexpr std::uint32_t terminate_rsp = 10;
constexpr std::uint32_t failures = 11;
constexpr std::uint32_t failures_rsp = 12;
constexpr std::uint32_t data_packet = 13;
constexpr std::uint32_t packet = 14;
constexpr std::uint32_t info_rsp = 21;
}  // namespace stage

namespace fault {
constexpr std::uint32_t none = 0;
constexpr std::uint32_t already_created = 5;
constexpr std::uint32_t time_out = 18;
constexpr std::uint32_t magic_number = 19;
constexpr std::uint32_t command_id = 20;
constexpr std::uint32_t negative_ack = 21;
constexpr std::uint32_t retries_exhausted = 22;
constexpr std::uint32_t packet_count = 23;
constexpr std::uint32_t packet_num = 24;
constexpr std::uint32_t size = 25;
}  // namespace fault

// "NoError" ... "InfoRsp"; "undefined major" for any other code.
const char* major_name(std::uint32_t code);
// "None" ... "Size"; "undefined minor" for any other code.
const char* minor_name(std::uint32_t code);

}  // namespace kvnd::ferrycast::v1
