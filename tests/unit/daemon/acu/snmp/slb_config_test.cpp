// The SLB driver's configuration string and the SNMPv3 boot counter file,
// without an agent.

#include "daemon/acu/snmp/slb_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "common/posix/error.h"
#include "daemon/acu/snmp/boot_counter.h"
#include "tests/support/scratch_dir.h"

namespace {

using namespace kvnd::acu;
using tarv::testing::read_file;
using tarv::testing::scratch_dir;

TEST(slb_config, address_security_name_and_the_quoted_pass_phrases) {
  struct accepted {
    const char* text;
    slb_config parts;
  };
  // The first two words are the address and the security name, split at single spaces; the pass
  // phrases are the next two quoted texts, and whatever stands between or after them is ignored.
  // Two spaces therefore give an empty name, and a quoted second word is the name, quotes
  // included, not a pass phrase.
  const accepted cases[] = {
      {R"(10.0.0.5 admin "auth phrase" "priv phrase")", {"10.0.0.5", "admin", "auth phrase", "priv phrase"}},
      {R"(10.0.0.5 admin auth:"a b"priv:"p" tail)", {"10.0.0.5", "admin", "a b", "p"}},
      {R"(255.255.255.255 u x "" y "" z)", {"255.255.255.255", "u", "", ""}},
      {R"(1.2.3.4  "a" "b")", {"1.2.3.4", "", "a", "b"}},
      {R"(1.2.3.4 "q" x "a" "b")", {"1.2.3.4", "\"q\"", "a", "b"}},
  };
  for (const accepted& c : cases) {
    const slb_config parts = parse_slb_config(c.text);
    EXPECT_EQ(parts.address, c.parts.address) << c.text;
    EXPECT_EQ(parts.security_name, c.parts.security_name) << c.text;
    EXPECT_EQ(parts.auth_pass_phrase, c.parts.auth_pass_phrase) << c.text;
    EXPECT_EQ(parts.priv_pass_phrase, c.parts.priv_pass_phrase) << c.text;
  }
}

TEST(slb_config, malformed_strings_and_addresses) {
  // The format is judged before the address, so a string whose first word is "a" in quotes still
  // reports the format. In the second case the name takes "a", which leaves one pass phrase where
  // two are needed.
  const std::pair<const char*, const char*> cases[] = {
      {"", "Invalid Format!"},
      {R"(10.0.0.5 "a" "b")", "Invalid Format!"},
      {R"(10.0.0.5 admin "a" "b)", "Invalid Format!"},
      {R"(10.0.0.5 admin "auth")", "Invalid Format!"},
      {R"(10.0.0.5 admin auth priv)", "Invalid Format!"},
      {R"("a" "b" 10.0.0.5 admin)", "Invalid Format!"},
      {R"(10.0.0.256 admin "a" "b")", "Invalid IP Address"},
      {R"(10.0.0 admin "a" "b")", "Invalid IP Address"},
      {R"(unit.example admin "a" "b")", "Invalid IP Address"},
      {R"( admin "a" "b")", "Invalid IP Address"},
  };
  for (const auto& [text, message] : cases) {
    try {
      parse_slb_config(text);
      // Reached only when the parser accepted a string it should reject.
      ADD_FAILURE() << text;
    } catch (const std::runtime_error& failure) {
      EXPECT_STREQ(failure.what(), message) << text;
    }
  }
}

TEST(boot_counter, counts_up_per_engine_from_a_missing_file_or_entry) {
  const scratch_dir dir;
  const std::string path = dir.file("snmpv3_boot_counter");
  EXPECT_EQ(kvnd::acu::snmp::raise_boot_counter(path, "snmpGet"), 1u);
  EXPECT_EQ(kvnd::acu::snmp::raise_boot_counter(path, "snmpGet"), 2u);
  // A name not yet in the file starts at 1 and is added at the end, leaving the other count at 2.
  EXPECT_EQ(kvnd::acu::snmp::raise_boot_counter(path, "other"), 1u);
  EXPECT_EQ(read_file(path), "snmpGet 2\nother 1\n");
  // The empty line and the carriage return are both tolerated. 2147483647 is the ceiling SNMPv3
  // sets for engine boots, so the count stops there instead of wrapping to a lower one.
  dir.write("snmpv3_boot_counter", "\nsnmpGet 2147483647\r\n");
  EXPECT_EQ(kvnd::acu::snmp::raise_boot_counter(path, "snmpGet"), 2147483647u) << "the highest count stays";
}

TEST(boot_counter, a_file_that_cannot_be_read_or_written_fails) {
  const scratch_dir dir;
  // In turn: no count, a negative count, a field too many, and a count one above the highest
  // allowed.
  for (const char* content : {"snmpGet\n", "snmpGet -1\n", "snmpGet 1 2\n", "snmpGet 2147483648\n"}) {
    dir.write("snmpv3_boot_counter", content);
    EXPECT_THROW(kvnd::acu::snmp::raise_boot_counter(dir.file("snmpv3_boot_counter"), "snmpGet"), std::runtime_error)
        << content;
  }
  EXPECT_THROW(kvnd::acu::snmp::raise_boot_counter(dir.path().string(), "snmpGet"), posix::error) << "a directory";
  // A missing file is created, but a missing parent directory is not.
  EXPECT_THROW(kvnd::acu::snmp::raise_boot_counter(dir.file("missing/snmpv3_boot_counter"), "snmpGet"), posix::error);
}

}  // namespace
