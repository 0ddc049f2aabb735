#include "editor/transfer/upload_outcome.h"

#include <thread>

#include "common/mcmd/catalogue.h"
#include "common/mcmd/ports.h"
#include "common/mcmd/transaction.h"
#include "common/net/socket.h"
#include "editor/transfer/stream_session.h"
#include "editor/transfer/unit_commands.h"

namespace editor {

namespace {

constexpr std::chrono::milliseconds poll_interval{100};
// A unit of this system answers at once; one that ignores the request
// costs the upload this much once.
constexpr std::chrono::milliseconds first_wait{1000};
// While it applies, a lost datagram is asked again.
constexpr unsigned poll_attempts = 3;

enum state : std::uint8_t { applying = 0, applied = 1 };

struct outcome {
  std::uint32_t sequence;
  net::ipv4 source;
  std::uint8_t now;
  std::uint32_t files;
  std::uint32_t refused;
  std::string reason;
};

// The newest sequence number and the records after `after`; nothing when
// the unit does not know the command.
std::optional<std::pair<std::uint32_t, std::vector<outcome>>> ask(net::ipv4 unit, bool mark, std::uint32_t after,
                                                                  unsigned attempts, std::chrono::milliseconds wait) {
  kvnd::multicommand::transaction t(
      unit, attempts, wait, kvnd::multicommand::transaction::wide_code{kvnd::multicommand::code::read_upload_outcomes},
      mark);
  t.payload().write<std::uint32_t>(after);
  t.send();
  io::packet::input_stream& in = t.result();
  if (in.read<std::uint8_t>() != 0) return std::nullopt;
  const std::uint32_t newest = in.read<std::uint32_t>();
  std::vector<outcome> records(in.read<std::uint32_t>());
  for (outcome& o : records) {
    o.sequence = in.read<std::uint32_t>();
    o.source = net::ipv4(in.read<std::uint32_t>());
    in.skip(1);      // the way it came
    in.read_text();  // the name it came as
    o.now = in.read<std::uint8_t>();
    o.files = in.read<std::uint32_t>();
    o.refused = in.read<std::uint32_t>();
    o.reason = in.read_text();
  }
  return std::make_pair(newest, std::move(records));
}

// The address this computer sends from towards unit.
net::ipv4 local_address_towards(net::ipv4 unit) {
  net::udp_socket probe;
  probe.open();
  probe.connect({unit, kvnd::multicommand::command_port});
  return probe.local_endpoint().address;
}

std::string files_text(std::uint32_t count) { return std::to_string(count) + (count == 1 ? " file" : " files"); }

}  // namespace

upload_watch::upload_watch(net::ipv4 unit, bool mark_type_of_service)
    : unit_(unit), mark_(mark_type_of_service), local_(local_address_towards(unit)) {
  try {
    if (const auto newest = ask(unit_, mark_, UINT32_MAX, 1, first_wait)) before_ = newest->first;
  } catch (const kvnd::multicommand::timeout&) {
    // A unit that does not answer the request cannot tell.
  }
}

void upload_watch::expect_applied(progress_view& progress, std::chrono::milliseconds wait) {
  if (!before_) return;
  progress.set_label("applying");
  const auto until = std::chrono::steady_clock::now() + wait;
  for (;;) {
    const auto answer = ask(unit_, mark_, *before_, poll_attempts, command_wait);
    if (!answer) return;
    for (const outcome& o : answer->second) {
      if (o.source != local_) continue;
      if (o.now == applying) break;
      if (o.now == applied) return;
      // Files refused one by one, or the whole upload with its reason.
      if (o.refused > 0 && o.files > 0) {
        throw unit_refusal("The unit did not apply " + std::to_string(o.refused) + " of " + files_text(o.files) + ": " +
                           o.reason);
      }
      throw unit_refusal(o.reason.empty() ? "The unit did not apply the upload" : o.reason);
    }
    if (std::chrono::steady_clock::now() >= until) {
      throw session_timeout("The unit did not say whether it applied the upload");
    }
    progress.set_position(0);  // lets the window take its messages meanwhile
    std::this_thread::sleep_for(poll_interval);
  }
}

}  // namespace editor
