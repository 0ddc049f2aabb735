#include "editor/transfer/log_download.h"

#include <cstring>
#include <exception>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>

#include "common/io/input_stream.h"
#include "common/mcmd/catalogue.h"
#include "common/mcmd/reply_status.h"
#include "editor/transfer/log_csv.h"
#include "editor/transfer/transfer_file.h"
#include "editor/transfer/unit_commands.h"
#include "ferrycast2/ferrycast2.h"

namespace editor {

namespace {

namespace code = kvnd::multicommand::code;

// What tells the two logs apart.
struct log_kind {
  // The name under which the file transfer requests the log; the two codes below serve the command
  // route.
  const char* unit_name;
  std::uint8_t read_code;
  std::uint8_t clear_code;
  prompt clear_prompt;
  const char* clear_question;
  std::string (*header)();
  // Reads one record and returns its line.
  std::string (*line)(io::packet::input_stream& in);
};

const log_kind events{"eventlog",
                      code::read_events,
                      code::clear_event_log,
                      prompt::clear_event_log,
                      "Do you want to delete all entries in the TARV System Event Log ?",
                      event_csv_header,
                      [](io::packet::input_stream& in) { return event_csv_line(read_event_record(in)); }};
const log_kind tracking{"trackinglog",
                        code::read_tracking_records,
                        code::clear_tracking_log,
                        prompt::clear_tracking_log,
                        "Do you want to delete all entries in the TARV Tracking Log ?",
                        tracking_csv_header,
                        [](io::packet::input_stream& in) { return tracking_csv_line(read_tracking_record(in)); }};

constexpr std::uint32_t batch = 20;

class csv_file {
 public:
  // Opening empties an existing file at once, and binary mode keeps line ends as a single '\n' on
  // every platform.
  csv_file(const std::string& path, const log_kind& kind) : out_(path, std::ios::binary | std::ios::trunc) {
    if (!out_) throw local_file_error("unable to open file");
    write(kind.header());
  }
  void write(const std::string& line) {
    out_ << line << '\n';
    if (!out_) throw local_file_error("failed to write to file!");
  }
  // Output is buffered, so a full disk may show only at this point; the stream's destructor would
  // drop that error silently.
  void close() {
    out_.close();
    if (!out_) throw local_file_error("failed to write to file!");
  }

 private:
  std::ofstream out_;
};

// The log file as it arrives.
class memory_output final : public ferrycast2::output {
 public:
  // Has to come before the first write, because write accepts only ranges inside the size set
  // here.
  void reserve(std::uint32_t size) override { data_.assign(size, 0); }
  void write(std::uint32_t offset, const void* buffer, std::uint32_t length) override {
    if (std::size_t{offset} + length > data_.size()) throw std::runtime_error("unexpected");
    std::memcpy(data_.data() + offset, buffer, length);
  }
  const std::vector<std::uint8_t>& data() const { return data_; }

 private:
  std::vector<std::uint8_t> data_;
};

// Shows the transfer in bytes and passes the operator's cancel on.
class log_transfer_progress final : public ferrycast2::progress {
 public:
  log_transfer_progress(log_download_view& view, ferrycast2::cancel_event& cancel) : view_(view), cancel_(cancel) {}
  void on_start(std::uint32_t size, std::uint32_t) override {
    size_ = size;
    report(0);
  }
  void on_progress(std::uint32_t packets) override { report(packets); }

 private:
  void report(std::uint32_t packets) {
    // The library counts packets, the view wants bytes. The last packet may be partly filled,
    // hence the cap: for 2500 bytes, 3 packets make 3072 and are shown as 2500. The 64-bit product
    // cannot overflow.
    view_.bytes_received(std::min<std::uint64_t>(std::uint64_t{packets} * 1024, size_), size_);
    // Cancelling is noticed only when the library reports progress; the signalled event then stops
    // the transfer.
    if (view_.cancelled()) cancel_.signal();
  }

