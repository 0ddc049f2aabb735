/*
 * Carries out one poll of one unit as a chain of asynchronous requests and hands the outcome to a
 * callback. A first request asks for status, the newest record of each log and a page of
 * decisions; its reply decides which further reads follow, and these run side by side. Each reply
 * handler may send the next read, and the poll ends when no request is open. What has been read so
 * far travels in a poll_memory, which comes in with the request, goes out updated in the result
 * and can be saved as text. A poll for the configuration alone skips the first request and reads
 * just the areas and their bounds.
 */
#include "fleet/collector/unit_poll.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>

#include "common/io/error.h"
#include "fleet/protocol/unit_codes.h"
#include "fleet/protocol/unit_records.h"

namespace fleet::collector {

namespace {

using nlohmann::json;
using protocol::command;
using protocol::reply;

// Room for records in one reply: the datagram less the frame's, the result's
// and the read's own headers.
constexpr std::size_t record_room = protocol::max_datagram - 5 - 4 - 1 - 4 - 4;
// An event on the wire: 10 bytes and at most 80 of text.
constexpr std::uint32_t events_per_read = record_room / 90;
// A tracking record: 32 bytes and its modem status, at most 128.
constexpr std::uint32_t longest_track_record = 32 + 128;
constexpr std::uint32_t decisions_per_read = 8;
// A unit whose start time moved by more than this has started again (the
// two clocks' readings differ by the poll's own time).
constexpr std::int64_t restart_slack_s = 10;
// Areas per table read; a page too large for one reply is read again an
// area at a time.
constexpr std::uint32_t areas_per_read = 4;

// The log reader recognises its last record by this text, which is also saved between polls. After
// a change of format no saved key would match, and each log would be read again from its oldest
// record and reported as having a gap.
std::string event_key(const editor::event_record& e) {
  return std::to_string(e.time) + "|" + std::to_string(e.severity) + "|" + std::to_string(e.category) + "|" + e.text;
}

// The modem status is not part of the key: records that agree in time, position and flags count as
// the same one.
std::string track_key(const editor::tracking_record& t) {
  return std::to_string(t.time) + "|" + std::to_string(t.longitude) + "|" + std::to_string(t.latitude) + "|" +
         std::to_string(t.flags);
}

using event_reader = log_reader<editor::event_record, std::string (*)(const editor::event_record&)>;
using track_reader = log_reader<editor::tracking_record, std::string (*)(const editor::tracking_record&)>;

json position_json(const log_position& p) {
  json j = {{"next", p.next_age}};
  if (p.last_key) j["last"] = *p.last_key;
  return j;
}

log_position position_from(const json& j) {
  log_position p;
  p.next_age = j.value("next", 0u);
  if (j.contains("last")) p.last_key = j["last"].get<std::string>();
  return p;
}

// The pointer leads into the reply and is valid only as long as the reply is.
const protocol::result* find_result(const reply& r, std::uint16_t code) {
  for (const auto& one : r.results) {
    if (one.code == code) return &one;
  }
  return nullptr;
}

// Owned by the handlers of its open requests, each of which holds a shared pointer, so it lives
// until the last has run. It has no locks and relies on the client calling those handlers one at a
// time.
class poll : public std::enable_shared_from_this<poll> {
 public:
  poll(protocol::command_client& client, poll_request request, std::function<void(poll_result)> done)
      : client_(client), request_(std::move(request)), done_(std::move(done)) {
    // Starts from the old memory, so a poll that gets no answer gives it back unchanged.
    result_.memory = request_.memory;
  }

  // Kept apart from the constructor because shared_from_this() works only once a shared_ptr owns
  // the object.
  void begin() {
    if (request_.only_config) {
      // Assumed here, and taken back by read_areas() when a reply fails to come.
      result_.answered = true;
      return read_areas(0, areas_per_read);
    }
    // The log reads with -1, -1 bring the record count and the newest record, which is what the
    // readers need to tell whether anything is new.
    const command first[] = {
        {protocol::status_report, {}},
        {protocol::status_text, {}},
        protocol::read_log_command(protocol::read_events, -1, -1),
        protocol::read_log_command(protocol::read_tracking_records, -1, -1),
        // Last, so that it fills the room the others leave.
        protocol::read_decisions_command(0, decisions_per_read),
    };
    send(first, [self = shared_from_this()](std::optional<reply> r) { self->on_first(std::move(r)); });
  }

