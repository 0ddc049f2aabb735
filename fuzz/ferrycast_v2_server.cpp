// The unit's file-transfer server: opens of puts and gets (commands 38 and
// 39, their arguments read by the real handlers), then the data channel's
// datagrams handed to the server as its receive loop hands them (data
// packets, Failures polls, FailuresRsp lists, Terminate). The storages check
// that no session reads or writes beyond the size it announced.
//
// Input: steps of one byte and one part each. Byte bits 0-1: 0 put open,
// 1 get open, else a data datagram; bit 2: the datagram comes from another
// endpoint than the client's.

#include <cstdint>
#include <exception>
#include <span>

#include "common/mcmd/catalogue.h"
#include "common/param/parameter_set.h"
#include "daemon/core/referenced.h"
#include "daemon/ferrycast/manager.h"
#include "daemon/ferrycast/storage.h"
#include "daemon/mcmd/registry.h"
#include "fuzz/support/input.h"
#include "fuzz/support/memory_net.h"
#include "fuzz/support/private_member.h"
#include "fuzz/support/quiet_events.h"

namespace {

using kvnd::ferrycast::manager;

struct handle_tag {
  using type = void (manager::*)(std::span<const std::uint8_t>, const net::endpoint&);
};

}  // namespace

template struct fuzz::expose<handle_tag, &manager::handle>;

namespace {

const net::endpoint client{net::ipv4(10, 1, 1, 9), 5000};
const net::endpoint stranger{net::ipv4(10, 1, 1, 66), 5000};

class checked_input final : public kvnd::referenced_impl<kvnd::ferrycast::istorage> {
 public:
  explicit checked_input(std::uint32_t size) : size_(size) {}
  void read(void* buffer, std::size_t length, std::uint32_t offset) override {
    if (offset > size_ || length > size_ - offset) __builtin_trap();
    auto* out = static_cast<std::uint8_t*>(buffer);
    for (std::size_t i = 0; i < length; ++i) out[i] = static_cast<std::uint8_t>(offset + i);
  }
  std::uint32_t size() override { return size_; }

 private:
  std::uint32_t size_;
};

class checked_output final : public kvnd::referenced_impl<kvnd::ferrycast::ostorage> {
 public:
  void reserve(std::uint32_t size) override {
    if (reserved_) __builtin_trap();
    reserved_ = true;
    size_ = size;
  }
  void write(const void*, std::size_t length, std::uint32_t offset) override {
    if (!reserved_ || offset > size_ || length > size_ - offset) __builtin_trap();
  }

 private:
  bool reserved_ = false;
  std::uint32_t size_ = 0;
};

class items final : public kvnd::ferrycast::v2::server::handler {
 public:
  kvnd::ref_ptr<kvnd::ferrycast::istorage> open_input(const std::string& name) override {
    if (name.empty()) return {};
    return kvnd::make_referenced<checked_input>(static_cast<std::uint32_t>(name.size()) * 997u);
  }
  kvnd::ref_ptr<kvnd::ferrycast::ostorage> open_output(const std::string& name) override {
    if (name.empty()) return {};
    return kvnd::make_referenced<checked_output>();
  }
  void complete(const std::string&, kvnd::ferrycast::ostorage&) override {}
};

struct server {
  fuzz::quiet_events quiet;
  items handler;
  manager transfers;
  kvnd::parameter_set params;

  server() {
    transfers.set_default_handler(&handler);
    transfers.load({params, true});
  }
};

void open(std::uint16_t code, fuzz::bytes_view argument) {
  std::uint8_t reply[1468];
  kvnd::multicommand::request rq{io::packet::input_stream(argument), code, client.address};
  kvnd::multicommand::response rs{io::packet::output_stream(reply, sizeof reply)};
  try {
    kvnd::multicommand::handlers().dispatch(rq, rs);
  } catch (const std::exception&) {
    // Refused: the client reads the failure's text.
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static server s;
  fuzz::memory_net::reset();
  s.transfers.start();
  fuzz::bytes_view input(data, size);
  while (!input.empty()) {
    const std::uint8_t step = fuzz::take_byte(input);
    const fuzz::bytes_view part = fuzz::take_part(input);
    switch (step & 3) {
      case 0:
        open(kvnd::multicommand::code::put, part);
        break;
      case 1:
        open(kvnd::multicommand::code::get, part);
        break;
      default:
        try {
          (s.transfers.*fuzz::private_member<handle_tag>)(part, (step & 4) != 0 ? stranger : client);
        } catch (const std::exception&) {
          // Data-channel failures drop the datagram.
        }
        break;
    }
  }
  s.transfers.stop();
  return 0;
}
