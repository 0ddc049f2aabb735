#include "daemon/upload/stream_service.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <memory>

#include "common/io/output_stream.h"
#include "common/mcmd/ports.h"
#include "common/net/accept_rest.h"
#include "common/net/would_block.h"
#include "common/posix/error.h"
#include "common/posix/free_descriptors.h"
#include "daemon/upload/stream_connection.h"

namespace kvnd {

namespace {

constexpr int backlog = 128;
constexpr std::uint8_t type_of_service = 0xC0;
// The listening thread looks at its running flag at least this often.
constexpr int readiness_wait_ms = 1000;

// Answers a connection with the service's refusal and closes it, without
// waiting for the client: what the client sent already is read first, so
// that the close does not reset the connection before the answer is read.
void refuse(net::tcp_socket& client, std::string_view reason) {
  std::uint8_t answer[64];
  io::packet::output_stream out(answer, sizeof answer);
  out.write<std::uint8_t>(0);
  out.write_text(reason);
  ::send(client.fd(), answer, out.written(), MSG_DONTWAIT | MSG_NOSIGNAL);
  ::shutdown(client.fd(), SHUT_WR);
  std::uint8_t sent[1024];
  while (::recv(client.fd(), sent, sizeof sent, MSG_DONTWAIT) > 0) {
  }
}

}  // namespace

stream_service::~stream_service() {
  if (listener_.is_open()) stop();
}

void stream_service::start(std::chrono::milliseconds timeout) {
  if (listener_.is_open()) throw net::socket::already_open();
  listener_.open();
  try {
    listener_.set_reuse_address(true);
    listener_.set_non_blocking(true);
    listener_.bind({net::ipv4::any(), multicommand::stream_service_port});
    listener_.listen(backlog);
    running_ = true;
    thread_ = std::thread([this, timeout] { listen_loop(timeout); });
  } catch (...) {
    running_ = false;
    listener_.close();
    throw;
  }
}

void stream_service::stop() {
  if (!listener_.is_open()) throw net::socket::not_open();
  running_ = false;
  ended_->note();  // ends a rest at once
  // Wakes the thread's wait at once instead of at its next look.
  ::shutdown(listener_.fd(), SHUT_RDWR);
  if (thread_.joinable()) thread_.join();
  listener_.close();
  std::unique_lock<std::mutex> lock(ended_->mutex);
  for (const int fd : ended_->serving) ::shutdown(fd, SHUT_RDWR);
  ended_->changed.wait_for(lock, stop_wait, [&] { return ended_->alive == 0; });
}

void stream_service::ended_connections::note() {
  {
    const std::lock_guard<std::mutex> lock(mutex);
    ++count;
  }
  changed.notify_all();
}

void stream_service::ended_connections::finished() {
  {
    const std::lock_guard<std::mutex> lock(mutex);
    ++count;
    --alive;
  }
  changed.notify_all();
}

void stream_service::listen_loop(std::chrono::milliseconds timeout) {
  pollfd entry{listener_.fd(), POLLIN, 0};
  while (running_) {
    if (::poll(&entry, 1, readiness_wait_ms) <= 0 || !running_) continue;
    std::uint64_t ended_before = 0;
    {
      const std::lock_guard<std::mutex> lock(ended_->mutex);
      ended_before = ended_->count;
    }
    try {
      accept_one(timeout);
    } catch (const posix::error& failure) {
      // The connection stays waiting: without a rest the next poll would
      // offer it again at once.
      if (net::accept_should_rest(failure.code())) rest(ended_before);
    } catch (const std::exception&) {
      // A connection that could not be taken on is dropped; the service
      // goes on with the next one.
    }
  }
}

void stream_service::rest(std::uint64_t ended_before) {
  std::unique_lock<std::mutex> lock(ended_->mutex);
  ended_->changed.wait_for(lock, net::accept_rest_period, [&] { return ended_->count != ended_before || !running_; });
}

bool stream_service::room_for_one() {
  {
    const std::lock_guard<std::mutex> lock(ended_->mutex);
    if (ended_->alive >= max_connections) return false;
  }
  return posix::free_descriptors() > descriptor_reserve;
}

void stream_service::accept_one(std::chrono::milliseconds timeout) {
  net::tcp_socket client;
  net::endpoint peer;
  try {
    client = listener_.accept(&peer);
  } catch (const posix::error& failure) {
    // Gone again before it was taken (or taken by nobody): not a failure.
    if (net::would_block(failure.code()) || failure.code() == ECONNABORTED) return;
    throw;
  }
  client.set_type_of_service(type_of_service);
  if (!room_for_one()) {
    refuse(client, "too many connections");
    return;
  }
  const int fd = client.fd();
  auto connection = std::make_unique<stream_connection>(std::move(client), timeout, peer.address);
  {
    const std::lock_guard<std::mutex> lock(ended_->mutex);
    ended_->serving.insert(fd);
    ++ended_->alive;
  }
  try {
    std::thread([connection = std::move(connection), ended = ended_, fd]() mutable {
      connection->serve();
      {
        // Out of the set before the descriptor closes and its number is
        // free again.
        const std::lock_guard<std::mutex> lock(ended->mutex);
        ended->serving.erase(fd);
      }
      connection.reset();  // its socket and files are gone: a descriptor is free
      ended->finished();
    }).detach();
  } catch (...) {
    const std::lock_guard<std::mutex> lock(ended_->mutex);
    ended_->serving.erase(fd);
    --ended_->alive;
    throw;
  }
}

}  // namespace kvnd
