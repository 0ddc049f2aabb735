#pragma once
// Thrown to end the daemon through its orderly shut-down. Deliberately not a
// std::exception, so that no handler that absorbs failures can swallow it.

namespace kvnd {

struct terminate {};

}  // namespace kvnd
