/*
 * Keeps a bounded queue of upload records, oldest first, and writes those after a given number
 * into a command's answer. begin appends a record and returns the number by which update and
 * failed find it again. Each method holds mutex_ while it works, failed by way of update, so a
 * change function must not call back into the same object.
 */
#include "daemon/upload/upload_outcomes.h"

#include "daemon/mcmd/whole_records.h"

namespace kvnd {

namespace {

// A record stays well within its scratch space: at most this many
// characters of the name and of the reason are written.
constexpr std::size_t max_text = 255;

// The numbers take 18 bytes and the texts at most 510, well below the 1024 used in write_after.
void write_record(io::packet::output_stream& out, const upload_outcome& o) {
  out.write<std::uint32_t>(o.sequence);
  out.write<std::uint32_t>(o.source.value());
  out.write<std::uint8_t>(o.by);
  out.write_text(std::string_view(o.name).substr(0, max_text));
  out.write<std::uint8_t>(o.now);
  out.write<std::uint32_t>(o.files);
  out.write<std::uint32_t>(o.refused);
  out.write_text(std::string_view(o.reason).substr(0, max_text));
}

}  // namespace

std::uint32_t upload_outcomes::begin(net::ipv4 source, upload_outcome::way by, std::string name) {
  const std::lock_guard<std::mutex> lock(mutex_);
  upload_outcome o;
  // Incremented first, so the first upload is 1 and 0 can mean none.
  o.sequence = ++last_;
  o.source = source;
  o.by = by;
  o.name = std::move(name);
  newest_.push_back(std::move(o));
  if (newest_.size() > kept) newest_.pop_front();
  return last_;
}

void upload_outcomes::update(std::uint32_t sequence, const std::function<void(upload_outcome&)>& change) {
  const std::lock_guard<std::mutex> lock(mutex_);
  for (upload_outcome& o : newest_) {
    if (o.sequence == sequence) change(o);
  }
}

void upload_outcomes::failed(std::uint32_t sequence, const std::string& reason) {
  update(sequence, [&](upload_outcome& o) {
    o.now = upload_outcome::not_applied;
    // A refusal noted earlier stays as the reason.
    if (o.reason.empty()) o.reason = reason;
  });
}

std::vector<upload_outcome> upload_outcomes::after(std::uint32_t sequence) const {
  const std::lock_guard<std::mutex> lock(mutex_);
  std::vector<upload_outcome> found;
  for (const upload_outcome& o : newest_) {
    if (o.sequence > sequence) found.push_back(o);
  }
  return found;
}

void upload_outcomes::write_after(io::packet::output_stream& out, std::uint32_t after) const {
  const std::lock_guard<std::mutex> lock(mutex_);
  out.write<std::uint32_t>(last_);
  auto at = newest_.begin();
  // The position carries over between calls, each writing one record: with 5, 6 and 7 kept and
  // after at 5, the calls write 6, then 7, then return false.
  multicommand::write_whole_records<1024>(out, [&](io::packet::output_stream& one) {
    while (at != newest_.end() && at->sequence <= after) ++at;
    if (at == newest_.end()) return false;
    write_record(one, *at++);
    return true;
  });
}

}  // namespace kvnd
