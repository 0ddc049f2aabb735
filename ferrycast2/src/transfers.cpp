// The library's two transfers on the version-2 engine: its link is the
// channel (the cancel event, the datagram transform, pacing on a wait that
// the cancel event ends), its values the library's (waits of 5 seconds, the
// rate in kbit/s, a refusal read by its status), the caller's input, output
// and progress seen through the engine's interfaces.

#include "common/ferrycast/v2/engine.h"
#include "ferrycast2/src/channel.h"
#include "ferrycast2/src/engine.h"

namespace ferrycast2::detail {

namespace {

namespace engine = kvnd::ferrycast::v2::engine;

class source final : public engine::source {
 public:
  explicit source(input& from) : from_(from) {}
  void read(std::uint32_t offset, void* buffer, std::uint32_t length) override { from_.read(offset, buffer, length); }

 private:
  input& from_;
};

class target final : public engine::target {
 public:
  explicit target(output& into) : into_(into) {}
  void reserve(std::uint32_t size) override { into_.reserve(size); }
  void write(std::uint32_t offset, const void* buffer, std::uint32_t length) override {
    into_.write(offset, buffer, length);
  }

 private:
  output& into_;
};

class watcher final : public engine::observer {
 public:
  explicit watcher(progress& observer) : observer_(observer) {}
  void on_start(std::uint32_t size, std::uint32_t packets) override { observer_.on_start(size, packets); }
  void on_progress(std::uint32_t packets) override { observer_.on_progress(packets); }

 private:
  progress& observer_;
};

// A refusal is read by its status, with the peer's text, whatever the
// length of the result.
engine::parameters library_values(const transfer_request& request) {
  return {channel::attempts, 3, request.rate, true};
}

}  // namespace

void run_put(const transfer_request& request, input& from) {
  const kvnd::ferrycast::packet_geometry geometry = engine::client_geometry(from.size());
  channel link(request.peer, request.rate, request.cancel, request.crypto);
  source file(from);
  watcher observer(request.observer);
  engine::put(link, library_values(request), request.name, geometry, file, observer);
}

void run_get(const transfer_request& request, output& into) {
  channel link(request.peer, request.rate, request.cancel, request.crypto);
  target file(into);
  watcher observer(request.observer);
  engine::get(link, library_values(request), request.name, file, observer);
}

}  // namespace ferrycast2::detail
