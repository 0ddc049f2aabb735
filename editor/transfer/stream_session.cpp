/*
 * Runs file transfers over one TCP connection to the unit. Each transfer starts with a request of
 * an operation byte and an item name, and the unit's status bytes then steer what follows. The
 * socket is non-blocking, and the sending and receiving helpers go through wait_for before each
 * system call, so a silent unit ends in session_timeout. Calls must not overlap, as requests,
 * answers and data share the one stream, and finish comes last. After an exception the position in
 * the stream is unknown, so the session should not be used further.
 */
#include "editor/transfer/stream_session.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <vector>

#include "common/io/input_stream.h"
#include "common/io/output_stream.h"
#include "common/mcmd/ports.h"
#include "common/posix/error.h"

namespace editor {

namespace {

enum operation : std::uint8_t { op_download = 0, op_upload = 1, op_finish = 2 };
// A refusal is followed by a text, which the caller has to read; in a download, ready is followed
// by the size and the data.
enum status : std::uint8_t { status_refused = 0, status_done = 1, status_ready = 2 };

constexpr std::uint8_t type_of_service = 0xC0;

[[noreturn]] void unexpected_status() { throw std::runtime_error("unexpected status response for transfer request"); }
[[noreturn]] void unexpected_size() { throw std::runtime_error("unexpected read size"); }

bool would_block(int code) { return code == EAGAIN || code == EWOULDBLOCK || code == EINPROGRESS; }

}  // namespace

stream_session::stream_session(net::ipv4 unit, bool mark_type_of_service, progress_view& progress)
    : mark_(mark_type_of_service), progress_(progress) {
  socket_.open();
  // Set before connecting, so that the packets that open the connection are marked too.
  if (mark_) socket_.set_type_of_service(type_of_service);
  // Makes connect return at once with EINPROGRESS, which lets wait_for bound the wait.
  socket_.set_non_blocking(true);
  const sockaddr_in address = net::endpoint{unit, kvnd::multicommand::stream_service_port}.to_sockaddr();
  if (::connect(socket_.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (errno != EINPROGRESS) posix::throw_errno();
    wait_for(POLLOUT, connect_wait, "timeout while waiting to connect!");
    int failure = 0;
    socklen_t length = sizeof failure;
    // A socket also turns writable when the connection attempt has failed; SO_ERROR tells the two
    // apart.
    posix::check(::getsockopt(socket_.fd(), SOL_SOCKET, SO_ERROR, &failure, &length));
    if (failure != 0) throw posix::error(failure);
  }
}

// The unit answers twice: ready before the data is sent, and done once it has it. A refusal is
// possible at both points, for instance after all the data has gone out.
void stream_session::upload(upload_file& file) {
  request(op_upload, file.unit_name());
  const std::uint8_t ready = read_status();
  if (ready == status_refused) throw unit_refusal(read_text());
  if (ready != status_ready) unexpected_status();
  send_data(file);
  const std::uint8_t stored = read_status();
  if (stored == status_refused) throw unit_refusal(read_text());
  if (stored != status_done) unexpected_status();
}

void stream_session::download(download_file& file) {
  request(op_download, file.unit_name());
  // Expects ready with the data, then done. Done before any data, or a second ready, is an error,
  // while a refusal is accepted in either round.
  for (bool received = false;;) {
    const std::uint8_t answer = read_status();
    if (answer == status_refused) {
      throw unit_refusal("download of '" + file.unit_name() + "' failed: " + read_text());
    }
    if (answer == status_done && received) return;
    if (answer != status_ready || received) unexpected_status();
    const std::uint32_t size = read_u32();
    file.begin(size, progress_);
    receive_data(file, size);
    received = true;
  }
}

// No answer is read for this byte.
void stream_session::finish() {
  const std::uint8_t finish = op_finish;
  send_all({&finish, 1});
  socket_.close();
}

void stream_session::request(std::uint8_t operation, const std::string& name) {
  // Room for the operation byte, four bytes more and the name: a name of 2 characters makes a
  // frame of 7 bytes.
  std::vector<std::uint8_t> frame(1 + 4 + name.size());
  io::packet::output_stream out(frame);
  out.write<std::uint8_t>(operation);
  out.write_text(name);
  send_all(frame);
}

std::uint8_t stream_session::read_status() {
  std::uint8_t status = 0;
  read_exact({&status, 1});
  return status;
}

std::uint32_t stream_session::read_u32() {
  std::uint8_t field[4];
  read_exact(field);
  return io::packet::input_stream(field, sizeof field).read<std::uint32_t>();
}

std::string stream_session::read_text() {
  std::string text(read_u32(), '\0');
  read_exact({reinterpret_cast<std::uint8_t*>(text.data()), text.size()});
  return text;
}

void stream_session::send_data(upload_file& file) {
  if (mark_) socket_.set_type_of_service(type_of_service);
  const std::uint32_t size = file.size();
  // The data must start at the file's first byte, even if it has been read before.
  file.rewind();
  std::uint8_t length[4];
  io::packet::output_stream(length, sizeof length).write<std::uint32_t>(size);
  send_all(length);
  // A file of 300000 bytes goes in reads of at most 262144, the second asking for 37856. For an
  // empty file the buffer is empty, the loop is skipped and only the length is sent.
  std::vector<std::uint8_t> buffer(std::min<std::size_t>(chunk, size));
  for (std::uint32_t sent = 0; sent < size;) {
    const std::size_t wanted = std::min<std::size_t>(buffer.size(), size - sent);
    const std::size_t got = file.read({buffer.data(), wanted});
    // The unit has been told the size, so a file that ends early cannot be completed and one that
    // gives too much would spill into the next message.
    if (got == 0 || got > size - sent) unexpected_size();
    send_all({buffer.data(), got});
    sent += static_cast<std::uint32_t>(got);
    progress_.set_position(sent);
  }
}

void stream_session::receive_data(download_file& file, std::uint32_t size) {
  std::vector<std::uint8_t> buffer(std::min<std::size_t>(chunk, size));
  for (std::uint32_t received = 0; received < size;) {
    // Never asks for more than the rest of the file, because the unit's next status byte follows
    // directly in the stream.
    const std::size_t wanted = std::min<std::size_t>(buffer.size(), size - received);
    const std::size_t got = receive_some({buffer.data(), wanted});
    // Handed on as it arrives, often in pieces smaller than the buffer. An empty file causes no
    // call here, just the earlier begin.
    file.receive({buffer.data(), got});
    received += static_cast<std::uint32_t>(got);
    progress_.set_position(received);
  }
}

void stream_session::send_all(std::span<const std::uint8_t> data) {
  while (!data.empty()) {
    // The time limit starts anew for each send, so it bounds a standstill and not the whole
    // transfer.
    wait_for(POLLOUT, send_wait, "timeout while waiting to send data!");
    // MSG_NOSIGNAL turns a connection closed by the unit into an error code; otherwise SIGPIPE
    // could end the process.
    const ssize_t sent = ::send(socket_.fd(), data.data(), data.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (would_block(errno) || errno == EINTR) continue;
      posix::throw_errno();
    }
    data = data.subspan(static_cast<std::size_t>(sent));
  }
}

// Loops because one receive may bring only part. An empty span returns at once, which read_text
// needs for a text of length 0.
void stream_session::read_exact(std::span<std::uint8_t> into) {
  while (!into.empty()) into = into.subspan(receive_some(into));
}

std::size_t stream_session::receive_some(std::span<std::uint8_t> into) {
  for (;;) {
    wait_for(POLLIN, receive_wait, "timeout while waiting to receive data!");
    const ssize_t got = ::recv(socket_.fd(), into.data(), into.size(), 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && !would_block(errno)) posix::throw_errno();
    // Readable, yet nothing or the end of the connection.
    if (got <= 0) unexpected_size();
    return static_cast<std::size_t>(got);
  }
}

void stream_session::wait_for(short events, std::chrono::milliseconds wait, const char* timeout_text) {
  pollfd watched{socket_.fd(), events, 0};
  for (;;) {
    // A positive result can also mean an error or hang-up on the socket; the system call that
    // follows the wait then reports it.
    const int ready = ::poll(&watched, 1, static_cast<int>(wait.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) posix::throw_errno();
    if (ready == 0) throw session_timeout(timeout_text);
    return;
  }
}

// The first failure ends the session by its exception: files already uploaded stay done, later
// ones are not tried, and no finish byte is sent.
void upload_in_session(net::ipv4 unit, bool mark_type_of_service, upload_list& files, progress_view& progress) {
  stream_session session(unit, mark_type_of_service, progress);
  for (auto& file : files) {
    progress.set_label(file->display_name());
    progress.set_range(file->size());
    progress.set_position(0);
    session.upload(*file);
  }
  session.finish();
}

void download_in_session(net::ipv4 unit, bool mark_type_of_service, download_list& files, progress_view& progress) {
  stream_session session(unit, mark_type_of_service, progress);
  // No range is set here, since a file's size is known only from the unit's answer; download
  // passes it to begin along with the progress view.
  for (auto& file : files) session.download(*file);
  session.finish();
}

}  // namespace editor
