#pragma once
// The server's sessions: one open transfer each, from its put or get until
// it completes, is terminated, or goes quiet for too long. Main thread only.

#include <chrono>
#include <cstdint>
#include <span>
#include <string>

#include "common/ferrycast/packet_flags.h"
#include "common/ferrycast/packet_geometry.h"
#include "common/io/input_stream.h"
#include "common/net/address.h"
#include "daemon/core/referenced.h"
#include "daemon/core/timed_call.h"
#include "daemon/ferrycast/manager.h"
#include "daemon/ferrycast/storage.h"

namespace kvnd::ferrycast {

class manager::base {
 public:
  using clock = std::chrono::steady_clock;

  // What the open command told about the transfer. The client's address is
  // the sender of the command, its port the one the command names.
  struct opening {
    std::uint16_t id;
    net::endpoint client;
    std::uint16_t packet_size;
    std::string name;
    v2::server::handler& handler;
  };

  base(const base&) = delete;
  base& operator=(const base&) = delete;
  virtual ~base() = default;

  // Checks the transfer's numbers and sets it going; the failure's text is
  // what the client's open receives.
  virtual void start() = 0;
  // A datagram of the client: its message type and what follows the head.
  virtual void handle(std::uint16_t type, io::packet::input_stream& body) = 0;

  std::uint16_t id() const { return opened_.id; }
  const net::endpoint& client() const { return opened_.client; }
  std::uint32_t size() const { return geometry_.size(); }
  // Bytes of the file being received that the session still holds.
  virtual std::uint32_t receiving() const { return 0; }
  // When a datagram last went either way.
  clock::time_point active_at() const { return active_at_; }
  void touch(clock::time_point now) { active_at_ = now; }

 protected:
  base(manager& owner, opening opened) : owner_(owner), opened_(std::move(opened)) {}

  // Cuts a file of size bytes into packets, all of them not yet sent or
  // received. Fails with "Invalid packet size!" or "Invalid file size!"
  // (a file larger than manager::largest_item among them).
  void lay_out(std::uint32_t size);
  // The session ends: this object is gone when it returns.
  void end() { owner_.end(opened_.id); }
  void send(std::span<const std::uint8_t> datagram) { owner_.send(datagram, opened_.client); }

  manager& owner_;
  opening opened_;
  packet_geometry geometry_;
  packet_flags flags_;

 private:
  clock::time_point active_at_ = clock::now();
};

// The client puts a file: packets are written to the storage as they come;
// the client's polls are answered with the packets still missing, and the
// first answer that lists none completes the transfer (the storage goes to
// the handler).
class manager::receiver final : public manager::base {
 public:
  receiver(manager& owner, opening opened, std::uint32_t size, ref_ptr<ostorage> storage)
      : base(owner, std::move(opened)), size_(size), storage_(std::move(storage)) {}

  void start() override;
  void handle(std::uint16_t type, io::packet::input_stream& body) override;
  std::uint32_t receiving() const override { return storage_ ? size_ : 0; }

 private:
  void store(io::packet::input_stream& body);
  void answer_failures();

  std::uint32_t size_;
  ref_ptr<ostorage> storage_;  // none once complete
};

// The client gets a file: the lowest packet not yet sent goes out at every
// pacing interval; when all are out the client is polled for its missing
// ones, three times a second apart, before the transfer counts as failed.
class manager::xmitter final : public manager::base {
 public:
  // rate: kbit/s the client asked for.
  xmitter(manager& owner, opening opened, std::uint32_t rate, ref_ptr<istorage> storage)
      : base(owner, std::move(opened)), rate_(rate), storage_(std::move(storage)) {}

  void start() override;
  void handle(std::uint16_t type, io::packet::input_stream& body) override;

 private:
  // Sends what is due: data packets, or a poll when all are out.
  void tick();
  void transmit(std::uint32_t packet);
  void poll();
  void send_or_lose(std::span<const std::uint8_t> datagram);
  void resend(io::packet::input_stream& listed);

  std::uint32_t rate_;
  ref_ptr<istorage> storage_;
  clock::duration interval_{};
  clock::time_point next_send_;
  std::uint16_t polls_left_ = 3;
  timed_call<xmitter, &xmitter::tick> tick_{*this};
};

}  // namespace kvnd::ferrycast
