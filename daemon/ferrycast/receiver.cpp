#include <string>

#include "common/ferrycast/v2/wire.h"
#include "common/io/output_stream.h"
#include "daemon/core/event.h"
#include "daemon/ferrycast/session.h"

namespace kvnd::ferrycast {

void manager::receiver::start() {
  lay_out(size_);
  storage_->reserve(size_);
}

void manager::receiver::handle(std::uint16_t type, io::packet::input_stream& body) {
  switch (static_cast<v2::message>(type)) {
    case v2::message::data_packet:
      store(body);
      return;
    case v2::message::failures:
      answer_failures();
      return;
    case v2::message::terminate:
      end();
      return;
    default:
      return;
  }
}

void manager::receiver::store(io::packet::input_stream& body) {
  const auto packet = body.read<std::uint32_t>();
  const auto bytes = body.rest();
  // Only a packet of exactly its slot's length counts: a shorter one would
  // leave a hole in the file that no list would ask for again, a longer one
  // would write past its end.
  if (!storage_ || packet >= geometry_.count() || bytes.size() != geometry_.length(packet)) return;
  try {
    storage_->write(bytes.data(), bytes.size(), geometry_.offset(packet));
  } catch (const std::exception& failure) {
    // The unit cannot keep the file (a full disk, say): the transfer ends
    // here with its file, and the event log says why; the client, no
    // longer answered, gives up.
    log_event(severity::major, category::config, "Upload of \"" + opened_.name + "\" not applied: " + failure.what());
    end();
    return;
  }
  flags_.set(packet);
}

void manager::receiver::answer_failures() {
  const std::vector<std::uint32_t> missing = flags_.clear_ones(v2::max_listed);
  if (missing.empty() && storage_) {
    // Complete: the file goes to its handler, once, before the client hears
    // that it has arrived, so that whatever the client asks next is answered
    // after the file was taken. The session stays to give the same empty
    // answer to a poll the client repeats because this answer was lost, and
    // goes when the client falls silent or terminates it.
    const ref_ptr<ostorage> storage = std::move(storage_);
    opened_.handler.complete(opened_.name, *storage);
  }
  std::uint8_t answer[v2::max_datagram];
  io::packet::output_stream out(answer, sizeof answer);
  v2::write_failures_rsp(out, id(), missing);
  send(out.data());
}

}  // namespace kvnd::ferrycast
