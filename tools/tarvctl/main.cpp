// tarvctl: talks to a unit's daemon over the command protocol.
//
//   tarvctl [--host ADDRESS] [--json] events [--follow]
//   tarvctl [--host ADDRESS] send CODE [BYTE...]     (hexadecimal)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "event_view.h"
#include "mcmd/transaction.h"

namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t read_events = 0xE5;
// Events per request: 12 of at most 90 bytes fit one reply datagram.
constexpr std::int32_t page = 12;

struct options {
  net::ipv4 host = net::ipv4::loopback();
  bool json = false;
  std::vector<std::string> words;
};

[[noreturn]] void usage() {
  std::fputs(
      "usage: tarvctl [--host ADDRESS] [--json] events [--follow]\n"
      "       tarvctl [--host ADDRESS] send CODE [BYTE...]\n",
      stderr);
  std::exit(2);
}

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
    } else {
      o.words.push_back(word);
    }
  }
  if (o.words.empty()) usage();
  return o;
}

std::vector<tarvctl::event> read_page(const options& o, std::int32_t start, std::int32_t count) {
  kvnd::multicommand::transaction t(o.host, 1, 2000ms, read_events);
  t.payload().write<std::int32_t>(start);
  t.payload().write<std::int32_t>(count);
  t.send();
  if (!t.has_result()) throw std::runtime_error("empty reply");
  return tarvctl::parse_events(t.result(), count < 0);
}

void show(const options& o, const tarvctl::event& e) {
  std::cout << (o.json ? tarvctl::format_json(e) : tarvctl::format(e)) << std::endl;
}

// Everything from the oldest on; returns the newest shown.
std::optional<tarvctl::event> show_all(const options& o) {
  std::optional<tarvctl::event> last;
  for (std::int32_t start = 0;; start += page) {
    const auto events = read_page(o, start, page);
    for (const auto& e : events) show(o, e);
    if (!events.empty()) last = events.back();
    if (static_cast<std::int32_t>(events.size()) < page) return last;
  }
}

// The events newer than last, oldest first: walks back from the newest
// until it meets last (or the start of the log, after a clear).
std::vector<tarvctl::event> newer_than(const options& o, const std::optional<tarvctl::event>& last) {
  std::vector<tarvctl::event> fresh;
  for (std::int32_t start = -1;; start -= page) {
    const auto events = read_page(o, start, -page);
    for (const auto& e : events) {
      if (last && e == *last) return {fresh.rbegin(), fresh.rend()};
      fresh.push_back(e);
    }
    if (static_cast<std::int32_t>(events.size()) < page) return {fresh.rbegin(), fresh.rend()};
  }
}

int events(const options& o) {
  const bool follow = o.words.size() > 1 && o.words[1] == "--follow";
  if (!follow) {
    show_all(o);
    return 0;
  }
  std::optional<tarvctl::event> last;
  bool connected = false;
  for (;; std::this_thread::sleep_for(1s)) {
    try {
      if (!connected) {
        last = show_all(o);
        connected = true;
        continue;
      }
      for (const auto& e : newer_than(o, last)) {
        show(o, e);
        last = e;
      }
    } catch (const kvnd::multicommand::timeout&) {
      // The daemon is starting or restarting: keep asking.
    }
  }
}

int send(const options& o) {
  if (o.words.size() < 2) usage();
  const unsigned long code = std::strtoul(o.words[1].c_str(), nullptr, 16);
  if (code > 0xFF) throw std::runtime_error("codes above FF need a newer frame version than tarvctl speaks");
  kvnd::multicommand::transaction t(o.host, 1, 2000ms, static_cast<std::uint8_t>(code));
  for (std::size_t i = 2; i < o.words.size(); ++i) {
    t.payload().write<std::uint8_t>(static_cast<std::uint8_t>(std::strtoul(o.words[i].c_str(), nullptr, 16)));
  }
  t.send();
  if (t.has_result()) {
    for (const std::uint8_t byte : t.result().rest()) std::printf("%02X ", byte);
  }
  std::printf("\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const options o = parse(argc, argv);
  try {
    if (o.words[0] == "events") return events(o);
    if (o.words[0] == "send") return send(o);
    usage();
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "tarvctl: %s\n", failure.what());
    return 1;
  }
}
