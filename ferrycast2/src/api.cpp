// The exported calls: each runs one transfer and turns the protocol's
// failures into ferrycast2::error, in this one place.

#include <new>
#include <string>
#include <string_view>

#include "common/ferrycast/v2/client_error.h"
#include "common/ferrycast/v2/codes.h"
#include "ferrycast2/ferrycast2.h"
#include "ferrycast2/src/engine.h"

namespace ferrycast2 {

namespace {

namespace v2 = kvnd::ferrycast::v2;

// The transfer state holds names of at most this many characters.
constexpr std::size_t max_name = 259;

// The public code of a protocol failure, by its kind.
error::code code_of(const v2::client::error& failure) {
  // Only the minor code decides. A cancelled transfer carries fault::none and a failed socket call
  // its own minor code, so both fall to the default and become protocol.
  switch (failure.minor_code()) {
    case v2::fault::memory:
      return error::memory;
    case v2::fault::time_out:
    case v2::fault::retries_exhausted:
      return error::no_answer;
    case v2::fault::command_id:
    case v2::fault::negative_ack:
    case v2::fault::size:
      return error::unexpected_answer;
    default:
      return error::protocol;
  }
}

// "(InitializeRsp, RetriesExhausted, 3)": the protocol's own account, kept
// for diagnostics beside the code.
std::string detail_of(const v2::client::error& failure) {
  return std::string("(") + v2::major_name(failure.major_code()) + ", " + v2::minor_name(failure.minor_code()) + ", " +
         std::to_string(failure.value()) + ")";
}

// Runs one transfer between the argument checks and the closing on_finish. The checks throw before
// the try block, so a rejected argument reaches the caller without any call to the observer.
template <class Run>
void guarded(const char* name, std::uint32_t rate, progress& observer, Run&& run) {
  // Null is tested first because a string_view cannot be made from it. The length counts bytes:
  // 259 pass, 260 do not.
  if (name == nullptr || std::string_view(name).size() > max_name) {
    throw error(error::protocol, nullptr, "(file name missing or longer than 259 characters)");
  }
  if (rate == 0) throw error(error::protocol, nullptr, "(a rate of 0 kbit/s)");
  try {
    run();
  } catch (const v2::client::mcm_error& refused) {
    // Placed before the general handler so that a refusal keeps the peer's text and reports no
    // on_finish.
    throw error(error::refused, refused.what());
  } catch (const v2::client::error& failure) {
    observer.on_finish(false);
    // The detail string is a temporary that dies with this statement, so the thrown error has to
    // hold its own copy.
    throw error(code_of(failure), nullptr, detail_of(failure).c_str());
  } catch (const std::bad_alloc&) {
    observer.on_finish(false);
    throw error(error::memory);
  }
  // Outside the try block, so an exception thrown by the observer here is not translated and does
  // not lead to a second on_finish.
  observer.on_finish(true);
}

progress& silent() {
  // One object serves the calls on every thread: its initialisation is thread-safe, and the base
  // class's callbacks do nothing.
  static progress nothing;
  return nothing;
}

}  // namespace

void put(std::uint32_t address, std::uint32_t rate, const char* name, input& source, progress& observer,
         cancel_event& cancel, ICrypto* crypto) {
  // Capturing by reference is enough, since guarded runs the lambda before it returns.
  guarded(name, rate, observer, [&] {
    detail::run_put({net::ipv4(address), rate, name, observer, &cancel, crypto}, source);
  });
}

void put(std::uint32_t address, std::uint32_t rate, const char* name, input& source, progress& observer,
         cancel_event& cancel) {
  // Without a crypto object the channel sends and receives the datagrams as they are.
  put(address, rate, name, source, observer, cancel, nullptr);
}

void put(std::uint32_t address, std::uint32_t rate, const char* name, input& source, progress& observer) {
  guarded(name, rate, observer, [&] {
    detail::run_put({net::ipv4(address), rate, name, observer, nullptr, nullptr}, source);
  });
}

void put(std::uint32_t address, std::uint32_t rate, const char* name, input& source) {
  put(address, rate, name, source, silent());
}

void get(std::uint32_t address, std::uint32_t rate, const char* name, output& target, progress& observer,
         cancel_event& cancel, ICrypto* crypto) {
  guarded(name, rate, observer, [&] {
    detail::run_get({net::ipv4(address), rate, name, observer, &cancel, crypto}, target);
  });
}

void get(std::uint32_t address, std::uint32_t rate, const char* name, output& target, progress& observer,
         cancel_event& cancel) {
  get(address, rate, name, target, observer, cancel, nullptr);
}

void get(std::uint32_t address, std::uint32_t rate, const char* name, output& target, progress& observer) {
  guarded(name, rate, observer, [&] {
    detail::run_get({net::ipv4(address), rate, name, observer, nullptr, nullptr}, target);
  });
}

void get(std::uint32_t address, std::uint32_t rate, const char* name, output& target) {
  get(address, rate, name, target, silent());
}

}  // namespace ferrycast2
