/*
 * Receives events as the installed event sink and moves them through a queue in memory into a ring
 * file. write queues each event first and, while the ring is open, drains the queue oldest first,
 * so events from before on_start or from a failed write go in ahead of newer ones. mutex_ covers
 * the queue and the failure state along with those writes.
 */
#include "daemon/logs/log_manager.h"

#include <cstdio>

#include "common/mcmd/catalogue.h"
#include "common/param/parameter_set.h"
#include "common/posix/error.h"
#include "daemon/logs/ring_files.h"
#include "daemon/logs/ring_reader.h"

namespace kvnd {

log_manager::log_manager()
    : previous_sink_(set_event_sink(this)),
      handlers_(*this, {{multicommand::code::clear_event_log, &log_manager::on_clear},
                        {multicommand::code::read_events, &log_manager::on_read},
                        {multicommand::code::read_events_wide, &log_manager::on_read}}) {}

log_manager::~log_manager() { set_event_sink(previous_sink_); }

void log_manager::on_load(const config_arg& arg) { path_ = ring_path(arg.params, "LOG-FILE-PATH"); }

void log_manager::on_check(const config_arg& arg) const { ring_path(arg.params, "LOG-FILE-PATH"); }

void log_manager::on_start() {
  ring::opened found;
  {
    std::lock_guard lock(mutex_);
    found = ring_.open(path_);
    try_write_kept();
  }
  report_opened("Event log", found);
}

void log_manager::on_stop() {
  std::lock_guard lock(mutex_);
  ring_.close();
}

void log_manager::write(severity level, category kind, std::string_view text) {
  const event record = event::make(level, kind, text);
  std::lock_guard lock(mutex_);
  keep(record);
  if (ring_.is_open()) try_write_kept();
}

void log_manager::keep(const event& record) {
  // At the limit the oldest waiting event makes room for the new one. The drop is counted only
  // while a write failure is outstanding.
  if (kept_.size() == kept_limit) {
    kept_.pop_front();
    if (!failure_.empty()) ++lost_;
  }
  kept_.push_back(record);
}

void log_manager::try_write_kept() {
  try {
    write_kept();
  } catch (const posix::error& failure) {
    // The file takes nothing now (a full disk): the events wait in memory,
    // in order, for the next write that works. Said once on standard error,
    // where the system's journal has it.
    if (failure_.empty()) std::fprintf(stderr, "tarvd: event log not written: %s\n", failure.what());
    failure_ = failure.what();
  }
}

void log_manager::write_kept() {
  while (!kept_.empty()) {
    // The event leaves the queue only after append has returned; if append throws, it stays at the
    // front for the next attempt.
    ring_.append(kept_.front());
    kept_.pop_front();
  }
  if (failure_.empty()) return;
  // Everything kept is written again: the log says what happened.
  ring_.append(
      event::make(severity::major, category::system,
                  "Event log not written for a while (" + failure_ + "), " + std::to_string(lost_) + " events lost"));
  // Reached only when the notice itself was written. If that append throws, the failure text and
  // the count stay, and a later write tries the notice again.
  failure_.clear();
  lost_ = 0;
}

void log_manager::on_clear(multicommand::request&, multicommand::response& rs) {
  {
    std::lock_guard lock(mutex_);
    clear_ring(ring_, path_);
  }
  // Comes after the lock's scope because write locks mutex_ itself. Events still waiting in kept_
  // are not cleared and enter the emptied ring before this one.
  write(severity::informational, category::system, "Clear Event Log command invoked.");
  rs.out.write<std::uint8_t>(0);
}

void log_manager::on_read(multicommand::request& rq, multicommand::response& rs) {
  const auto start = rq.payload.read<std::int32_t>();
  const auto count = rq.payload.read<std::int32_t>();
  write_page(ring_, start, count, rs.out);
}

bool log_manager::eventlog_item(item_transfer& transfer) {
  // The log can only be downloaded; a transfer in the other direction is refused.
  if (!transfer.reading) return false;
  transfer.file = download();
  return true;
}

io::binary::file_stream log_manager::download() const { return download_ring(ring_, "/tmp/event-log-response-XXXXXX"); }

}  // namespace kvnd
