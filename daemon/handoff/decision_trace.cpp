/*
 * Numbers and stores decisions in a bounded ring, fills in the outcome of those that complete
 * later, and serialises the newest ones into a reply of limited size.
 */
#include "handoff/decision_trace.h"

#include <array>
#include <vector>

namespace kvnd {

std::uint32_t decision_trace::add(trace::decision_record record) {
  record.sequence = next_sequence_++;
  if (records_.size() == capacity) records_.pop_front();
  records_.push_back(trace::clipped(std::move(record)));
  return records_.back().sequence;
}

void decision_trace::finish(std::uint32_t sequence, trace::outcome result, std::string text, std::uint32_t action_ms) {
  // Searched from the newest end, where a decision still awaiting its outcome is likeliest to be.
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
  // Laid out apart first: only whole records go out, after their count.
  std::vector<std::uint8_t> body;
  std::uint32_t written = 0;
  // Four bytes are held back for the record count, so 1000 bytes left give 996 for records.
  const std::size_t room = out.remaining() >= 4 ? out.remaining() - 4 : 0;
  for (std::size_t age = skip; age < records_.size() && written < wanted; ++age) {
    std::array<std::uint8_t, 4096> scratch;
    io::packet::output_stream one(scratch.data(), scratch.size());
    write_decision(one, newest(age));
    // Stops at the first record that does not fit instead of trying smaller ones, so the records
    // sent are consecutive in age.
    if (body.size() + one.written() > room) break;
    body.insert(body.end(), scratch.data(), scratch.data() + one.written());
    ++written;
  }
  out.write<std::uint32_t>(written);
  out.write_bytes(body.data(), body.size());
}

}  // namespace kvnd
