/*
 * Turns a caught exception into an exit status and the texts to show; a usage error takes
 * precedence over the kind describe_failure finds.
 */
#include "editor/cli/failure.h"

#include "editor/cli/options.h"
#include "editor/transfer/transfer_failure.h"

namespace tarvcfg {

namespace {

exit_status status_of(editor::failure_kind kind) {
  switch (kind) {
    case editor::failure_kind::local_file:
      return exit_local_file;
    case editor::failure_kind::no_answer:
      return exit_no_answer;
    case editor::failure_kind::refused:
      return exit_refused;
    case editor::failure_kind::unexpected_answer:
      return exit_unexpected_answer;
    case editor::failure_kind::network:
      return exit_network;
    case editor::failure_kind::other:
      return exit_failed;
  }
  // Serves values outside the enumerators; without a default label a compiler can warn of a kind
  // that has no case.
  return exit_failed;
}

bool is_usage(const std::exception_ptr& failure) {
  // The type behind an exception_ptr shows only by rethrowing it, and the pointer must not be
  // null.
  try {
    std::rethrow_exception(failure);
  } catch (const usage_error&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

failure_report classify(const std::exception_ptr& failure) {
  const editor::failure_description d = editor::describe_failure(failure);
  return {is_usage(failure) ? exit_usage : status_of(d.kind), d.texts};
}

}  // namespace tarvcfg
