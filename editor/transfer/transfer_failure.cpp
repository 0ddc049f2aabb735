/*
 * Sorts a caught exception into a failure_kind and collects its messages. describe_failure follows
 * the chain from the outer failure inwards through nested_in, taking a message from text_of and a
 * kind from kind_of at each step. All three helpers rethrow the exception_ptr and let the catch
 * clauses pick by type, ending in a catch-all so that foreign types are handled too.
 */
#include "editor/transfer/transfer_failure.h"

#include "common/io/error.h"
#include "common/mcmd/transaction.h"
#include "common/posix/error.h"
#include "editor/document/sqlite_error.h"
#include "editor/transfer/stream_session.h"
#include "editor/transfer/transfer_file.h"
#include "ferrycast2/error.h"

namespace editor {

namespace {

std::optional<failure_kind> of_library(const ferrycast2::error& failure) {
  switch (failure.get_code()) {
    case ferrycast2::error::file:
      return failure_kind::local_file;
    case ferrycast2::error::no_answer:
      return failure_kind::no_answer;
    case ferrycast2::error::unexpected_answer:
      return failure_kind::unexpected_answer;
    case ferrycast2::error::refused:
      return failure_kind::refused;
    case ferrycast2::error::protocol:
      return failure_kind::network;
    default:
      return failure_kind::other;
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
    // A nested_exception made while nothing was being handled holds a null pointer, which ends the
    // walk just as a plain exception does.
    std::rethrow_exception(failure);
  } catch (const std::nested_exception& outer) {
    return outer.nested_ptr();
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

// Handlers are tried from the top, so a type derived from another one listed here has to stand
// above it.
std::optional<failure_kind> kind_of(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const ferrycast2::error& library) {
    return of_library(library);
  } catch (const local_file_error&) {
    return failure_kind::local_file;
  } catch (const sqlite::error&) {
    return failure_kind::local_file;
  } catch (const kvnd::multicommand::timeout&) {
    return failure_kind::no_answer;
  } catch (const session_timeout&) {
    return failure_kind::no_answer;
  } catch (const unit_refusal&) {
    return failure_kind::refused;
  } catch (const posix::error&) {
    return failure_kind::network;
  } catch (const io::error&) {
    return failure_kind::unexpected_answer;
  } catch (...) {
    return std::nullopt;
  }
}

failure_description describe_failure(const std::exception_ptr& failure) {
  failure_description d;
  std::optional<failure_kind> found;
  for (std::exception_ptr at = failure; at != nullptr; at = nested_in(at)) {
    d.texts.push_back(text_of(at));
    // Deeper kinds overwrite outer ones, but a failure without a kind leaves the last one found:
    // posix::error around local_file_error gives local_file, posix::error around
    // std::runtime_error stays network.
    if (const auto kind = kind_of(at)) found = kind;
  }
  // A null failure skips the loop and ends here too, with no texts.
  d.kind = found.value_or(failure_kind::unexpected_answer);
  return d;
}

}  // namespace editor
