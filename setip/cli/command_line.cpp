/*
 * Runs the tool without its window. The function run turns the arguments into options with parse,
 * then hands scan or set a lan_tool whose callback pushes each reply into a reply_queue. Both
 * commands go through query_until, which sends queries and passes queued replies to a callback
 * that decides whether the wait is over. Wrong arguments travel as usage_error and end in status
 * 2, while other runtime errors from the work itself end in status 1.
 */
#include "setip/cli/command_line.h"

#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <iostream>
#include <mutex>
#include <optional>
#include <vector>

#include "common/version/program_version.h"
#include "setip/core/lan_tool.h"
#include "setip/core/text.h"
#include "setip/core/unit_list.h"

namespace setip::cli {

namespace {

using std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto default_scan_wait = 2s;
constexpr auto default_set_wait = 60s;
constexpr auto query_interval = 1s;

// The whole text must be a number, so "5s" is refused because from_chars stops before its end. The
// range test is negated so that NaN, which fails every comparison, is refused too.
std::chrono::milliseconds parse_wait(std::string_view text) {
  double seconds = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (ec != std::errc() || end != text.data() + text.size() || !(seconds > 0 && seconds <= 3600)) {
    throw usage_error("--wait wants a number of seconds from 0 to 3600, not \"" + std::string(text) + "\"");
  }
  // Adding 0.5 before the cast rounds to the nearest millisecond instead of cutting off: 0.0016 s
  // is 1.6 ms, becomes 2.1 and is stored as 2.
  return std::chrono::milliseconds(static_cast<long long>(seconds * 1000 + 0.5));
}

net::ipv4 parse_address(std::string_view name, std::string_view text, bool empty_is_zero) {
  if (text.empty() && empty_is_zero) return net::ipv4::any();
  const auto address = net::ipv4::parse(text);
  if (!address || (!empty_is_zero && address->is_any())) {
    throw usage_error(std::string(name) + " must be an IPv4 address such as 10.0.0.5, not \"" + std::string(text) +
                      "\"");
  }
  return *address;
}

void take_set_arguments(options& o, const std::vector<std::string_view>& positional) {
  // An empty MASK or GATEWAY still counts as an argument, so the four positions never shift.
  if (positional.size() != 4) throw usage_error("--set wants MAC ADDRESS MASK GATEWAY");
  const auto target = parse_hardware(positional[0]);
  if (!target) {
    throw usage_error("MAC must be six hexadecimal pairs joined by \":\", such as 02:00:5E:10:00:02, not \"" +
                      std::string(positional[0]) + "\"");
  }
  o.target = *target;
  o.settings.address = parse_address("ADDRESS", positional[1], false);
  o.settings.mask = parse_address("MASK", positional[2], true);
  o.settings.gateway = parse_address("GATEWAY", positional[3], true);
}

// Replies handed over by the receiver's thread.
class reply_queue {
 public:
  void push(const unit_reply& reply) {
    {
      const std::lock_guard lock(mutex_);
      replies_.push_back(reply);
    }
    // Notifying after the lock is released lets the woken thread take the mutex at once.
    arrived_.notify_one();
  }

