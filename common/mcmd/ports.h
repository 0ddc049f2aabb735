#pragma once
// The fixed ports of the unit's protocols. They are part of the protocols,
// not settings: tests keep daemons apart with network namespaces instead.

#include <cstdint>

namespace kvnd::multicommand {

// The command protocol: the unit's (and the modem's) command port, where
// file-transfer sessions of version 2 are opened too.
constexpr std::uint16_t command_port = 49155;
// The command protocol on the management multicast group.
constexpr std::uint16_t multicast_port = 49154;
// UDP: registration and status messages, sent from this port of the unit to
// this port of the management system. TCP: the unit's stream service for
// uploads and downloads, on the same number.
constexpr std::uint16_t management_port = 49152;
constexpr std::uint16_t stream_service_port = management_port;
// LAN discovery and address setting (TarvSetIp).
constexpr std::uint16_t discovery_port = 32896;
// The data of the unit's file-transfer sessions (version 2).
constexpr std::uint16_t ferrycast_data_port = 52990;
// The file-transfer server of version 1 (the MDX30 modem).
constexpr std::uint16_t ferrycast_v1_port = 49153;

}  // namespace kvnd::multicommand
