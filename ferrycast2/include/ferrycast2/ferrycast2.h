#pragma once
// ferrycast2: the client side of version 2 of the ferrycast file transfer.
// A put sends a file to a peer (a TARV unit, or any other version-2 server),
// a get fetches one; both block the calling thread until the transfer is
// complete, and report failure by throwing ferrycast2::error. Errors thrown
// by the caller's input or output pass through unchanged.
//
// address: the peer's IPv4 address in host order (first octet most
// significant). rate: kbit/s, the pace of the put's data packets or the one
// the peer is asked to send a get at. name: the peer's name of the file, at
// most 259 characters. Each call keeps its own state: several transfers may
// run at once on different threads.

#include <cstdint>

#include "ferrycast2/cancel_event.h"
#include "ferrycast2/crypto.h"
#include "ferrycast2/error.h"
#include "ferrycast2/export.h"
#include "ferrycast2/io.h"
#include "ferrycast2/progress.h"

namespace ferrycast2 {

FERRYCAST2_API void put(std::uint32_t address, std::uint32_t rate, const char* name, input& source);
FERRYCAST2_API void put(std::uint32_t address, std::uint32_t rate, const char* name, input& source, progress& observer);
FERRYCAST2_API void put(std::uint32_t address, std::uint32_t rate, const char* name, input& source, progress& observer,
                        cancel_event& cancel);
FERRYCAST2_API void put(std::uint32_t address, std::uint32_t rate, const char* name, input& source, progress& observer,
                        cancel_event& cancel, ICrypto* crypto);

FERRYCAST2_API void get(std::uint32_t address, std::uint32_t rate, const char* name, output& target);
FERRYCAST2_API void get(std::uint32_t address, std::uint32_t rate, const char* name, output& target,
                        progress& observer);
FERRYCAST2_API void get(std::uint32_t address, std::uint32_t rate, const char* name, output& target, progress& observer,
                        cancel_event& cancel);
FERRYCAST2_API void get(std::uint32_t address, std::uint32_t rate, const char* name, output& target, progress& observer,
                        cancel_event& cancel, ICrypto* crypto);

}  // namespace ferrycast2
