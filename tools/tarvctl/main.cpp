// tarvctl: talks to a unit's daemon over the command protocol, for people
// and scripts. See usage() for the commands.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/ahead/ahead_report.h"
#include "common/mcmd/catalogue.h"
#include "common/mcmd/rejections.h"
#include "common/mcmd/transaction.h"
#include "common/trace/decision_record.h"
#include "common/version/program_version.h"
#include "tools/tarvctl/client.h"
#include "tools/tarvctl/event_view.h"
#include "tools/tarvctl/views.h"

namespace {

using namespace std::chrono_literals;
using tarvctl::client;

namespace code = kvnd::multicommand::code;

// Per request: 12 events of at most 90 bytes, 8 tracking records of at most
// 160 bytes fit one reply datagram.
constexpr std::int32_t event_page = 12;
constexpr std::int32_t track_page = 8;

const char usage_text[] =
    "usage: tarvctl [--host ADDRESS] [--json] COMMAND\n"
    "commands:\n"
    "  status                    transmit state, service area, position, handoff mode\n"
    "  events [--count N]        the newest N events (default 20), newest first\n"
    "  events --follow           the newest events, then new ones as they are written\n"
    "  track [--count N]         the newest N tracking records (default 10), newest first\n"
    "  explain [N]               the newest N decisions of the handoff engine (default 10),\n"
    "                            newest first: the rule, the candidates, what the unit saw\n"
    "  ahead                     what the unit expects next on the vessel's course: handoff,\n"
    "                            bound transition, transmit mute and its end, loss of coverage\n"
    "  handoff AREA BOUND [--reprogram]\n"
    "                            manual handoff (turns automatic handoff off)\n"
    "  auto on|off               automatic handoff\n"
    "  save | revert             save the running configuration, or return to the saved one\n"
    "  send CODE [BYTE...]       one raw command (hexadecimal), prints the result bytes\n"
    "ADDRESS defaults to 127.0.0.1; --json prints one JSON object per line.\n"
    "--help prints this text, --version the program's version.\n";

// Ends the program with 2 and the text on stderr, whereas --help prints it to stdout and ends with
// 0.
[[noreturn]] void usage() {
  std::fputs(usage_text, stderr);
  std::exit(2);
}

// words keeps what parse does not take itself: the command first, then its arguments, including
// options such as --count.
struct options {
  net::ipv4 host = net::ipv4::loopback();
  bool json = false;
  std::vector<std::string> words;

  bool has(const std::string& word) const {
    for (const auto& w : words) {
      if (w == word) return true;
    }
    return false;
  }
  int count(int fallback) const {
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
      // atoi gives 0 for text that is no number, so --count 0 and --count abc both mean 1. A
      // --count with nothing after it is not seen, and the fallback holds.
      if (words[i] == "--count") return std::max(1, std::atoi(words[i + 1].c_str()));
    }
    return fallback;
  }
};

// The general options are taken anywhere on the line: for --json events --count 5, json is set and
// words holds events, --count and 5. A line without a command ends in usage, so main can rely on
// words[0].
options parse(int argc, char** argv) {
  options o;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--host" && i + 1 < argc) {
      const auto address = net::ipv4::parse(argv[++i]);
      if (!address) usage();
      o.host = *address;
    } else if (word == "--json") {
      o.json = true;
    } else if (word == "--help" || word == "-h") {
      std::fputs(usage_text, stdout);
      std::exit(0);
    } else if (word == "--version") {
      std::printf("tarvctl %s\n", tarv::program_version);
      std::exit(0);
    } else {
      o.words.push_back(word);
    }
  }
  if (o.words.empty()) usage();
  return o;
}

template <class Record>
void show(const options& o, const Record& r) {
  // std::endl flushes after each record, so a reader on a pipe sees followed events as they come.
  std::cout << (o.json ? tarvctl::format_json(r) : tarvctl::format(r)) << std::endl;
}

// Negative numbers go out in two's complement: -1 becomes FF FF FF FF. The event and tracking
// readers use a negative count to read backwards, from a start where -1 is the newest record.
std::vector<std::uint8_t> page_request(std::int32_t start, std::int32_t count) {
  std::vector<std::uint8_t> payload;
  tarvctl::put_u32(payload, static_cast<std::uint32_t>(start));
  tarvctl::put_u32(payload, static_cast<std::uint32_t>(count));
  return payload;
}

std::vector<tarvctl::event> events_page(const client& unit, std::int32_t start, std::int32_t count) {
  const auto result = unit.call(code::read_events, page_request(start, count));
  io::packet::input_stream in(result.data(), result.size());
  return tarvctl::parse_events(in, count < 0);
}

