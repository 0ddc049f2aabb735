// The main-thread check where handlers and timer callbacks start: on the
// thread that runs the main queue they run; started from another thread
// while the queue runs, the process ends saying where (debug and sanitizer
// builds only).

#include "daemon/core/main_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "daemon/mcmd/registry.h"
#include "tests/support/main_loop.h"

namespace {

using namespace std::chrono_literals;
using tarv::testing::main_loop;

void count_call(void* context, kvnd::multicommand::request&, kvnd::multicommand::response&) {
  ++*static_cast<std::atomic<int>*>(context);
}

constexpr std::uint16_t probe_code = 0x7F00;

void dispatch_probe(kvnd::multicommand::registry& commands) {
  kvnd::multicommand::request rq;
  rq.code = probe_code;
  std::uint8_t out[16];
  kvnd::multicommand::response rs{io::packet::output_stream(out, sizeof out)};
  commands.dispatch(rq, rs);
}

TEST(main_thread, a_handler_runs_on_the_main_queue_and_anywhere_while_no_queue_runs) {
  std::atomic<int> calls = 0;
  kvnd::multicommand::registry commands;
  commands.add(probe_code, &count_call, &calls);
  dispatch_probe(commands);
  {
    main_loop loop;
    loop.call([&] { dispatch_probe(commands); });
  }
  dispatch_probe(commands);
  EXPECT_EQ(calls, 3);
}

TEST(main_thread_death, a_handler_started_off_the_main_thread_ends_the_process) {
#ifdef NDEBUG
  GTEST_SKIP() << "the check is in debug and sanitizer builds only";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        std::atomic<int> calls = 0;
        kvnd::multicommand::registry commands;
        commands.add(probe_code, &count_call, &calls);
        main_loop loop;
        loop.call([] {});  // the queue runs
        dispatch_probe(commands);
      },
      "registry::dispatch.* started off the main thread");
}

}  // namespace
