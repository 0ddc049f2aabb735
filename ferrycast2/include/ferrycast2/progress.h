#pragma once
// How far a transfer has come, told to the caller on the calling thread.
// The library's own implementation does nothing; override what is needed.

#include <cstdint>

#include "ferrycast2/export.h"

namespace ferrycast2 {

class FERRYCAST2_API progress {
 public:
  progress() = default;
  progress(const progress&) = default;
  progress& operator=(const progress&) = default;
  virtual ~progress();

  // The transfer was accepted: the file's size and its number of packets.
  virtual void on_start(std::uint32_t size, std::uint32_t packets);
  // Packets done so far: sent (put) or received (get).
  virtual void on_progress(std::uint32_t packets);
  // The transfer ended: completed, or failed on the way (a refused transfer
  // never started and is not finished either).
  virtual void on_finish(bool success);
};

}  // namespace ferrycast2