  // The next reply, waiting for one until the deadline.
  std::optional<unit_reply> pop(steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    // The predicate is tested before any waiting, so a reply already queued is returned even if
    // the deadline has passed, and a spurious wake-up goes back to waiting.
    if (!arrived_.wait_until(lock, deadline, [&] { return !replies_.empty(); })) return std::nullopt;
    unit_reply reply = std::move(replies_.front());
    replies_.pop_front();
    return reply;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<unit_reply> replies_;
};

// Queries once a second until `done` accepts a reply or the wait ends;
// whether it did.
template <class Done>
bool query_until(lan_tool& tool, reply_queue& replies, std::chrono::milliseconds wait, Done&& done) {
  const auto end = steady_clock::now() + wait;
  // Starting at the present time makes the first pass send a query at once.
  auto next_query = steady_clock::now();
  for (;;) {
    const auto now = steady_clock::now();
    if (now >= end) return false;
    if (now >= next_query) {
      if (tool.scan() == 0) throw std::runtime_error("the query could not be sent on any adapter");
      // The interval counts from this pass, so a late pass delays the next query instead of
      // causing a burst. With a wait of 2 s, queries go out at about 0 s and 1 s, and the loop
      // ends at 2 s.
      next_query = now + query_interval;
    }
    // Waiting only until the nearer of the two times keeps queries on schedule and the total wait
    // bounded. A reply that done refuses just starts another pass, which sends nothing before
    // next_query.
    if (const auto reply = replies.pop(std::min(next_query, end)); reply && done(*reply)) return true;
  }
}

std::string json_text(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (byte < 0x20 || byte >= 0x7F) {
      // Bytes beyond ASCII are shown as the Latin-1 characters they would be,
      // so that the output is valid JSON whatever a unit sends.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      quoted += escaped;
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

void print_units(const unit_list& units, bool json) {
  if (!json) {
    for (const unit_reply& u : units.entries()) {
      std::cout << hardware_text(u.hardware) << '\t' << u.address.to_string() << '\t' << printable(u.version) << '\n';
    }
    return;
  }
  std::cout << '[';
  // The separator is empty before the first unit and a comma afterwards, so no comma trails and an
  // empty list prints as [].
  const char* separator = "";
  for (const unit_reply& u : units.entries()) {
    std::cout << separator << "{\"mac\": " << json_text(hardware_text(u.hardware))
              << ", \"ip\": " << json_text(u.address.to_string()) << ", \"version\": " << json_text(u.version) << '}';
    separator = ", ";
  }
  std::cout << "]\n";
}

std::string seconds_text(std::chrono::milliseconds wait) {
  char text[32];
  // The %g format drops needless zeros: 2000 ms reads "2 s" and 2500 ms reads "2.5 s".
  std::snprintf(text, sizeof text, "%g s", static_cast<double>(wait.count()) / 1000);
  return text;
}

int scan(lan_tool& tool, reply_queue& replies, const options& o) {
  unit_list units;
  // The callback refuses every reply on purpose: the number of units is unknown, so the scan uses
  // its full wait and its result is read from the list, not from the return value.
  query_until(tool, replies, o.wait, [&](const unit_reply& reply) {
    units.update(reply);
    return false;
  });
  // Printing comes before the check for an empty list, so a script using --json gets a valid array
  // even when the status is 1.
  print_units(units, o.json);
  if (units.entries().empty()) {
    std::cerr << "TarvSetIp: no unit answered within " << seconds_text(o.wait) << "\n";
    return 1;
  }
  return 0;
}

int set(lan_tool& tool, reply_queue& replies, const options& o) {
  // Sent twice, as the window does, against the loss of one datagram.
  if (tool.set_address(o.target, o.settings) + tool.set_address(o.target, o.settings) == 0) {
    throw std::runtime_error("the set-address message could not be sent on any adapter");
  }
  const std::string unit = hardware_text(o.target);
  std::optional<net::ipv4> seen;
  // Replies from other units are skipped. One from the target at its old address is kept in seen
  // and the wait goes on; only the requested address ends it. A timeout can thus tell a unit that
  // stayed where it was from one that was silent.
  const bool answered = query_until(tool, replies, o.wait, [&](const unit_reply& reply) {
    if (reply.hardware != o.target) return false;
    seen = reply.address;
    return reply.address == o.settings.address;
  });
  if (answered) {
    std::cout << unit << " answers at " << o.settings.address.to_string() << "\n";
    return 0;
  }
  std::cerr << "TarvSetIp: " << unit;
  if (seen) {
    std::cerr << " still answers at " << seen->to_string() << ", not at " << o.settings.address.to_string();
  } else {
    std::cerr << " did not answer";
  }
  std::cerr << " within " << seconds_text(o.wait) << "\n";
  return 1;
}

}  // namespace

bool wanted(std::span<const std::string_view> args) {
  if (args.empty()) return false;
  const std::string_view first = args.front();
  return first == "--scan" || first == "--set" || first == "--help" || first == "-h" || first == "--version";
}

options parse(std::span<const std::string_view> args) {
  options o;
  if (args.empty()) throw usage_error("no command");
  const std::string_view first = args.front();
  // The default of options::what is already help, so o is returned unchanged. Here and for
  // --version, further arguments are not looked at.
  if (first == "--help" || first == "-h") return o;
  if (first == "--version") {
    o.what = command::version;
    return o;
  }
  if (first != "--scan" && first != "--set") throw usage_error("unknown command \"" + std::string(first) + "\"");
  o.what = first == "--scan" ? command::scan : command::set;
  // The default depends on the command and is set before the loop, so that --wait can replace it;
  // if given twice, the last one counts.
  o.wait = o.what == command::scan ? default_scan_wait : default_set_wait;

  std::vector<std::string_view> positional;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--wait") {
      // The increment consumes the next argument as the value whatever it looks like, so "--wait
      // --json" fails as a bad number.
      if (++i == args.size()) throw usage_error("--wait wants a number of seconds");
      o.wait = parse_wait(args[i]);
    } else if (arg == "--json" && o.what == command::scan) {
      // With --set this branch does not match, and --json is reported below as an unknown option.
      o.json = true;
    } else if (arg == "--debug") {
      o.debug = true;
    } else if (arg.starts_with("--")) {
      throw usage_error("unknown option \"" + std::string(arg) + "\"");
    } else {
      // Only a leading "--" marks an option, so an empty string lands here and can stand for MASK
      // or GATEWAY.
      positional.push_back(arg);
    }
  }
  if (o.what == command::set) {
    take_set_arguments(o, positional);
  } else if (!positional.empty()) {
    throw usage_error("--scan takes no \"" + std::string(positional.front()) + "\"");
  }
  return o;
}

std::string usage() {
  return "Usage: TarvSetIp                     the window\n"
         "       TarvSetIp --scan [--wait S] [--json] [--debug]\n"
         "       TarvSetIp --set MAC ADDRESS MASK GATEWAY [--wait S] [--debug]\n"
         "\n"
         "--scan   lists the units that answer within S seconds (2): MAC, IP and version\n"
         "         a line, or a JSON array with --json\n"
         "--set    gives the unit with hardware address MAC (such as 02:00:5E:10:00:02)\n"
         "         the address, mask and gateway, and waits up to S seconds (60) until\n"
         "         it reports its new address; an empty MASK or GATEWAY (\"\") is 0.0.0.0\n"
         "--debug  also writes the adapters and every reply to standard error\n"
         "--help prints this text, --version the program's version.\n"
         "Exit status: 0 done, 1 failed, 2 wrong arguments.\n";
}

int run(std::span<const std::string_view> args) {
  options o;
  // Parsing has its own try block because usage_error is itself a runtime_error: the handler
  // further down would report it with status 1 and without the usage text.
  try {
    o = parse(args);
  } catch (const usage_error& wrong) {
    std::cerr << "TarvSetIp: " << wrong.what() << "\n" << usage();
    return 2;
  }
  if (o.what == command::help) {
    std::cout << usage();
    return 0;
  }
  if (o.what == command::version) {
    std::cout << "TarvSetIp " << tarv::program_version << "\n";
    return 0;
  }
  try {
    // The queue must be declared before the tool, whose callback holds a reference to it:
    // destruction runs in reverse, so the tool goes first.
    reply_queue replies;
    const debug_output debug = o.debug ? debug_output(write_to_standard_error) : [](const std::string&) {};
    lan_tool tool([&replies](const unit_reply& reply) { replies.push(reply); }, debug);
    if (!tool.listen_failure().empty()) throw std::runtime_error(tool.listen_failure());
    return o.what == command::scan ? scan(tool, replies, o) : set(tool, replies, o);
  } catch (const std::runtime_error& failure) {
    std::cerr << "TarvSetIp: " << failure.what() << "\n";
    return 1;
  }
}

}  // namespace setip::cli
