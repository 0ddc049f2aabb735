#include "daemon/logs/tracking_log_manager.h"

#include <cerrno>

#include "common/mcmd/catalogue.h"
#include "common/posix/error.h"
#include "daemon/core/event.h"
#include "daemon/logs/ring_files.h"
#include "daemon/logs/ring_reader.h"

namespace kvnd {

tracking_log_manager::tracking_log_manager()
    : handlers_(*this, {{multicommand::code::clear_tracking_log, &tracking_log_manager::on_clear},
                        {multicommand::code::read_tracking_records, &tracking_log_manager::on_read}}) {}

void tracking_log_manager::on_load(const config_arg& arg) { path_ = ring_path(arg.params, "TRACKING-FILE-PATH"); }

// Called for its exception alone, so a path that is too long fails the check while path_ stays as
// it was.
void tracking_log_manager::on_check(const config_arg& arg) const { ring_path(arg.params, "TRACKING-FILE-PATH"); }

void tracking_log_manager::on_start() { report_opened("Tracking log", ring_.open(path_)); }

void tracking_log_manager::on_stop() { ring_.close(); }

void tracking_log_manager::append(const tracking_entry& entry) {
  if (!ring_.is_open()) throw posix::error(EBADF);
  try {
    ring_.append(entry);
  } catch (const posix::error& failure) {
    // Counts every loss but reports the first: if three appends in a row fail, the first logs the
    // Major event, and the next success reports 3 and resets the count.
    if (lost_++ == 0) {
      log_event(severity::major, category::system, std::string("Tracking log not written: ") + failure.what());
    }
    return;
  }
  if (lost_ == 0) return;
  log_event(severity::warning, category::system,
            "Tracking log written again, " + std::to_string(lost_) + " records lost");
  lost_ = 0;
}

io::binary::file_stream tracking_log_manager::download() const {
  return download_ring(ring_, "/tmp/tracking-log-response-XXXXXX");
}

bool tracking_log_manager::trackinglog_item(item_transfer& transfer) {
  if (!transfer.reading) return false;
  transfer.file = download();
  return true;
}

void tracking_log_manager::on_clear(multicommand::request&, multicommand::response& rs) {
  clear_ring(ring_, path_);
  log_event(severity::informational, category::system, "Clear Tracking Log command invoked.");
  rs.out.write<std::uint8_t>(0);
}

void tracking_log_manager::on_read(multicommand::request& rq, multicommand::response& rs) {
  // Two separate statements fix the order in which start and count leave the payload.
  const auto start = rq.payload.read<std::int32_t>();
  const auto count = rq.payload.read<std::int32_t>();
  write_page(ring_, start, count, rs.out);
}

}  // namespace kvnd
