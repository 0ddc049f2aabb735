#pragma once
// What kind of failure ended a transfer with a unit, told from the failures
// the transfer layer raises (and the ones nested in them), so that every
// front answers the same way: tarvcfg's exit statuses, the fleet's retries.

#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace editor {

enum class failure_kind {
  local_file,         // a document, CSV or package file of this computer
  no_answer,          // the unit did not answer in time
  refused,            // the unit refused the transfer
  unexpected_answer,  // the unit answered, but not as a TARV unit does
  network,            // the network or the connection failed
  other,              // anything else the library reports (out of memory)
};

struct failure_description {
  failure_kind kind = failure_kind::unexpected_answer;
  // The failure's text first, then the texts of the failures nested in it.
  std::vector<std::string> texts;
};

// The kind of one failure alone (not what is nested in it); nothing when its
// type does not tell.
std::optional<failure_kind> kind_of(const std::exception_ptr& failure);

// The innermost failure that tells its kind decides; a failure of the unit's
// side that tells none counts as an unexpected answer.
failure_description describe_failure(const std::exception_ptr& failure);

}  // namespace editor
