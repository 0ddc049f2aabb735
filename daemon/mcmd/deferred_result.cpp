#include "daemon/mcmd/deferred_result.h"

#include <algorithm>

#include "daemon/mcmd/frame.h"

namespace kvnd::multicommand {

std::size_t held_reply::add_hole(std::size_t at) {
  holes_.push_back({at, std::nullopt});
  return holes_.size() - 1;
}

void held_reply::hold(std::vector<std::uint8_t> reply, sender send) {
  reply_ = std::move(reply);
  send_ = std::move(send);
  send_when_complete();
}

void held_reply::fill(std::size_t hole, std::span<const std::uint8_t> result) {
  holes_.at(hole).result.emplace(result.begin(), result.end());
  send_when_complete();
}

void held_reply::abandon() {
  abandoned_ = true;
  send_ = nullptr;
}

void held_reply::send_when_complete() {
  if (abandoned_ || !reply_ || !send_) return;
  if (std::any_of(holes_.begin(), holes_.end(), [](const hole& h) { return !h.result; })) return;
  // The holes in the order of the reply: each result goes in at its place,
  // behind those before it, and its length is written before it. A result
  // is cut to the room the datagram has left, as a failure's text is.
  std::vector<hole> ordered = holes_;
  std::sort(ordered.begin(), ordered.end(), [](const hole& a, const hole& b) { return a.at < b.at; });
  std::vector<std::uint8_t> reply = std::move(*reply_);
  std::size_t shift = 0;
  for (const hole& h : ordered) {
    const std::size_t room = datagram_size > reply.size() ? datagram_size - reply.size() : 0;
    const std::size_t length = std::min(h.result->size(), room);
    const std::size_t at = h.at + shift;
    reply.insert(reply.begin() + static_cast<std::ptrdiff_t>(at), h.result->begin(),
                 h.result->begin() + static_cast<std::ptrdiff_t>(length));
    const std::size_t written = (std::size_t{reply[at - 2]} << 8 | reply[at - 1]) + length;
    reply[at - 2] = static_cast<std::uint8_t>(written >> 8);
    reply[at - 1] = static_cast<std::uint8_t>(written);
    shift += length;
  }
  const sender send = std::move(send_);
  send_ = nullptr;
  send(reply);
}

deferred_result& deferred_result::operator=(deferred_result&& other) noexcept {
  if (this != &other) {
    if (reply_) reply_->abandon();
    reply_ = std::move(other.reply_);
    hole_ = other.hole_;
  }
  return *this;
}

deferred_result::~deferred_result() {
  if (reply_) reply_->abandon();
}

void deferred_result::complete(std::span<const std::uint8_t> result) {
  if (!reply_) return;
  const std::shared_ptr<held_reply> reply = std::move(reply_);
  reply->fill(hole_, result);
}

void deferred_result::fail(const std::string& text) {
  std::vector<std::uint8_t> result{failed_status};
  result.insert(result.end(), text.begin(), text.end());
  complete(result);
}

}  // namespace kvnd::multicommand
