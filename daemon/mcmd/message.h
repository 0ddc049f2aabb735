#pragma once
// What a command handler sees: the request of one command and the response
// of the whole datagram it writes its result into.

#include <chrono>
#include <cstdint>

#include "io/input_stream.h"
#include "io/output_stream.h"
#include "net/address.h"

namespace kvnd::multicommand {

struct request {
  // The command's payload; bytes the handler leaves unread are ignored.
  io::packet::input_stream payload;
  // The code as received: one handler registered under several codes tells
  // them apart by it.
  std::uint16_t code = 0;
  net::ipv4 sender;
};

struct response {
  // The reply datagram; the handler writes its result at the current position.
  io::packet::output_stream out;
  // A handler may suppress the reply of the whole datagram...
  bool reply_wanted = true;
  // ...or have it sent later, from the main queue.
  std::chrono::nanoseconds delay{0};
};

using handler_function = void (*)(void* context, request& rq, response& rs);

}  // namespace kvnd::multicommand