// The newest `wanted` events, newest first.
std::vector<tarvctl::event> newest_events(const client& unit, int wanted) {
  std::vector<tarvctl::event> newest;
  // For 20 events this asks for 12 from -1 and then 8 from -13; an empty page means the log has no
  // more.
  for (std::int32_t start = -1; static_cast<int>(newest.size()) < wanted; start -= event_page) {
    const auto events = events_page(unit, start, -std::min<std::int32_t>(event_page, wanted - newest.size()));
    newest.insert(newest.end(), events.begin(), events.end());
    if (events.empty()) break;
  }
  return newest;
}

// The events newer than last, oldest first: walks back from the newest
// until it meets last (or the start of the log, after a clear).
std::vector<tarvctl::event> newer_than(const client& unit, const std::optional<tarvctl::event>& last) {
  std::vector<tarvctl::event> fresh;
  for (std::int32_t start = -1;; start -= event_page) {
    const auto events = events_page(unit, start, -event_page);
    for (const auto& e : events) {
      // Pages come newest first: with C shown last, a page E D C B collects E and D and returns D,
      // E.
      if (last && e == *last) return {fresh.rbegin(), fresh.rend()};
      fresh.push_back(e);
    }
    // A page shorter than 12 has reached the start of the log, which also ends the walk when last
    // is empty or no longer there.
    if (static_cast<std::int32_t>(events.size()) < event_page) return {fresh.rbegin(), fresh.rend()};
  }
}

// Without --follow it prints one batch and returns. With it the loop has no exit of its own: a
// failure other than a time-out goes up to main.
int events(const options& o, const client& unit) {
  if (!o.has("--follow")) {
    for (const auto& e : newest_events(unit, o.count(20))) show(o, e);
    return 0;
  }
  std::optional<tarvctl::event> last;
  bool connected = false;
  // The pause sits in the loop's step, so the first request goes out at once, and a time-out is
  // also followed by a second's wait.
  for (;; std::this_thread::sleep_for(1s)) {
    try {
      std::vector<tarvctl::event> fresh;
      if (!connected) {
        const auto newest = newest_events(unit, o.count(20));
        fresh.assign(newest.rbegin(), newest.rend());
        // Set only once the first batch has arrived: after an earlier time-out newer_than would
        // have no last event and walk the whole log.
        connected = true;
      } else {
        fresh = newer_than(unit, last);
      }
      for (const auto& e : fresh) {
        show(o, e);
        last = e;
      }
    } catch (const kvnd::multicommand::timeout&) {
      // The daemon is starting or restarting: keep asking.
    }
  }
}

int track(const options& o, const client& unit) {
  const int wanted = o.count(10);
  int shown = 0;
  // Ten records take two requests: 8 from -1, then 2 from -9.
  for (std::int32_t start = -1; shown < wanted; start -= track_page) {
    const auto result =
        unit.call(code::read_tracking_records, page_request(start, -std::min(track_page, wanted - shown)));
    auto in = tarvctl::after_status(result);
    const auto records = tarvctl::parse_track(in, true);
    for (const auto& r : records) show(o, r);
    shown += static_cast<int>(records.size());
    if (records.empty()) break;
  }
  return 0;
}

// Starts count up from 0 here, the newest decision, and each request asks for all that is still
// wanted. The unit may return fewer, so the start moves by what came: with 10 wanted and 4
// returned, the next request is start 4, count 6.
int explain(const options& o, const client& unit) {
  int wanted = 10;
  if (o.words.size() > 1) {
    wanted = std::atoi(o.words[1].c_str());
    if (wanted < 1) usage();
  }
  int shown = 0;
  while (shown < wanted) {
    const auto result = unit.call(code::read_decision_records, page_request(shown, wanted - shown));
    auto in = tarvctl::after_status(result);
    in.read<std::uint32_t>();  // the records held
    const auto count = in.read<std::uint32_t>();
    for (std::uint32_t i = 0; i < count; ++i) {
      const kvnd::trace::decision_record record = kvnd::trace::read_decision(in);
      // The text form gets an extra line break, which leaves a blank line between decisions.
      std::cout << (o.json ? kvnd::trace::format_json(record) : kvnd::trace::format_text(record) + "\n") << std::endl;
    }
    // The unit has no more than was shown; without this the loop would keep asking.
    if (count == 0) break;
    shown += static_cast<int>(count);
  }
  return 0;
}

