#include "failure.h"

#include "document/sqlite_error.h"
#include "ferrycast2/error.h"
#include "io/error.h"
#include "mcmd/transaction.h"
#include "options.h"
#include "posix/error.h"
#include "transfer/stream_session.h"
#include "transfer/transfer_file.h"

namespace tarvcfg {

namespace {

exit_status of_library(const ferrycast2::error& failure) {
  switch (failure.get_code()) {
    case ferrycast2::error::file:
      return exit_local_file;
    case ferrycast2::error::no_answer:
      return exit_no_answer;
    case ferrycast2::error::unexpected_answer:
      return exit_unexpected_answer;
    case ferrycast2::error::refused:
      return exit_refused;
    case ferrycast2::error::protocol:
      return exit_network;
    default:
      return exit_failed;
  }
}

// The status of one failure (without what is nested in it); nothing when its
// type does not tell.
std::optional<exit_status> status_of(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const usage_error&) {
    return exit_usage;
  } catch (const ferrycast2::error& library) {
    return of_library(library);
  } catch (const editor::local_file_error&) {
    return exit_local_file;
  } catch (const sqlite::error&) {
    return exit_local_file;
  } catch (const kvnd::multicommand::timeout&) {
    return exit_no_answer;
  } catch (const editor::session_timeout&) {
    return exit_no_answer;
  } catch (const editor::unit_refusal&) {
    return exit_refused;
  } catch (const posix::error&) {
    return exit_network;
  } catch (const io::error&) {
    return exit_unexpected_answer;
  } catch (...) {
    return std::nullopt;
  }
}

const char* text_of(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& known) {
    return known.what();
  } catch (...) {
    return "unknown failure";
  }
}

// The failure nested in this one, if any.
std::exception_ptr nested_in(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::nested_exception& outer) {
    return outer.nested_ptr();
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

failure_report classify(const std::exception_ptr& failure) {
  failure_report report;
  std::optional<exit_status> found;
  for (std::exception_ptr at = failure; at != nullptr; at = nested_in(at)) {
    report.texts.push_back(text_of(at));
    // The innermost failure that tells its kind decides.
    if (const auto status = status_of(at)) found = status;
  }
  // A failure of the unit's side that carries no type of its own: its
  // answer did not make sense.
  report.status = found.value_or(exit_unexpected_answer);
  return report;
}

}  // namespace tarvcfg
