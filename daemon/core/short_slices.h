#pragma once
// The threads on the command path (the descriptor watcher and the thread
// that runs the main queue) wake for a datagram, work a few microseconds and
// sleep again. Asking the scheduler for short slices lets such a thread run
// soon after its wake-up on a busy machine instead of waiting for another
// process's longer slice to end; it takes no more of the processor than
// before. Kernels without per-task slices keep their defaults.

namespace kvnd {

// For the calling thread; failures are ignored.
void ask_for_short_slices();

}  // namespace kvnd
