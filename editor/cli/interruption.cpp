/*
 * Routes SIGINT and SIGTERM to one process-wide cancel event while a guard object lives, and keeps
 * a flag that stays set after the guard is gone.
 */
#include "editor/cli/interruption.h"

#include <signal.h>

#include <atomic>

namespace tarvcfg {

namespace {

std::atomic<ferrycast2::cancel_event*> target{nullptr};
volatile sig_atomic_t was_interrupted = 0;

extern "C" void on_interrupt(int) {
  was_interrupted = 1;
  if (ferrycast2::cancel_event* event = target.load()) event->signal();
}

void route(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
}

}  // namespace

cancel_on_interrupt::cancel_on_interrupt(ferrycast2::cancel_event& event) {
  target.store(&event);
  route(SIGINT, on_interrupt);
  route(SIGTERM, on_interrupt);
}

cancel_on_interrupt::~cancel_on_interrupt() {
  // The default handlers come back before the pointer is cleared, so a later signal ends the
  // program instead of being swallowed.
  route(SIGINT, SIG_DFL);
  route(SIGTERM, SIG_DFL);
  target.store(nullptr);
}

bool interrupted() { return was_interrupted != 0; }

}  // namespace tarvcfg
