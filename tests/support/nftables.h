#pragma once
// Whether this kernel and the nft tool can filter in the test's network
// namespace: tests that simulate a lossy link skip themselves where they
// cannot make one, rather than fail for the machine's sake.

#include "tests/support/private_network.h"
#include "tests/support/run_program.h"

namespace tarv::testing {

inline bool nftables_available() {
  require_private_network();
  if (run_program({"nft", "add", "table", "netdev", "tarv_probe"}).status != 0) return false;
  run_program({"nft", "delete", "table", "netdev", "tarv_probe"});
  return true;
}

}  // namespace tarv::testing
