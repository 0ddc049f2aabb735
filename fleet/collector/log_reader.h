#pragma once
// Reading the new records of one of the unit's ring logs (events, tracking
// records) across polls. The unit numbers its records by age, 0 the oldest;
// the numbers move when the ring is full (each new record drops the oldest)
// and start again when the log is cleared. So the reader keeps, besides the
// number of the next record, the record before it, and reads every page from
// that record on: when it is no longer where it was, the reader looks for it
// further back, and when it is gone (cleared, or overrun while the unit was
// not heard) it reads the log from its oldest record, every one of which is
// then newer than the last one read, and says there was a gap.
//
// No input or output: the caller sends the reads the reader asks for and
// hands it the pages that come back.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fleet::collector {

// Where the reader is in a log, kept between polls.
struct log_position {
  std::uint32_t next_age = 0;
  std::optional<std::string> last_key;  // the record before next_age
  friend bool operator==(const log_position&, const log_position&) = default;
};

// A read the unit is asked for: the first age and how many (forwards).
struct log_read {
  std::int32_t start = 0;
  std::int32_t count = 0;
  friend bool operator==(const log_read&, const log_read&) = default;
};

template <class Record, class Key>
class log_reader {
 public:
  // page: records per read; most_reads: reads in one poll, after which the
  // rest waits for the next poll.
  log_reader(log_position from, std::uint32_t page, std::uint32_t most_reads, Key key)
      : at_(std::move(from)), page_(page), most_reads_(most_reads), key_(std::move(key)) {}

  // What the poll's first request told of the log: its record count and its
  // newest record. The first read, or nothing when nothing is new.
  std::optional<log_read> start(std::uint32_t total, const std::optional<Record>& newest) {
    total_ = total;
    if (total == 0) {
      at_ = {};
      return std::nullopt;
    }
    if (newest && at_.last_key == key_(*newest) && at_.next_age == total) return std::nullopt;
    if (at_.next_age > total || (at_.next_age == total && at_.last_key)) return begin_search();
    return next_forward();
  }

  // A page that came back for the last read. The next read, or nothing when
  // this poll is done with the log.
  std::optional<log_read> on_page(const std::vector<Record>& records) {
    ++reads_;
    return searching_ ? on_search_page(records) : on_forward_page(records);
  }

  // The new records, oldest first.
  const std::vector<Record>& fresh() const { return fresh_; }
  const log_position& position() const { return at_; }
  // Records were lost between the last poll and this one.
  bool gap() const { return gap_; }

 private:
  bool reads_left() const { return reads_ < most_reads_; }

  std::optional<log_read> next_forward() {
    if (at_.next_age >= total_ || !reads_left()) return std::nullopt;
    // From the record before the next one, to see that it is still there.
    const std::uint32_t first = at_.last_key ? at_.next_age - 1 : at_.next_age;
    return log_read{static_cast<std::int32_t>(first), static_cast<std::int32_t>(page_)};
  }

  std::optional<log_read> on_forward_page(const std::vector<Record>& records) {
    std::size_t first_new = 0;
    if (at_.last_key) {
      if (records.empty() || key_(records.front()) != *at_.last_key) return begin_search();
      first_new = 1;
    }
    if (records.size() <= first_new) return std::nullopt;
    fresh_.insert(fresh_.end(), records.begin() + static_cast<std::ptrdiff_t>(first_new), records.end());
    at_.next_age += static_cast<std::uint32_t>(records.size() - first_new);
    at_.last_key = key_(records.back());
    return next_forward();
  }

  // The last record read has moved to a lower age (or is gone): look for it
  // page by page below where it was.
  std::optional<log_read> begin_search() {
    searching_ = true;
    search_top_ = std::min(at_.next_age, total_);
    return next_search();
  }

  // The search is not bounded by the reads of a poll: it ends at the oldest
  // record, and it is short unless the unit went unheard for long.
  std::optional<log_read> next_search() {
    if (search_top_ == 0) return restart_from_oldest();
    const std::uint32_t first = search_top_ > page_ ? search_top_ - page_ : 0;
    search_first_ = first;
    return log_read{static_cast<std::int32_t>(first), static_cast<std::int32_t>(search_top_ - first)};
  }

  std::optional<log_read> on_search_page(const std::vector<Record>& records) {
    for (std::size_t i = records.size(); i-- > 0;) {
      if (at_.last_key && key_(records[i]) == *at_.last_key) {
        searching_ = false;
        at_.next_age = search_first_ + static_cast<std::uint32_t>(i) + 1;
        // The rest of this page is new already.
        fresh_.insert(fresh_.end(), records.begin() + static_cast<std::ptrdiff_t>(i) + 1, records.end());
        at_.next_age += static_cast<std::uint32_t>(records.size() - i - 1);
        if (!fresh_.empty()) at_.last_key = key_(fresh_.back());
        return next_forward();
      }
    }
    search_top_ = search_first_;
    return next_search();
  }

  // The record is gone (the log was cleared, or the ring overran it): every
  // record the log holds is newer than it, and unread.
  std::optional<log_read> restart_from_oldest() {
    searching_ = false;
    gap_ = true;
    at_ = {};
    return next_forward();
  }

  log_position at_;
  std::uint32_t page_;
  std::uint32_t most_reads_;
  Key key_;
  std::uint32_t total_ = 0;
  std::uint32_t reads_ = 0;
  bool searching_ = false;
  bool gap_ = false;
  std::uint32_t search_top_ = 0;
  std::uint32_t search_first_ = 0;
  std::vector<Record> fresh_;
};

}  // namespace fleet::collector