 private:
  using handler = std::function<void(std::optional<reply>)>;

  void send(std::span<const command> commands, handler on_reply) {
    ++open_;
    client_.send(request_.address, commands, request_.policy,
                 [self = shared_from_this(), on_reply = std::move(on_reply)](std::optional<reply> r) {
                   // The handler runs before the count drops, so a read it sends keeps the poll
                   // open. If the first reply starts an event read and a track read, open_ goes
                   // from 1 to 3, then to 2, and finish() waits for both chains.
                   on_reply(std::move(r));
                   self->request_ended();
                 });
  }

  void request_ended() {
    if (--open_ == 0) finish();
  }

  // Runs once, when the last request has ended. A reader exists only if its part of the first
  // reply could be read; otherwise the old position stands. A position moves only past records
  // already in fresh(), so after a lost page the next poll resumes where this one stopped.
  void finish() {
    result_.memory.events = events_ ? events_->position() : result_.memory.events;
    result_.memory.track = track_ ? track_->position() : result_.memory.track;
    if (events_) {
      result_.events = events_->fresh();
      result_.events_gap = events_->gap();
    }
    if (track_) {
      result_.track = track_->fresh();
      result_.track_gap = track_->gap();
    }
    // Gathered newest first, handed over oldest first. They are handed over even if a later page
    // failed and the marks did not move, so the receiver must expect the same sequence number
    // again in another poll.
    std::reverse(decisions_.begin(), decisions_.end());
    result_.decisions = std::move(decisions_);
    // A view with parts missing gets no digest, since it would look like a changed configuration.
    if (config_complete_) result_.config_view = view_digest(view_);
    done_(std::move(result_));
  }

  void note(const std::string& step, const std::string& what) { result_.notes.push_back(step + ": " + what); }

  // Runs read on the result of code; a missing result or an error result
  // becomes a note. Whether it ran.
  template <class Read>
  bool with_result(const reply& r, std::uint16_t code, const std::string& step, Read&& read) {
    const protocol::result* one = find_result(r, code);
    if (one == nullptr) {
      note(step, "no result");
      return false;
    }
    // The status check is inside the try as well, so a refusal by the unit and a malformed body
    // both end as a note, and the caller's other steps still run.
    try {
      read(protocol::after_status(*one));
      return true;
    } catch (const std::exception& failure) {
      note(step, failure.what());
      return false;
    }
  }

  void on_first(std::optional<reply> r) {
    // Nothing else is sent, so the poll ends here with answered still false.
    if (!r) return;
    result_.answered = true;
    with_result(*r, protocol::status_report, "status",
                [&](io::packet::input_stream in) { result_.report = kvnd::status::read_status_report(in); });
    with_result(*r, protocol::status_text, "status",
                [&](io::packet::input_stream in) { result_.text = kvnd::status::read_status_text(in); });
    // Has to come after the report is read and before the decisions are taken, because it clears
    // the marks from which take_decisions() works out where to stop.
    notice_restart();
    with_result(*r, protocol::read_events, "events", [&](io::packet::input_stream in) {
      const auto head = protocol::read_event_page(in, true);
      events_.emplace(result_.memory.events, events_per_read, request_.most_log_reads, &event_key);
      const std::optional<editor::event_record> newest =
          head.records.empty() ? std::nullopt : std::optional(head.records.front());
      if (auto read = events_->start(head.total.value_or(0), newest)) read_events(*read);
    });
    with_result(*r, protocol::read_tracking_records, "track", [&](io::packet::input_stream in) {
      const auto head = protocol::read_tracking_page(in, true);
      // Until a record has been seen, the longest possible one is assumed, so that a page is sure
      // to fit.
      std::uint32_t per_read = record_room / longest_track_record;
      std::optional<editor::tracking_record> newest;
      if (!head.records.empty()) {
        newest = head.records.front();
        // A unit's modem model fixes the length of its records' status.
        per_read = static_cast<std::uint32_t>(record_room / (32 + newest->modem_status.size() + 8));
      }
      track_.emplace(result_.memory.track, per_read, request_.most_log_reads, &track_key);
      if (auto read = track_->start(head.total.value_or(0), newest)) read_track(*read);
    });
    with_result(*r, protocol::read_decision_records, "decisions",
                [&](io::packet::input_stream in) { take_decisions(protocol::read_decision_page(in), 0); });
    if (request_.read_config) read_areas(0, areas_per_read);
  }

