// What the unit takes as its own address and mask, and the text of each
// refusal.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "daemon/system/address_checks.h"

namespace {

// Turns the outcome of the check into text, so that accepted and refused pairs fit one table. Both
// strings must parse, since the results are dereferenced unchecked. Only std::runtime_error counts
// as a refusal; another exception fails the test.
std::string verdict(const char* address, const char* mask) {
  try {
    kvnd::check_own_address(*net::ipv4::parse(address), *net::ipv4::parse(mask));
  } catch (const std::runtime_error& refused) {
    return refused.what();
  }
  return "taken";
}

TEST(own_address, taken_or_refused_with_its_reason) {
  struct check_case {
    const char* address;
    const char* mask;
    std::string verdict;
  };
  const check_case cases[] = {
      {"192.168.0.200", "255.255.255.0", "taken"},
      {"10.78.99.7", "255.255.0.0", "taken"},
      {"10.0.0.1", "0.0.0.0", "taken"},
      {"10.0.0.0", "255.255.255.254", "taken"},  // a point-to-point link has no network address
      {"10.0.0.1", "255.255.255.254", "taken"},
      {"10.0.0.255", "255.255.255.255", "taken"},
      {"255.255.255.255", "255.255.255.255", "invalid IP address 255.255.255.255: the broadcast address"},
      {"255.255.255.255", "255.255.255.0", "invalid IP address 255.255.255.255: the broadcast address"},
      {"0.0.0.0", "255.255.255.0", "invalid IP address 0.0.0.0: no address"},
      {"239.1.2.3", "255.255.255.0", "invalid IP address 239.1.2.3: a multicast address"},
      {"224.0.0.1", "255.255.255.255", "invalid IP address 224.0.0.1: a multicast address"},
      {"192.168.0.0", "255.255.255.0", "invalid IP address 192.168.0.0: the network address of its subnet"},
      {"192.168.0.255", "255.255.255.0", "invalid IP address 192.168.0.255: the broadcast address of its subnet"},
      {"10.78.255.255", "255.255.0.0", "invalid IP address 10.78.255.255: the broadcast address of its subnet"},
      {"192.168.0.200", "255.0.255.0", "invalid subnet mask 255.0.255.0"},
      {"192.168.0.200", "0.255.255.255", "invalid subnet mask 0.255.255.255"},
      {"192.168.0.200", "255.255.255.253", "invalid subnet mask 255.255.255.253"},
  };
  for (const check_case& c : cases) {
    // The pair is printed on a mismatch because the loop has no other trace of its row.
    EXPECT_EQ(verdict(c.address, c.mask), c.verdict) << c.address << " " << c.mask;
  }
}

}  // namespace
