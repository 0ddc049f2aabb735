#pragma once
// What a command handler sees: the request of one command and the response
// of the whole datagram it writes its result into.

#include <chrono>
#include <cstdint>
#include <memory>

#include "common/io/input_stream.h"
#include "common/io/output_stream.h"
#include "common/net/address.h"
#include "daemon/mcmd/deferred_result.h"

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

  // A handler whose result must wait (for a device to answer) takes it here
  // and gives it later; it writes nothing more itself.
  deferred_result defer() {
    if (!held) held = std::make_shared<held_reply>();
    return {held, held->add_hole(result_start)};
  }
  // Kept by the processing: where the running command's result starts, and
  // the reply while results are still to come.
  std::size_t result_start = 0;
  std::shared_ptr<held_reply> held{};
};

using handler_function = void (*)(void* context, request& rq, response& rs);

}  // namespace kvnd::multicommand
