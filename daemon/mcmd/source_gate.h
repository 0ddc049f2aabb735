#pragma once
// Who may command the unit: the sources each class of command (read, set,
// system; common/mcmd/catalogue.h) is taken from. Every way in asks the one
// gate: the command port and the multicast port, the TCP stream service
// (downloads, uploads and application packages), the file-transfer opens and
// the discovery set-address message.
//
// A rule is a list of IPv4 addresses ("10.1.2.3"), blocks ("10.1.0.0/16") and
// the words "loopback" (127.0.0.0/8), "lan" (the unit's own subnet) and
// "management" (the management address set by command 19), separated by
// commas or blanks. A class without a rule is taken from anyone, as the
// protocol has it. A refused source is told (where its way in answers at
// all) "Not permitted from <address>", and the event log hears of each
// source at most once a minute, so that a stranger cannot flood it.
//
// Any thread: the stream service's connections ask from their own threads.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/mcmd/catalogue.h"
#include "common/net/address.h"
#include "common/param/parameter_set.h"

namespace kvnd::multicommand {

// One list of sources.
class source_list {
 public:
  // A runtime error naming the entry that is neither an address, a block nor
  // one of the words, or saying that the list names no source at all.
  static source_list parse(std::string_view text);

  // Where the words point at the moment.
  struct places {
    net::ipv4 address;  // the unit's own address and mask: "lan" (everyone with mask 0.0.0.0)
    net::ipv4 mask;
    net::ipv4 management;  // 0 while none is set: "management" names nobody
  };
  bool contains(net::ipv4 source, const places& now) const;

 private:
  enum class kind : std::uint8_t { block, loopback, lan, management };
  struct entry {
    kind what = kind::block;
    std::uint32_t address = 0;
    std::uint32_t mask = 0;
  };
  std::vector<entry> entries_;
};

// The three rules; a class without one is taken from anyone.
struct source_rules {
  std::optional<source_list> read;
  std::optional<source_list> set;
  std::optional<source_list> system;

  // From the parameters COMMAND-ALLOW-READ, COMMAND-ALLOW-SET and
  // COMMAND-ALLOW-SYSTEM as a parameter set holds them (absent: anyone);
  // an unreadable rule fails with its parameter's name.
  static source_rules from(const parameter_set& params);
};

// The text a refused source is told.
std::string refusal_text(net::ipv4 source);

class source_gate {
 public:
  using clock = std::chrono::steady_clock;
  // Sources of refusals remembered for the once-a-minute event; beyond this
  // many (a flood from forged addresses) the oldest are forgotten.
  static constexpr std::size_t remembered_sources = 1024;
  static constexpr std::chrono::seconds event_interval{60};

  void set_rules(source_rules rules);
  void set_places(const source_list::places& now);

  // Whether source may send a command of this class; a refusal writes its
  // Warning event when the source had none in the last minute.
  bool admits(command_class kind, net::ipv4 source) { return admits(kind, source, clock::now()); }
  bool admits(command_class kind, net::ipv4 source, clock::time_point now);
  // The same for a command code: codes the unit does not answer have no
  // class and pass (they are answered as not supported).
  bool admits_code(std::uint16_t code, net::ipv4 source);

 private:
  // Whether a refusal from source is to be written now; keeps the time.
  bool worth_an_event(net::ipv4 source, clock::time_point now);

  std::mutex mutex_;
  source_rules rules_;
  source_list::places places_;
  std::unordered_map<std::uint32_t, clock::time_point> last_event_;
};

// The daemon's one gate: without rules it admits everyone.
source_gate& gate();

}  // namespace kvnd::multicommand
