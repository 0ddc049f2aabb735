#pragma once
// What became of the newest uploads, for the clients that sent them: an
// upload is received whole before it is applied, so neither transport can
// tell its client at the end of the transfer whether the unit took what
// came. A client asks afterwards with the command 0x8102 (a code of this
// unit beyond the original catalogue): request an unsigned 32-bit sequence
// number; result the status byte 0, the unsigned 32-bit sequence number of
// the newest upload (0 before the first), an unsigned 32-bit count, then
// that many records of the uploads after the one asked for, oldest first,
// as many whole ones as fit:
//
//   unsigned 32-bit sequence number, IPv4 address of the sender, unsigned
//   8-bit way (0 TCP stream service, 1 file transfer), text name as sent
//   ("lzma", "pack" or an item's), unsigned 8-bit state (0 being applied,
//   1 applied, 2 applied but for the files refused, 3 not applied),
//   unsigned 32-bit files received, unsigned 32-bit files refused, text
//   the first refusal as its event says it (empty when there is none).
//
// Any thread.

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "common/io/output_stream.h"
#include "common/net/address.h"

namespace kvnd {

struct upload_outcome {
  enum way : std::uint8_t { stream_service = 0, file_transfer = 1 };
  enum state : std::uint8_t { applying = 0, applied = 1, partly_applied = 2, not_applied = 3 };

  std::uint32_t sequence = 0;
  net::ipv4 source;
  way by = stream_service;
  std::string name;
  state now = applying;
  std::uint32_t files = 0;
  std::uint32_t refused = 0;
  std::string reason;
};

class upload_outcomes {
 public:
  // The newest this many are kept.
  static constexpr std::size_t kept = 32;

  // A new upload being applied; its sequence number.
  std::uint32_t begin(net::ipv4 source, upload_outcome::way by, std::string name);
  // Changes the record of sequence, if it is still kept.
  void update(std::uint32_t sequence, const std::function<void(upload_outcome&)>& change);
  // The upload ended: not applied at all for a reason.
  void failed(std::uint32_t sequence, const std::string& reason);
  // The records kept of the uploads after `after`, oldest first.
  std::vector<upload_outcome> after(std::uint32_t sequence) const;
  // The result of read_upload_outcomes for the uploads after `after`.
  void write_after(io::packet::output_stream& out, std::uint32_t after) const;

 private:
  mutable std::mutex mutex_;
  std::deque<upload_outcome> newest_;
  std::uint32_t last_ = 0;
};

}  // namespace kvnd
