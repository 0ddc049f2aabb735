#include "logs/log_manager.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "logs/ring_reader.h"
#include "params/parameter_set.h"

namespace kvnd {

namespace {
// The unit's path buffer holds 255 bytes and a terminator.
constexpr std::size_t max_path = 255;

// The value up to its first white space.
std::string first_word(const std::string& value) {
  const auto end = std::find_if(value.begin(), value.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
  return std::string(value.begin(), end);
}
}  // namespace

log_manager::log_manager()
    : previous_sink_(set_event_sink(this)),
      handlers_(*this, {{clear_code, &log_manager::on_clear},
                        {read_code, &log_manager::on_read},
                        {read_code_wide, &log_manager::on_read}}) {}

log_manager::~log_manager() { set_event_sink(previous_sink_); }

void log_manager::on_load(const config_arg& arg) {
  const std::string path = first_word(arg.params.get_text("LOG-FILE-PATH"));
  if (path.size() > max_path) {
    throw std::runtime_error("LOG-FILE-PATH is longer than " + std::to_string(max_path) + " bytes");
  }
  path_ = path;
}

void log_manager::on_start() { ring_.open(path_); }

void log_manager::on_stop() { ring_.close(); }

void log_manager::write(severity level, category kind, std::string_view text) {
  ring_.append(event::make(level, kind, text));
}

void log_manager::on_clear(multicommand::request&, multicommand::response& rs) {
  ring_.close();
  if (::unlink(path_.c_str()) < 0 && errno != ENOENT) posix::throw_errno();
  ring_.open(path_);
  ring_.reset();
  write(severity::informational, category::system, "Clear Event Log command invoked.");
  rs.out.write<std::uint8_t>(0);
}

void log_manager::on_read(multicommand::request& rq, multicommand::response& rs) {
  const auto start = rq.payload.read<std::int32_t>();
  const auto count = rq.payload.read<std::int32_t>();
  const auto page = read_page(ring_, start, count);
  rs.out.write<std::uint8_t>(0);
  rs.out.write<std::uint32_t>(static_cast<std::uint32_t>(page.size()));
  if (count < 0) rs.out.write<std::uint32_t>(ring_.record_count());
  for (const event& e : page) e.write_wire(rs.out);
}

bool log_manager::eventlog_item(item_transfer& transfer) {
  if (!transfer.reading) return false;
  transfer.file = download();
  return true;
}

io::binary::file_stream log_manager::download() const {
  char name[] = "/tmp/event-log-response-XXXXXX";
  io::binary::file_stream file(posix::check(::mkostemp(name, O_CLOEXEC)));
  ::unlink(name);
  std::uint8_t buffer[4 + 4 + 1 + 1 + 4 + event::text_size];
  const auto write_count = [&](std::uint32_t count) {
    io::packet::output_stream out(buffer, sizeof buffer);
    out.write<std::uint32_t>(count);
    file.write(buffer, out.written());
  };
  const std::uint32_t count = ring_.record_count();
  write_count(count);
  std::uint32_t written = 0;
  for (; written < count; ++written) {
    const auto record = ring_.read_at(written);
    if (!record) break;  // cleared meanwhile: the count is mended below
    io::packet::output_stream out(buffer, sizeof buffer);
    record->write_wire(out);
    file.write(buffer, out.written());
  }
  file.seek(0);
  if (written != count) {
    write_count(written);
    file.seek(0);
  }
  return file;
}

}  // namespace kvnd