  // The start time is the poll's time less the running time. At 1000000 with 500 s running it is
  // 999500; a minute later, with 561 s, it is 999499, within the slack and so the same run. A
  // stored 0 means no start is known yet: it is recorded without reporting a restart. The log
  // positions are left alone, as the readers find out for themselves when their record has moved.
  void notice_restart() {
    if (!result_.report) return;
    const std::int64_t boot = request_.now - result_.report->seconds_running;
    poll_memory& m = result_.memory;
    if (m.boot != 0 && std::llabs(boot - m.boot) <= restart_slack_s) return;
    result_.restarted = m.boot != 0;
    m.boot = boot;
    m.decision_sequence = 0;
    m.pending_from = 0;
  }

  // --- the logs ---

  void read_events(const log_read& read) {
    const command c[] = {protocol::read_log_command(protocol::read_events, read.start, read.count)};
    send(c, [this, self = shared_from_this()](std::optional<reply> r) {
      if (!r) return note("events", "no answer");
      with_result(*r, protocol::read_events, "events", [&](io::packet::input_stream in) {
        if (auto next = events_->on_page(protocol::read_event_page(in, false).records)) read_events(*next);
      });
    });
  }

  void read_track(const log_read& read) {
    const command c[] = {protocol::read_log_command(protocol::read_tracking_records, read.start, read.count)};
    send(c, [this, self = shared_from_this()](std::optional<reply> r) {
      if (!r) return note("track", "no answer");
      with_result(*r, protocol::read_tracking_records, "track", [&](io::packet::input_stream in) {
        if (auto next = track_->on_page(protocol::read_tracking_page(in, false).records)) read_track(*next);
      });
    });
  }

  // --- decisions ---

  // A page of decisions, newest first, the first `skip` left out. Decisions
  // are new above the newest read; those from a pending one on are read
  // again, since the unit finishes them later.
  void take_decisions(const protocol::decision_page& page, std::uint32_t skip) {
    poll_memory& m = result_.memory;
    // The lowest sequence number still wanted. With 40 read last and 38 pending it is 38; with
    // nothing pending it is 41.
    const std::uint32_t floor =
        m.pending_from != 0 ? std::min(m.pending_from, m.decision_sequence + 1) : m.decision_sequence + 1;
    bool reached_floor = false;
    for (const auto& d : page.records) {
      if (d.sequence < floor) {
        reached_floor = true;
        break;
      }
      decisions_.push_back(d);
    }
    const std::uint32_t read = skip + static_cast<std::uint32_t>(page.records.size());
    // A page that ends exactly on the floor needs no further request. The test for an empty page
    // comes first because back() is not allowed on one.
    const bool more =
        !reached_floor && read < page.held && (page.records.empty() || page.records.back().sequence > floor);
    if (page.records.empty() && skip == 0 && page.held != 0) {
      read_decisions(0);  // no room in the first reply
    } else if (more && !page.records.empty()) {
      read_decisions(read);
    } else {
      // Reached only when the pages are complete; a failure on the way leaves the marks alone, and
      // the next poll reads the same decisions again.
      settle_decisions();
    }
  }

  void read_decisions(std::uint32_t skip) {
    const command c[] = {protocol::read_decisions_command(skip, decisions_per_read)};
    send(c, [this, skip, self = shared_from_this()](std::optional<reply> r) {
      if (!r) return note("decisions", "no answer");
      with_result(*r, protocol::read_decision_records, "decisions",
                  [&](io::packet::input_stream in) { take_decisions(protocol::read_decision_page(in), skip); });
    });
  }

  // Recomputes the oldest pending decision from what was read, which reached back to the former
  // one. Reading 45, 44 (pending), 43 and 42 (pending) leaves 45 as the newest and 42 as pending,
  // so the next poll starts again from 42. Zero means none is pending.
  void settle_decisions() {
    poll_memory& m = result_.memory;
    m.pending_from = 0;
    for (const auto& d : decisions_) {
      m.decision_sequence = std::max(m.decision_sequence, d.sequence);
      if (d.result == kvnd::trace::outcome::pending && (m.pending_from == 0 || d.sequence < m.pending_from)) {
        m.pending_from = d.sequence;
      }
    }
  }

  // --- the configuration view ---

