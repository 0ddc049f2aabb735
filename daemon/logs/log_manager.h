#pragma once
// The event log: a ring of 4096 events in the file LOG-FILE-PATH, the sink of
// every log_event call (from any thread), and the commands that read and
// clear it.

#include <deque>
#include <mutex>
#include <string>

#include "common/io/file_stream.h"
#include "daemon/core/event.h"
#include "daemon/core/manager.h"
#include "daemon/logs/circular_file.h"
#include "daemon/logs/event_record.h"
#include "daemon/mcmd/handler_impl.h"
#include "daemon/upload/item_registration.h"

namespace kvnd {

class log_manager : public manager_impl<log_manager, parent_manager>, public event_sink {
 public:
  using ring = circular_file<event, 4096, 0xDADDEE00>;

  log_manager();
  ~log_manager() override;

  // Records an event. While the ring is closed (before the start, between a
  // stop and the next start) the event is kept in memory, stamped with its
  // time, and written to the ring in order when it opens: a manager that
  // records an event while it loads (a driver's negotiation, a file that
  // fails) must not fail because the log is not there yet. The same holds
  // while the file cannot be written (a full disk): the events wait, and
  // once they are written a Major event "Event log not written for a while
  // (<reason>), N events lost" follows them.
  void write(severity level, category kind, std::string_view text) override;

  // The whole log in its download form (record count, then every record
  // from the oldest, as on the wire) in an unlinked temporary file positioned
  // at its start: it vanishes when the descriptor is closed.
  io::binary::file_stream download() const;

  const ring& events() const { return ring_; }

 protected:
  void on_load(const config_arg& arg) override;
  void on_check(const config_arg& arg) const override;
  void on_start() override;
  void on_stop() override;

 private:
  void on_clear(multicommand::request& rq, multicommand::response& rs);
  void on_read(multicommand::request& rq, multicommand::response& rs);
  // "eventlog": downloaded as download() makes it; uploads are refused.
  bool eventlog_item(item_transfer& transfer);

  // Under mutex_: keeps an event for the ring, and appends the events kept
  // (then the note of a failure) to it, failing with the file's error or,
  // for try_write_kept, keeping the rest for later.
  void keep(const event& record);
  void write_kept();
  void try_write_kept();

  // At most as many events are kept as the ring holds; the oldest go first.
  static constexpr std::size_t kept_limit = 4095;

  std::string path_;
  ring ring_;
  // Orders "is the ring open" against opening, closing and clearing it, for
  // writers on any thread.
  std::mutex mutex_;
  std::deque<event> kept_;
  // Since the ring's last failed write: its error, and the events dropped
  // from kept_ meanwhile.
  std::string failure_;
  std::uint64_t lost_ = 0;
  event_sink* previous_sink_;
  multicommand::handler_impl<log_manager> handlers_;
  item_registration eventlog_item_ = item_registration::bind<&log_manager::eventlog_item>("eventlog", *this);
};

}  // namespace kvnd
