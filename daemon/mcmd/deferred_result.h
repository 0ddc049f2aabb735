#pragma once
// A command result that its handler gives later, for a command whose answer
// waits for a device (the modem): the handler takes a deferred_result from
// its response (response::defer) and returns, writing nothing more; the reply
// of the whole datagram is sent once every deferred result in it has been
// given, with each result in its command's place. The datagram's other
// commands have run meanwhile. Main thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kvnd::multicommand {

// The reply of one datagram while some of its results are still to come.
class held_reply {
 public:
  using sender = std::function<void(std::span<const std::uint8_t>)>;

  // A result to come at offset at of the reply (just after its 2-byte result
  // length); the number of the hole.
  std::size_t add_hole(std::size_t at);
  // The reply as the datagram's commands built it, and what sends it: it
  // goes once every hole is filled (at once if none is left). Without a
  // sender (a datagram answered with no reply) nothing is sent.
  void hold(std::vector<std::uint8_t> reply, sender send);
  void fill(std::size_t hole, std::span<const std::uint8_t> result);
  // A result that will never come: the reply is not sent.
  void abandon();

 private:
  void send_when_complete();

  struct hole {
    std::size_t at;
    std::optional<std::vector<std::uint8_t>> result;
  };
  std::vector<hole> holes_;
  std::optional<std::vector<std::uint8_t>> reply_;
  sender send_;
  bool abandoned_ = false;
};

class deferred_result {
 public:
  deferred_result() = default;
  deferred_result(std::shared_ptr<held_reply> reply, std::size_t hole) : reply_(std::move(reply)), hole_(hole) {}
  deferred_result(deferred_result&& other) noexcept = default;
  deferred_result& operator=(deferred_result&& other) noexcept;
  deferred_result(const deferred_result&) = delete;
  deferred_result& operator=(const deferred_result&) = delete;
  // A result never given: the datagram goes unanswered.
  ~deferred_result();

  // What the handler would have written.
  void complete(std::span<const std::uint8_t> result);
  // The error result 0x81 with the failure's text, as for a failing handler.
  void fail(const std::string& text);

 private:
  std::shared_ptr<held_reply> reply_;
  std::size_t hole_ = 0;
};

}  // namespace kvnd::multicommand
