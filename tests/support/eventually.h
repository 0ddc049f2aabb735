#pragma once
// Waiting for a condition with a deadline, for tests of anything that runs on
// its own: threads, other processes, the network.

#include <chrono>
#include <thread>

namespace tarv::testing {

// Polls cond until it holds or the deadline passes.
template <class Cond>
bool eventually(Cond&& cond, std::chrono::milliseconds deadline = std::chrono::seconds(5)) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  while (!cond()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace tarv::testing
