// The version-2 engine over a scripted link: what the daemon's client and
// libferrycast2 are given differently. A get's refused open is read by its
// length first for the daemon (a refusal whose text makes the result any
// other length than 9 bytes is the size fault {InitializeRsp, Size, L}) and
// by its status for the library (the refusal with the peer's text).

#include "common/ferrycast/v2/engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ferrycast/v2/client_error.h"
#include "tests/support/bytes.h"

namespace {

namespace engine = kvnd::ferrycast::v2::engine;
namespace client = kvnd::ferrycast::v2::client;
using tarv::testing::bytes;
using tarv::testing::hex;
using tarv::testing::text;
using tarv::testing::operator+;

// Answers the open with the result given; nothing else may happen.
class scripted_link final : public engine::link {
 public:
  explicit scripted_link(bytes result) : result_(std::move(result)) {}

  std::uint16_t local_port() const override { return 4000; }
  std::span<const std::uint8_t> open(std::uint8_t, std::span<const std::uint8_t>) override { return result_; }
  void attach(std::uint16_t, std::uint16_t) override { ADD_FAILURE() << "attached after a refusal"; }
  std::uint16_t session() const override { return 0; }
  void send(std::uint32_t, std::span<const std::uint8_t>) override { ADD_FAILURE() << "sent after a refusal"; }
  std::optional<std::span<const std::uint8_t>> receive(std::uint32_t) override { return std::nullopt; }
  void start_round() override {}
  void sent(std::uint32_t) override {}

 private:
  bytes result_;
};

class no_file final : public engine::target {
 public:
  void reserve(std::uint32_t) override { ADD_FAILURE() << "reserved after a refusal"; }
  void write(std::uint32_t, const void*, std::uint32_t) override {}
};

// What the get fails with: "mcm 0x81 gone" or "error 8 24 5".
std::string outcome(const bytes& result, bool by_status) {
  scripted_link link(result);
  no_file file;
  engine::observer nobody;
  engine::parameters given;
  given.get_refusal_by_status = by_status;
  try {
    engine::get(link, given, "x", file, nobody);
  } catch (const client::mcm_error& e) {
    return "mcm " + std::to_string(e.status()) + " " + e.what();
  } catch (const client::error& e) {
    return "error " + std::to_string(e.major_code()) + " " + std::to_string(e.minor_code()) + " " +
           std::to_string(e.value());
  }
  return "accepted";
}

TEST(ferrycast_engine, a_gets_refusal_is_read_by_length_or_by_status_as_each_client_is_given) {
  struct case_ {
    const char* what;
    bytes result;
    const char* by_length;  // the daemon's client
    const char* by_status;  // libferrycast2
  };
  const case_ cases[] = {
      {"bare text of the command protocol", hex("81") + text("invalid name"), "error 8 24 13", "mcm 129 invalid name"},
      {"counted text, longer than an acceptance", hex("05 00 00 00 0A") + text("No storage"), "error 8 24 15",
       "mcm 5 No storage"},
      {"counted text in exactly 9 bytes", hex("81 00 00 00 04") + text("gone"), "mcm 129 gone", "mcm 129 gone"},
      {"a status alone", hex("80"), "error 8 24 1", "error 8 24 1"},
  };
  for (const case_& c : cases) {
    EXPECT_EQ(outcome(c.result, false), c.by_length) << c.what;
    EXPECT_EQ(outcome(c.result, true), c.by_status) << c.what;
  }
}

}  // namespace
