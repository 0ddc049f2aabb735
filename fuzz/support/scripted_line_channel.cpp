/*
 * Plays the peer of a line device from one function-local state: reads use up queued replies from
 * the front, and writes are appended to a log. The channel still drives its owner, through
 * on_connect and on_disconnect around each lock and unlock when not persistent, and otherwise
 * through open_session and the destructor. The state outlives the channels, so reset() has to come
 * before each new run.
 */
#include "fuzz/support/scripted_line_channel.h"

#include <cstddef>
#include <deque>

#include "daemon/acu/channels/socket_channel.h"
#include "daemon/acu/errors.h"

namespace fuzz::line_script {

namespace {

struct script {
  std::deque<std::string> replies;
  std::vector<std::string> written;
};

script& current() {
  static script s;
  return s;
}

}  // namespace

void reset(std::vector<std::string> replies) {
  current().replies.assign(replies.begin(), replies.end());
  current().written.clear();
}

const std::vector<std::string>& written() { return current().written; }

}  // namespace fuzz::line_script

namespace kvnd::acu {

using fuzz::line_script::current;

line_device::socket_channel::socket_channel(line_device& owner, const peer_config& config, bool persistent)
    : socket_port(config.peer, config.timeout_ms), owner_(owner), persistent_(persistent) {}

line_device::socket_channel::~socket_channel() {
  if (persistent_) {
    // An exception leaving a destructor would end the program, so a failing on_disconnect is
    // swallowed.
    try {
      owner_.on_disconnect();
    } catch (...) {
    }
  }
}

void line_device::socket_channel::open_session() {
  received_.clear();
  owner_.on_connect(*this);
}

void line_device::socket_channel::lock() {
  if (!persistent_) open_session();
}

void line_device::socket_channel::unlock() {
  if (!persistent_) owner_.on_disconnect();
}

void line_device::socket_channel::write(std::string_view text) { current().written.emplace_back(text); }

std::string line_device::socket_channel::read_until(std::size_t size, char terminator) {
  auto& replies = current().replies;
  if (replies.empty()) throw timeout();
  std::string reply = std::move(replies.front());
  // Taken off before the terminator is looked for, so a reply that times out is used up too.
  replies.pop_front();
  const std::size_t end = reply.find(terminator);
  if (end == std::string::npos) throw timeout();
  reply.resize(end + 1);
  // With size 4 and '\n', "abcd\n" comes back as "abc" and the rest is lost; size 0 sets no limit.
  if (size > 0 && reply.size() > size - 1) reply.resize(size - 1);
  return reply;
}

}  // namespace kvnd::acu
