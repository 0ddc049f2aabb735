#pragma once
// The tracking log: a ring of 32768 track records in the file
// TRACKING-FILE-PATH, appended by the handoff engine, read and cleared by
// commands.

#include <cstdint>
#include <string>

#include "common/io/file_stream.h"
#include "daemon/core/manager.h"
#include "daemon/logs/circular_file.h"
#include "daemon/logs/tracking_entry.h"
#include "daemon/mcmd/handler_impl.h"
#include "daemon/upload/item_registration.h"

namespace kvnd {

class tracking_log_manager : public manager_impl<tracking_log_manager, parent_manager> {
 public:
  using ring = circular_file<tracking_entry, 32768, 0x4D2F0001>;

  tracking_log_manager();

  // Fails with posix::error while the log is closed. A record the file
  // cannot take (a full disk) is lost rather than failed: the first of such
  // a run says so in a Major event, and the next record written tells how
  // many went.
  void append(const tracking_entry& entry);
  // The "trackinglog" download: an unlinked temporary file at its start.
  io::binary::file_stream download() const;
  const ring& records() const { return ring_; }

 protected:
  void on_load(const config_arg& arg) override;
  void on_check(const config_arg& arg) const override;
  void on_start() override;
  void on_stop() override;

 private:
  void on_clear(multicommand::request& rq, multicommand::response& rs);
  void on_read(multicommand::request& rq, multicommand::response& rs);
  // "trackinglog": downloaded as download() makes it; uploads are refused.
  bool trackinglog_item(item_transfer& transfer);

  std::string path_;
  ring ring_;
  // Records lost since the ring's last failed write.
  std::uint64_t lost_ = 0;
  multicommand::handler_impl<tracking_log_manager> handlers_;
  item_registration trackinglog_item_ =
      item_registration::bind<&tracking_log_manager::trackinglog_item>("trackinglog", *this);
};

}  // namespace kvnd
