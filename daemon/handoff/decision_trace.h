#pragma once
// The handoff engine's decision trace: its newest decisions in memory, with
// why each was taken, for the operator's "why did the unit do that". Bounded
// (the oldest go first) and never written to storage; the event log stays
// as it is. Main thread only.

#include <cstddef>
#include <cstdint>
#include <deque>

#include "common/io/output_stream.h"
#include "common/trace/decision_record.h"

namespace kvnd {

class decision_trace {
 public:
  static constexpr std::size_t capacity = 64;

  // Keeps record under the next sequence number, which it returns.
  std::uint32_t add(trace::decision_record record);
  // The outcome of a decision carried out later (a handoff); nothing when
  // the decision has left the ring.
  void finish(std::uint32_t sequence, trace::outcome result, std::string text, std::uint32_t action_ms);

  std::size_t size() const { return records_.size(); }
  // age 0 is the newest.
  const trace::decision_record& newest(std::size_t age) const { return records_[records_.size() - 1 - age]; }

  // The result of the read command: the count held, then as many records
  // from age skip on (at most wanted) as fit out, with their count first.
  void write_newest(io::packet::output_stream& out, std::size_t skip, std::size_t wanted) const;

 private:
  std::deque<trace::decision_record> records_;
  std::uint32_t next_sequence_ = 1;
};

}  // namespace kvnd
