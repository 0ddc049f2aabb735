#include "daemon/upload/stream_connection.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <future>
#include <memory>
#include <stdexcept>
#include <utility>

#include "common/io/output_stream.h"
#include "common/posix/error.h"
#include "daemon/core/event.h"
#include "daemon/core/work_queue.h"
#include "daemon/mcmd/source_gate.h"
#include "daemon/upload/package.h"
#include "daemon/upload/socket_lzma_decoder_stream.h"
#include "daemon/upload/upload_limits.h"
#include "daemon/upload/upload_manager.h"

namespace kvnd {

namespace {

enum operation : std::uint8_t { op_download = 0, op_upload = 1, op_finish = 2 };
enum status : std::uint8_t { status_failed = 0, status_done = 1, status_ready = 2 };

// No name longer than this fits the unit's path buffers.
constexpr std::size_t max_name = 255;

// Items belong to the main thread: the download's file is opened there and
// handed back. A main queue that does not get to it in time fails the
// download; the item then still runs and closes the file.
io::binary::file_stream open_on_main_queue(const std::string& name, std::chrono::milliseconds timeout) {
  auto opened = std::make_shared<std::promise<io::binary::file_stream>>();
  std::future<io::binary::file_stream> result = opened->get_future();
  main_queue().post(make_one_use([opened, name] {
    try {
      upload_manager* uploads = upload_manager::instance();
      if (uploads == nullptr) throw std::runtime_error("invalid name");
      opened->set_value(uploads->open_for_reading(name));
    } catch (const std::exception&) {
      opened->set_exception(std::current_exception());
    }
  }));
  if (result.wait_for(timeout) != std::future_status::ready) throw std::runtime_error("connection timed out");
  return result.get();
}

// Failures of the unit's own storage, as opposed to those of the
// connection.
bool is_storage_failure(int code) {
  return code == ENOSPC || code == EDQUOT || code == EFBIG || code == EIO || code == EROFS;
}

}  // namespace

stream_connection::stream_connection(net::tcp_socket socket, std::chrono::milliseconds timeout, net::ipv4 client)
    : socket_(std::move(socket)), timeout_(timeout), stream_(socket_, timeout), client_(client) {}

void stream_connection::serve() noexcept {
  try {
    while (next_operation()) {
    }
  } catch (const std::exception& failure) {
    report(failure.what());
  }
}

bool stream_connection::next_operation() {
  std::uint8_t operation = 0;
  stream_.read(&operation, 1);
  switch (operation) {
    case op_download:
      download();
      return true;
    case op_upload:
      upload();
      return true;
    case op_finish:
      if (!received_.empty()) {
        upload_manager::apply({client_, upload_outcome::stream_service}, names_, std::exchange(received_, {}));
      }
      return false;
    default:
      throw std::runtime_error("unexpected operation");
  }
}

void stream_connection::download() {
  const std::string name = read_name(stream_, max_name);
  admit(multicommand::command_class::read);
  io::binary::file_stream file = open_on_main_queue(name, timeout_);
  const off_t size = file.size();
  if (size > UINT32_MAX) throw std::runtime_error("file too large");
  send_status(status_ready);
  std::uint8_t buffer[piece];
  io::packet::output_stream length(buffer, sizeof buffer);
  length.write<std::uint32_t>(static_cast<std::uint32_t>(size));
  stream_.write(buffer, length.written());
  for (off_t left = size; left > 0;) {
    const std::size_t count = left < static_cast<off_t>(piece) ? static_cast<std::size_t>(left) : piece;
    file.read(buffer, count);
    stream_.write(buffer, count);
    left -= static_cast<off_t>(count);
  }
  send_status(status_done);
}

void stream_connection::upload() {
  const std::string name = read_name(stream_, max_name);
  admit(multicommand::command_class::set);
  send_status(status_ready);
  try {
    if (name == "pack") {
      unpack(stream_, received_);
    } else if (name == "lzma") {
      unpack_lzma(item_size(), stream_, received_);
    } else {
      received_.push_back(receive_file(stream_, name, item_size(), piece));
    }
  } catch (const upload_refusal& failure) {
    // What came cannot be taken: said as the file transfer's path says it.
    log_event(severity::major, category::config, "Upload of \"" + name + "\" not applied: " + failure.what());
    throw;
  } catch (const posix::error& failure) {
    // The unit could not keep what came (a full disk, say): the client
    // hears the reason, and the event log keeps it for the operator.
    if (is_storage_failure(failure.code())) {
      log_event(severity::major, category::config, "Upload of \"" + name + "\" not applied: " + failure.what());
    }
    throw;
  }
  if (names_.size() < max_name) names_ += (names_.empty() ? "" : ",") + name;
  send_status(status_done);
}

std::uint32_t stream_connection::item_size() {
  const std::uint32_t size = read_u32(stream_);
  if (size > largest_item) throw upload_refusal("Invalid file size!");
  return size;
}

// Downloads are reads, uploads settings (an application package among them
// is a system command too, which its application asks).
void stream_connection::admit(multicommand::command_class kind) {
  if (!multicommand::gate().admits(kind, client_)) throw std::runtime_error(multicommand::refusal_text(client_));
}

void stream_connection::send_status(std::uint8_t status) { stream_.write(&status, 1); }

void stream_connection::report(const char* text) noexcept {
  try {
    std::uint8_t buffer[piece];
    io::packet::output_stream out(buffer, sizeof buffer);
    out.write<std::uint8_t>(status_failed);
    out.write_text(std::string_view(text).substr(0, sizeof buffer - 5));
    stream_.write(buffer, out.written());
  } catch (const std::exception&) {
    // The connection is gone: nobody is left to tell.
  }
}

}  // namespace kvnd
