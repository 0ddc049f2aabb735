#include "common/ferrycast/v2/codes.h"

#include <array>

namespace kvnd::ferrycast::v2 {

namespace {
constexpr std::array major_names{
    "NoError",           "Terminated", "File",          "Event",     "Thread",       "Socket",
    "ConfigDataRequest", "Initialize", "InitializeRsp", "Terminate", "TerminateRsp", "Failures",
    "FailuresRsp",       "DataPacket", "Packet",        "Packets",   "Codes",        "CodesRsp",
    "ResetUnit",         "ResetRsp",   "Detection",     "Info",      "InfoRsp",
};
// Ties the length to the last stage, 22 + 1 = 23 names; the order is not checked, so a new name
// must go at its code's position.
static_assert(major_names.size() == stage::info_rsp + 1);

constexpr std::array minor_names{
    "None",
    "Wait",
    "Memory",
    "Create",
    "Destroy",
    "AlreadyCreated",
    "AlreadyDestroyed",
    "Bind",
    "Connect",
    "TimeToLive",
    "LocalAddress",
    "ReuseAddress",
    "IoControl",
    "SockName",
    "Select",
    "Write",
    "Read",
    "Time Out",
    "MagicNumber",
    "CommandId",
    "NegativeAck",
    "RetriesExhausted",
    "PacketCount",
    "PacketNum",
    "Size",
};
static_assert(minor_names.size() == fault::size + 1);
}  // namespace

const char* major_name(std::uint32_t code) { return code < major_names.size() ? major_names[code] : "undefined major"; }

// Code 24 gives "Size"; 25 is past the table and gets the fallback.
const char* minor_name(std::uint32_t code) { return code < minor_names.size() ? minor_names[code] : "undefined minor"; }

}  // namespace kvnd::ferrycast::v2
