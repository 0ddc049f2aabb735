// The one reading of a command's result status, as the console, tarvctl,
// the editor and the fleet read results: the status byte as a signed byte,
// the error result's text, and the layouts without a status byte that still
// carry a failure.

#include <gtest/gtest.h>

#include <string>

#include "common/mcmd/reply_status.h"
#include "tests/support/bytes.h"
#include "tests/support/failure_of.h"

namespace {

using namespace tarv::testing;
namespace mc = kvnd::multicommand;

// Statuses 00 to 7F count as success, so 05 passes although it is not zero. From 80 up the byte is
// negative: FE is -2, which appears in the generic text. Text after the status takes precedence
// over the built-in wording, and an empty result is an error because it has no status to read.
TEST(reply_status, status_bytes_and_error_results) {
  struct result_case {
    const char* name;
    bytes result;
    std::string failure;
  };
  const result_case cases[] = {
      {"success", hex("00 2A"), ""},
      {"positive_status", hex("05"), ""},
      {"error_with_text", hex("81") + text("Invalid service area/bound id requested!"),
       "Invalid service area/bound id requested!"},
      {"unsupported_without_text", hex("80"), "multi-command not implemented"},
      {"failure_without_text", hex("81"), "unspecified multi-command error"},
      {"other_negative", hex("FE"), "multi-command error -2"},
      {"empty", {}, "bad multi-command response"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failure_of([&] { mc::after_status(c.result); }), c.failure);
  }
  // The reader handed back stands behind the status byte, so callers read their first field at
  // once.
  EXPECT_EQ(mc::after_status(hex("00 2A")).read<std::uint8_t>(), 0x2A);
}

// Callers tell an unsupported command from a failed one by the status, not by the text, which
// comes from the device and may vary.
TEST(reply_status, a_failure_keeps_its_status) {
  try {
    mc::after_status(hex("80") + text("This device does not support requested multi-command (219)"));
    FAIL() << "no failure";
  } catch (const mc::command_failure& failure) {
    EXPECT_EQ(failure.status(), mc::unsupported_status);
    EXPECT_TRUE(failure.unsupported());
    EXPECT_STREQ(failure.what(), "This device does not support requested multi-command (219)");
  }
  try {
    mc::after_status(hex("81") + text("overflow"));
    FAIL() << "no failure";
  } catch (const mc::command_failure& failure) {
    EXPECT_EQ(failure.status(), mc::failed_status);
    EXPECT_FALSE(failure.unsupported());
  }
  EXPECT_THROW(mc::after_status({}), mc::bad_response);
}

TEST(reply_status, layouts_without_a_status_byte) {
  // C0 has bit 7 set, yet this is a good result: twelve bytes are expected and twelve came, so the
  // length decides before the first byte is looked at. Only a result of another length is read as
  // a failure, as with the nine bytes of the next line; if bit 7 is clear too, it is a bad
  // response.
  EXPECT_EQ(failure_of([] { mc::sized(hex("C0 A8 00 01 FF FF FF 00 C0 A8 00 FE"), 12); }), "");
  EXPECT_EQ(failure_of([] { mc::sized(hex("81") + text("overflow"), 12); }), "overflow");
  EXPECT_EQ(failure_of([] { mc::sized(hex("00 01"), 4); }), "bad multi-command response");
  EXPECT_EQ(failure_of([] {
              mc::leading_small(hex("80") + text("This device does not support requested multi-command (232)"));
            }),
            "This device does not support requested multi-command (232)");
  EXPECT_EQ(failure_of([] { mc::leading_small(hex("00 00 00 00")); }), "");
  // Here an empty result is the normal answer, unlike in after_status, where it throws.
  EXPECT_EQ(failure_of([] { mc::no_result({}); }), "");
  EXPECT_EQ(failure_of([] { mc::no_result(hex("81") + text("boom")); }), "boom");
}

TEST(reply_status, bit_7_marks_a_failure) {
  // The counter is wider than the status byte: a std::uint8_t would wrap from FF to 0 and the loop
  // would not end.
  for (unsigned status = 0; status <= 0xFF; ++status) {
    EXPECT_EQ(mc::is_failure(static_cast<std::uint8_t>(status)), status >= 0x80) << status;
  }
}

}  // namespace