// The first two results are required, and a failure there ends the command. The three after them
// are extras, each in its own try, so that one the unit lacks leaves its part of s unset without
// hiding the others.
int status(const options& o, const client& unit) {
  const auto text = unit.call(code::status_text);
  const auto report = unit.call(code::status_report);
  tarvctl::status s = tarvctl::parse_status(tarvctl::after_status(text), tarvctl::after_status(report));
  try {
    const auto result = unit.call(code::read_geography_status);
    auto geography = tarvctl::after_status(result);
    s.geography = kvnd::geo::read_geography_status(geography);
  } catch (const std::runtime_error&) {
    // A unit without the command: the original status alone.
  }
  try {
    const auto result = unit.call(kvnd::multicommand::code::read_look_ahead);
    auto ahead = tarvctl::after_status(result);
    s.ahead = kvnd::ahead::read_report(ahead);
  } catch (const std::runtime_error&) {
    // A unit without the look-ahead.
  }
  try {
    const auto result = unit.call(code::read_command_rejections);
    auto rejected = tarvctl::after_status(result);
    s.rejections = kvnd::multicommand::read_rejections(rejected);
  } catch (const std::runtime_error&) {
    // A unit that does not count its refusals.
  }
  show(o, s);
  return 0;
}

// Uses a command that status treats as optional, but lets a failure through to main, since there
// is nothing else to show.
int ahead(const options& o, const client& unit) {
  const auto result = unit.call(kvnd::multicommand::code::read_look_ahead);
  auto in = tarvctl::after_status(result);
  const kvnd::ahead::report r = kvnd::ahead::read_report(in);
  std::cout << (o.json ? kvnd::ahead::format_json(r) : kvnd::ahead::format_text(r)) << std::endl;
  return 0;
}

// Area and bound are taken by position, in decimal, so --reprogram has to come after them.
int handoff(const options& o, const client& unit) {
  if (o.words.size() < 3) usage();
  std::vector<std::uint8_t> payload;
  tarvctl::put_u32(payload, static_cast<std::uint32_t>(std::strtoul(o.words[1].c_str(), nullptr, 10)));
  tarvctl::put_u32(payload, static_cast<std::uint32_t>(std::strtoul(o.words[2].c_str(), nullptr, 10)));
  tarvctl::put_bool(payload, o.has("--reprogram"));
  tarvctl::put_bool(payload, true);
  tarvctl::after_status(unit.call(code::manual_handoff, payload));
  return 0;
}

int automatic(const options& o, const client& unit) {
  if (o.words.size() < 2 || (o.words[1] != "on" && o.words[1] != "off")) usage();
  std::vector<std::uint8_t> payload;
  tarvctl::put_bool(payload, o.words[1] == "on");
  tarvctl::no_result(unit.call(code::set_automatic_handoff, payload));
  return 0;
}

int configure(const client& unit, std::uint32_t operation) {
  std::vector<std::uint8_t> payload;
  tarvctl::put_u32(payload, operation);
  tarvctl::no_result(unit.call(code::configuration, payload));
  return 0;
}

int send(const options& o, const client& unit) {
  if (o.words.size() < 2) usage();
  // Hexadecimal with or without 0x: 3A and 0x3A are the same code. The local code hides the
  // namespace alias of that name.
  const unsigned long code = std::strtoul(o.words[1].c_str(), nullptr, 16);
  if (code > 0xFFFF) throw std::runtime_error("command codes have at most 16 bits");
  std::vector<std::uint8_t> payload;
  for (std::size_t i = 2; i < o.words.size(); ++i) {
    payload.push_back(static_cast<std::uint8_t>(std::strtoul(o.words[i].c_str(), nullptr, 16)));
  }
  // Prints the result as it came, with a leading status byte if there is one, since a raw
  // command's layout is not known here.
  for (const std::uint8_t byte : unit.call(static_cast<std::uint16_t>(code), payload)) std::printf("%02X ", byte);
  std::printf("\n");
  return 0;
}

}  // namespace

// The exit code is 0 when the command succeeded, 1 when it threw and 2 from usage, which does not
// return, so nothing has to follow it in the try block.
int main(int argc, char** argv) {
  const options o = parse(argc, argv);
  const client unit(o.host);
  const std::string& command = o.words[0];
  try {
    if (command == "status") return status(o, unit);
    if (command == "events") return events(o, unit);
    if (command == "track") return track(o, unit);
    if (command == "explain") return explain(o, unit);
    if (command == "ahead") return ahead(o, unit);
    if (command == "handoff") return handoff(o, unit);
    if (command == "auto") return automatic(o, unit);
    if (command == "save") return configure(unit, 0);
    if (command == "revert") return configure(unit, 1);
    if (command == "send") return send(o, unit);
    usage();
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "tarvctl: %s\n", failure.what());
    return 1;
  }
}
