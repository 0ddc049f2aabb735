// Uses every part of the exported interface once: the factories, a put and
// a get with the caller's own input, output and progress, the cancel event
// and the error. Prints "consumer ok" when each call gave what it must.

#include <ferrycast2/ferrycast2.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

int failures = 0;

// Reports a failed check and carries on, so one run shows every mismatch; main turns the count
// into the exit status at the end.
void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "consumer: %s\n", what);
    ++failures;
  }
}

class nothing final : public ferrycast2::input {
 public:
  std::uint32_t size() override { return 0; }
  void read(std::uint32_t, void*, std::uint32_t) override {}
};

class discard final : public ferrycast2::output {
 public:
  void reserve(std::uint32_t) override {}
  void write(std::uint32_t, const void*, std::uint32_t) override {}
};

class counted final : public ferrycast2::progress {
 public:
  // The two weights tell outcomes apart in one number: a single failure gives 1, two failures give
  // 2, and any success gives at least 100.
  void on_finish(bool success) override { finished += success ? 100 : 1; }
  int finished = 0;
};

const std::uint32_t loopback = 0x7F000001;

}  // namespace

int main() {
  try {
    std::unique_ptr<ferrycast2::input> missing(ferrycast2::create_file_input("/nonexistent/file.app"));
    check(false, "a missing file opened");
  } catch (const ferrycast2::error& failure) {
    check(failure.get_code() == ferrycast2::error::file, "a missing file is not a file error");
    check(failure.text() != nullptr && std::strcmp(failure.text(), "Cannot open file for input") == 0,
          "a missing file has another text");
  }

  counted progress;
  try {
    nothing empty;
    ferrycast2::put(loopback, 256, "lzma", empty, progress);
    check(false, "an empty file was sent");
  } catch (const ferrycast2::error& failure) {
    // Copying first makes the checks below read the copy, so the error's copy constructor is
    // exercised too.
    const ferrycast2::error copy = failure;
    check(copy.get_code() == ferrycast2::error::unexpected_answer, "an empty file is not code 5");
    check(copy.text() == nullptr, "an empty file has a text");
  }
  // This must come before the get below, which reports to the same counter and would change it.
  check(progress.finished == 1, "the failed put was not finished");

  ferrycast2::cancel_event cancel;
  // Signalled before the call, so the get starts out cancelled and no peer has to be running.
  cancel.signal();
  try {
    discard sink;
    ferrycast2::get(loopback, 256, "eventlog", sink, progress, cancel);
    check(false, "a cancelled get completed");
  } catch (const ferrycast2::error& failure) {
    check(failure.get_code() == ferrycast2::error::protocol, "a cancelled get is not code 1");
  }
  // A signal belongs to the caller: the library may read the event but must leave it set.
  check(cancel.signalled(), "the caller's event was reset");

  if (failures != 0) return 1;
  std::puts("consumer ok");
  return 0;
}
