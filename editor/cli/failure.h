#pragma once
// What kind of failure ended a command, and the exit status that tells it to
// scripts.

#include <exception>
#include <string>
#include <vector>

namespace tarvcfg {

enum exit_status : int {
  exit_done = 0,
  exit_failed = 1,             // anything not listed below
  exit_usage = 2,              // the command line cannot be run
  exit_local_file = 3,         // a document, CSV or package file of this computer
  exit_no_answer = 4,          // the unit did not answer in time
  exit_refused = 5,            // the unit refused the transfer
  exit_unexpected_answer = 6,  // the unit answered, but not as a TARV unit does
  exit_network = 7,            // the network or the connection failed
  exit_down_rev = 8,           // the unit is too old for the configuration
  exit_cancelled = 9,          // Ctrl-C
  exit_findings = 10,          // lint found something in the configuration
};

struct failure_report {
  exit_status status = exit_failed;
  // The failure's text first, then the texts of the failures nested in it.
  std::vector<std::string> texts;
};

// Classifies the failure in flight; call from a catch block.
failure_report classify(const std::exception_ptr& failure);

}  // namespace tarvcfg
