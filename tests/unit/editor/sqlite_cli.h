#pragma once
// The sqlite3 command-line program as a reader of document files that shares
// no code with the editor.

#include <stdexcept>
#include <string>

#include "tests/support/run_program.h"

namespace tarv::testing {

// Runs the statements on the file and returns the rows, one line each, columns
// separated by "|".
inline std::string sqlite3(const std::string& path, const std::string& sql) {
  const program_result result = run_program({"sqlite3", "-batch", "-bail", path, sql});
  if (result.status != 0) throw std::runtime_error("sqlite3 failed on: " + sql);
  return result.output;
}

}  // namespace tarv::testing