  log_download_view& view_;
  ferrycast2::cancel_event& cancel_;
  std::uint32_t size_ = 0;
};

// Called with each record's bytes in turn, oldest first.
using record_reader = std::function<void(io::packet::input_stream& in)>;

log_outcome by_file_transfer(const log_kind& kind, const communication_settings& settings, const record_reader& each,
                             log_download_view& view, ferrycast2::cancel_event* given) {
  std::optional<ferrycast2::cancel_event> own;
  ferrycast2::cancel_event& cancel = given != nullptr ? *given : own.emplace();
  memory_output file;
  log_transfer_progress progress(view, cancel);
  try {
    ferrycast2::get(settings.unit().value(), settings.rate, kind.unit_name, file, progress, cancel);
  } catch (const ferrycast2::error& failure) {
    if (failure.get_code() == ferrycast2::error::protocol && cancel.signalled()) return log_outcome::cancelled;
    std::throw_with_nested(std::runtime_error(failure.text() != nullptr ? failure.text() : "ferrycast error occured"));
  }
  view.items_downloaded(read_log_file(file.data(), each));
  return log_outcome::completed;
}

log_outcome by_commands(const log_kind& kind, const communication_settings& settings, const record_reader& each,
                        log_download_view& view) {
  const net::ipv4 unit = settings.unit();
  for (std::uint32_t total = 0;;) {
    auto request = command_request(unit, false, kind.read_code);
    request.payload().write<std::uint32_t>(total);
    request.payload().write<std::uint32_t>(batch);
    request.send();
    auto& result = request.result();
    if (kvnd::multicommand::is_failure(result.read<std::uint8_t>())) throw std::runtime_error("read_log_entry failed");
    const auto count = result.read<std::uint32_t>();
    for (std::uint32_t i = 0; i < count; ++i) each(result);
    total += count;
    view.items_downloaded(total);
    if (view.cancelled()) return log_outcome::cancelled;
    if (count != batch) return log_outcome::completed;
  }
}

log_outcome read_log(const log_kind& kind, const communication_settings& settings, const record_reader& each,
                     log_download_view& view, ferrycast2::cancel_event* cancel) {
  return settings.wide_area() ? by_file_transfer(kind, settings, each, view, cancel)
                              : by_commands(kind, settings, each, view);
}

log_outcome download_log(const log_kind& kind, const communication_settings& settings, const std::string& path,
                         log_download_view& view, ferrycast2::cancel_event* cancel) {
  settings.unit();
  csv_file csv(path, kind);
  const log_outcome outcome = read_log(
      kind, settings, [&](io::packet::input_stream& in) { csv.write(kind.line(in)); }, view, cancel);
  csv.close();
  return outcome;
}

template <class Record>
std::optional<std::vector<Record>> fetch_log(const log_kind& kind, Record (*read)(io::packet::input_stream&),
                                             const communication_settings& settings, log_download_view& view,
                                             ferrycast2::cancel_event* cancel) {
  settings.unit();
  std::vector<Record> records;
  const log_outcome outcome = read_log(
      kind, settings, [&](io::packet::input_stream& in) { records.push_back(read(in)); }, view, cancel);
  if (outcome == log_outcome::cancelled) return std::nullopt;
  return records;
}

bool clear_log(const log_kind& kind, const communication_settings& settings, questions& ask) {
  const net::ipv4 unit = settings.unit();
  const answer sure = ask.ask(
      {kind.clear_prompt, kind.clear_question, "Clear Event Log", message_icon::warning, message_buttons::yes_no});
  if (sure != answer::yes) return false;
  auto request = command_request(unit, false, kind.clear_code);
  request.send();
  return true;
}

}  // namespace

log_outcome download_event_log(const communication_settings& settings, const std::string& csv_path,
                               log_download_view& view, ferrycast2::cancel_event* cancel) {
  return download_log(events, settings, csv_path, view, cancel);
}

log_outcome download_tracking_log(const communication_settings& settings, const std::string& csv_path,
                                  log_download_view& view, ferrycast2::cancel_event* cancel) {
  return download_log(tracking, settings, csv_path, view, cancel);
}

std::optional<std::vector<event_record>> fetch_event_log(const communication_settings& settings,
                                                         log_download_view& view, ferrycast2::cancel_event* cancel) {
  return fetch_log(events, &read_event_record, settings, view, cancel);
}

std::optional<std::vector<tracking_record>> fetch_tracking_log(const communication_settings& settings,
                                                               log_download_view& view,
                                                               ferrycast2::cancel_event* cancel) {
  return fetch_log(tracking, &read_tracking_record, settings, view, cancel);
}

bool clear_event_log(const communication_settings& settings, questions& ask) {
  return clear_log(events, settings, ask);
}

bool clear_tracking_log(const communication_settings& settings, questions& ask) {
  return clear_log(tracking, settings, ask);
}

}  // namespace editor