  void read_areas(std::uint32_t skip, std::uint32_t most) {
    const command c[] = {protocol::list_areas_command(skip, most)};
    send(c, [this, skip, most, self = shared_from_this()](std::optional<reply> r) {
      if (!r) {
        if (request_.only_config) result_.answered = false;
        return note("configuration", "no answer");
      }
      const protocol::result* one = find_result(*r, protocol::list_service_areas);
      // Not with_result(), which would turn the overflow error into a note before it could be
      // answered with a smaller read.
      try {
        if (one == nullptr) throw std::runtime_error("no result");
        const auto page = protocol::read_area_page(protocol::after_status(*one));
        view_.areas.insert(view_.areas.end(), page.records.begin(), page.records.end());
        const auto read = skip + static_cast<std::uint32_t>(page.records.size());
        if (read < page.total && !page.records.empty()) return read_areas(read, areas_per_read);
        for (const auto& a : view_.areas) read_bounds(a.id);
        // Without areas there is no bounds reply that could mark the view complete.
        if (view_.areas.empty()) config_complete_ = true;
      } catch (const protocol::unit_error& failure) {
        // The failed page added nothing to the view, so the same skip is used again. After the
        // single area the reads go back to full pages; an area that overflows alone is noted and
        // the view stays incomplete.
        if (most > 1 && std::string(failure.what()) == "overflow") return read_areas(skip, 1);
        note("configuration", failure.what());
      } catch (const std::exception& failure) {
        note("configuration", failure.what());
      }
    });
  }

  void read_bounds(std::uint32_t area) {
    ++bounds_waiting_;
    const command c[] = {protocol::list_bounds_command(area)};
    send(c, [this, area, self = shared_from_this()](std::optional<reply> r) {
      if (!r) return note("configuration", "no answer");
      // Only a success lowers the count. If one of three areas fails, it stops at 1 and the view
      // is never marked complete. Bounds are stored by area, so the replies may come in any order.
      if (with_result(*r, protocol::list_service_bounds, "configuration",
                      [&](io::packet::input_stream in) { view_.bounds[area] = protocol::read_bound_names(in); }) &&
          --bounds_waiting_ == 0) {
        config_complete_ = true;
      }
    });
  }

  protocol::command_client& client_;
  poll_request request_;
  std::function<void(poll_result)> done_;
  poll_result result_;
  int open_ = 0;
  std::optional<event_reader> events_;
  std::optional<track_reader> track_;
  std::vector<kvnd::trace::decision_record> decisions_;  // newest first
  config_view view_;
  int bounds_waiting_ = 0;
  bool config_complete_ = false;
};

}  // namespace

// The names here must match those in from_text(), or saved progress is lost.
std::string poll_memory::to_text() const {
  return json{{"events", position_json(events)},
              {"track", position_json(track)},
              {"boot", boot},
              {"decision", decision_sequence},
              {"pending", pending_from}}
      .dump();
}

poll_memory poll_memory::from_text(const std::string& text) {
  poll_memory m;
  if (text.empty()) return m;
  // With exceptions turned off, unreadable text gives a discarded value, and the unit is treated
  // as never polled.
  const json j = json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return m;
  try {
    if (j.contains("events")) m.events = position_from(j["events"]);
    if (j.contains("track")) m.track = position_from(j["track"]);
    m.boot = j.value("boot", std::int64_t{0});
    m.decision_sequence = j.value("decision", 0u);
    m.pending_from = j.value("pending", 0u);
  } catch (const json::exception&) {
    return {};  // as never polled: the logs are read again from the start
  }
  return m;
}

// Returns at once; done is called later, from the client's handling of the last reply or timeout.
void start_poll(protocol::command_client& client, poll_request request, std::function<void(poll_result)> done) {
  std::make_shared<poll>(client, std::move(request), std::move(done))->begin();
}

// Blocks until the read is over, on a client of its own. The callback writes to a local by
// reference, which holds because the client is run until idle before the return. The result is
// empty when the unit did not answer or part of the view could not be read.
std::optional<std::string> read_config_digest(net::ipv4 unit, protocol::retry_policy policy) {
  protocol::command_client client;
  poll_request request;
  request.address = unit;
  request.policy = policy;
  request.only_config = true;
  std::optional<std::string> digest;
  start_poll(client, request, [&](poll_result r) { digest = r.config_view; });
  client.run_until_idle();
  return digest;
}

}  // namespace fleet::collector
