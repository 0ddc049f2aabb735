#pragma once
// A fixed-size ring of records kept in a file, so that the newest records
// survive restarts and power loss and the file never outgrows its capacity.
//
// Layout (little-endian): a 16-byte header (magic, first, next, mark) and then
// the slots. The ring holds the slots from `first` up to, not including,
// `next`; it is empty when they are equal and holds at most Slots - 1 records.
// Every append writes the record, then the header, and flushes both to
// storage. All operations may be called from any thread.
//
// Record provides `static constexpr std::size_t size`, `encode` into a
// little-endian output stream and a static `decode` from an input stream.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "common/io/input_stream.h"
#include "common/io/output_stream.h"
#include "common/posix/error.h"

namespace kvnd {

template <class Record, std::uint32_t Slots, std::uint32_t Magic>
class circular_file {
 public:
  static constexpr std::uint32_t capacity = Slots;
  static constexpr std::uint32_t magic = Magic;
  static constexpr std::size_t header_size = 16;

  circular_file() = default;
  circular_file(const circular_file&) = delete;
  circular_file& operator=(const circular_file&) = delete;
  ~circular_file() { close(); }

  // What open found wrong with the file.
  struct opened {
    // The file held something, but no header the ring could use: the ring
    // starts empty.
    bool started_anew = false;
    // Records whose slots the file no longer holds whole (it was cut short,
    // as by a power cut): dropped from the ring.
    std::uint32_t lost = 0;
  };

  // Opens (creating with 0660) the file; a missing, short or foreign header,
  // or an index out of range, makes it an empty ring. Of records the file
  // does not hold whole, the ring keeps the run of the newest ones that it
  // does hold, or when the newest is gone the run of the oldest.
  opened open(const std::string& path) {
    std::lock_guard lock(mutex_);
    close_locked();
    fd_ = posix::check(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0660));
    const off_t size = ::lseek(fd_, 0, SEEK_END);
    if (size < 0) posix::throw_errno();
    std::uint8_t bytes[header_size];
    const ssize_t got = ::pread(fd_, bytes, sizeof bytes, 0);
    if (got < 0) posix::throw_errno();
    if (got == sizeof bytes) {
      io::little_endian::input_stream in(bytes, sizeof bytes);
      header_ = {in.read<std::uint32_t>(), in.read<std::uint32_t>(), in.read<std::uint32_t>(),
                 in.read<std::uint32_t>()};
      if (header_.magic == Magic && header_.first < Slots && header_.next < Slots && header_.mark < Slots) {
        return {false, keep_held(size)};
      }
    }
    header_ = {Magic, 0, 0, 0};
    write_header();
    return {size > 0, 0};
  }

  void close() {
    std::lock_guard lock(mutex_);
    close_locked();
  }

  bool is_open() const {
    std::lock_guard lock(mutex_);
    return fd_ >= 0;
  }

  // Adds record as the newest; when the ring is full the oldest is dropped.
  // On a closed ring the write fails with posix::error.
  void append(const Record& record) {
    std::uint8_t bytes[Record::size];
    io::little_endian::output_stream out(bytes, sizeof bytes);
    record.encode(out);
    std::lock_guard lock(mutex_);
    write_at(slot_offset(header_.next), bytes, sizeof bytes);
    header_.next = (header_.next + 1) % Slots;
    if (header_.next == header_.first) {
      const std::uint32_t dropped_to = (header_.next + 1) % Slots;
      if (header_.mark == header_.next) header_.mark = dropped_to;
      header_.first = dropped_to;
    }
    write_header();
  }

  std::uint32_t record_count() const {
    std::lock_guard lock(mutex_);
    return count_locked();
  }

  // The record of age index age (0: the oldest), if the ring has one.
  std::optional<Record> read_at(std::int64_t age) const {
    std::uint8_t bytes[Record::size];
    {
      std::lock_guard lock(mutex_);
      if (age < 0 || age >= count_locked()) return std::nullopt;
      const auto slot = static_cast<std::uint32_t>((header_.first + age) % Slots);
      const ssize_t got = ::pread(fd_, bytes, sizeof bytes, slot_offset(slot));
      if (got < 0) posix::throw_errno();
      if (static_cast<std::size_t>(got) != sizeof bytes) throw std::runtime_error("unexpected read size");
    }
    io::little_endian::input_stream in(bytes, sizeof bytes);
    return Record::decode(in);
  }

  // Empties the ring.
  void reset() {
    std::lock_guard lock(mutex_);
    header_ = {Magic, 0, 0, 0};
    write_header();
  }

 private:
  struct header {
    std::uint32_t magic;
    std::uint32_t first;
    std::uint32_t next;
    std::uint32_t mark;
  };

  static off_t slot_offset(std::uint32_t slot) { return static_cast<off_t>(header_size + slot * Record::size); }

  std::uint32_t count_locked() const { return (Slots - header_.first + header_.next) % Slots; }

  // Narrows the ring to records the file of size bytes holds whole; returns
  // how many it dropped.
  std::uint32_t keep_held(off_t size) {
    const auto held = [&](std::uint32_t slot) { return slot_offset(slot) + off_t{Record::size} <= size; };
    const std::uint32_t count = count_locked();
    std::uint32_t newest = 0;
    while (newest < count && held((header_.next + Slots - 1 - newest) % Slots)) ++newest;
    if (newest == count) return 0;
    if (newest > 0) {
      header_.first = (header_.next + Slots - newest) % Slots;
    } else {
      std::uint32_t oldest = 0;
      while (oldest < count && held((header_.first + oldest) % Slots)) ++oldest;
      header_.next = (header_.first + oldest) % Slots;
    }
    write_header();
    return count - count_locked();
  }

  void close_locked() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  }

  // A write cut short is taken up again, so that a full disk fails with its
  // own error.
  void write_at(off_t offset, const std::uint8_t* bytes, std::size_t size) {
    if (fd_ < 0) throw posix::error(EBADF);
    while (size > 0) {
      const ssize_t put = ::pwrite(fd_, bytes, size, offset);
      if (put < 0) posix::throw_errno();
      if (put == 0) throw posix::error(EIO);
      bytes += put;
      offset += put;
      size -= static_cast<std::size_t>(put);
    }
  }

  void write_header() {
    std::uint8_t bytes[header_size];
    io::little_endian::output_stream out(bytes, sizeof bytes);
    out.write<std::uint32_t>(header_.magic);
    out.write<std::uint32_t>(header_.first);
    out.write<std::uint32_t>(header_.next);
    out.write<std::uint32_t>(header_.mark);
    write_at(0, bytes, sizeof bytes);
    if (::fdatasync(fd_) < 0) posix::throw_errno();
  }

  mutable std::mutex mutex_;
  int fd_ = -1;
  header header_{Magic, 0, 0, 0};
};

}  // namespace kvnd
