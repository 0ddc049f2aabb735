#pragma once
// How a file is cut into packets: S bytes in N packets of P bytes, the last
// one holding what is left. Both protocol versions use it.

#include <cstddef>
#include <cstdint>

namespace kvnd::ferrycast {

class packet_geometry {
 public:
  packet_geometry() = default;
  // A file of size bytes in packets of packet_size bytes: N = ceil(S / P).
  packet_geometry(std::uint32_t size, std::uint32_t packet_size);
  // A geometry as a peer announced it, with its own packet count.
  packet_geometry(std::uint32_t size, std::uint32_t packet_size, std::uint32_t count);

  // A non-empty file whose last packet holds between 1 and P bytes.
  bool valid() const;

  std::uint32_t size() const { return size_; }
  std::uint32_t packet_size() const { return packet_size_; }
  std::uint32_t count() const { return count_; }

  std::uint32_t offset(std::uint32_t packet) const { return packet * packet_size_; }
  // P for every packet but the last, S - (N - 1) * P for the last.
  std::uint32_t length(std::uint32_t packet) const;
  // Whether length bytes at packet's offset stay within the file.
  bool fits(std::uint32_t packet, std::size_t length) const;

 private:
  std::uint32_t size_ = 0;
  std::uint32_t packet_size_ = 0;
  std::uint32_t count_ = 0;
};

}  // namespace kvnd::ferrycast
