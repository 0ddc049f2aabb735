/*
 * Keeps the newest decisions in a bounded deque, lets a later outcome be filled in under the
 * sequence number that adding returned, and writes them newest first for a reader that pages by
 * age.
 */
#include "daemon/handoff/decision_trace.h"

#include "daemon/mcmd/whole_records.h"

namespace kvnd {

std::uint32_t decision_trace::add(trace::decision_record record) {
  record.sequence = next_sequence_++;
  // Making room first keeps the count at 64 at most.
  if (records_.size() == capacity) records_.pop_front();
  records_.push_back(trace::clipped(std::move(record)));
  return records_.back().sequence;
}

void decision_trace::finish(std::uint32_t sequence, trace::outcome result, std::string text, std::uint32_t action_ms) {
  for (auto it = records_.rbegin(); it != records_.rend(); ++it) {
    if (it->sequence != sequence) continue;
    it->result = result;
    it->result_text = std::move(text);
    *it = trace::clipped(std::move(*it));
    it->action_ms = action_ms;
    return;
  }
}

void decision_trace::write_newest(io::packet::output_stream& out, std::size_t skip, std::size_t wanted) const {
  out.write<std::uint32_t>(static_cast<std::uint32_t>(records_.size()));
  std::size_t age = skip;
  multicommand::write_whole_records<4096>(out, [&](io::packet::output_stream& one) {
    // With skip 10 and wanted 5, ages 10 to 14 are offered and age 15 ends it.
    if (age >= records_.size() || age - skip >= wanted) return false;
    write_decision(one, newest(age++));
    return true;
  });
}

}  // namespace kvnd
