#pragma once
// A session with the unit's TCP stream service (port 49152): files uploaded
// to and downloaded from its items, one after the other, then finished.
// Every wait is bounded: 10 s to connect, 30 s for the socket to take more
// data, 10 s for more data to arrive.

#include <chrono>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

#include "common/net/address.h"
#include "common/net/socket.h"
#include "editor/transfer/transfer_file.h"
#include "editor/transfer/transfer_ui.h"

namespace editor {

// The unit answered an operation with its refusal; the text says why.
class unit_refusal : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Waits that ran out: "timeout while waiting to send data!" and the like.
class session_timeout : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class stream_session {
 public:
  // Data moves in chunks of at most this many bytes.
  static constexpr std::size_t chunk = 262144;
  static constexpr std::chrono::milliseconds connect_wait{10000};
  static constexpr std::chrono::milliseconds send_wait{30000};
  static constexpr std::chrono::milliseconds receive_wait{10000};

  // Connects; with marking on, the socket carries the type of service 0xC0.
  stream_session(net::ipv4 unit, bool mark_type_of_service, progress_view& progress);
  stream_session(const stream_session&) = delete;
  stream_session& operator=(const stream_session&) = delete;

  // Fails with the unit's text when it refuses the file.
  void upload(upload_file& file);
  // Fails with "download of '<name>' failed: <unit's text>" when the unit
  // refuses.
  void download(download_file& file);
  // Tells the unit the session is over (the byte 2) and closes.
  void finish();

 private:
  void request(std::uint8_t operation, const std::string& name);
  std::uint8_t read_status();
  std::string read_text();
  std::uint32_t read_u32();
  void send_data(upload_file& file);
  void receive_data(download_file& file, std::uint32_t size);

  void send_all(std::span<const std::uint8_t> data);
  // Exactly into.size() bytes; a closed connection fails "unexpected read size".
  void read_exact(std::span<std::uint8_t> into);
  // Some bytes, at most into.size(); fails when none come in time.
  std::size_t receive_some(std::span<std::uint8_t> into);
  void wait_for(short events, std::chrono::milliseconds wait, const char* timeout_text);

  net::tcp_socket socket_;
  bool mark_;
  progress_view& progress_;
};

// One session that uploads every file of the list, then finishes.
void upload_in_session(net::ipv4 unit, bool mark_type_of_service, upload_list& files, progress_view& progress);
// One session that downloads every file of the list, then finishes.
void download_in_session(net::ipv4 unit, bool mark_type_of_service, download_list& files, progress_view& progress);

}  // namespace editor
