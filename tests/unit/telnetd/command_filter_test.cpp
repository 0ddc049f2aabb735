// The telnet command filter: byte sequences in, the data kept and the
// commands seen out. Every case must come out the same however the bytes are
// cut into reads.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "telnetd/command_filter.h"
#include "tests/support/bytes.h"

namespace {

using namespace tarv::testing;

// Writes each event as text: "cmd FB 1F", "sb 1F: 00 50 00 18".
class recorder final : public telnet::command_filter::events {
 public:
  // Events in the order they came. The tests compare whole vectors, so a swapped order fails as a
  // missing event does.
  std::vector<std::string> seen;

  void command(std::uint8_t verb, std::uint8_t option) override { seen.push_back("cmd " + to_hex({verb, option})); }
  void subnegotiation(std::uint8_t option, std::span<const std::uint8_t> payload) override {
    // The payload is turned into text during the call, so nothing here holds on to the span
    // afterwards. An empty payload leaves "sb 1F: " with its trailing space, which the
    // empty_subnegotiation case expects.
    seen.push_back("sb " + to_hex({option}) + ": " + to_hex(bytes(payload.begin(), payload.end())));
  }
};

// The data of all reads joined together, and the events of all reads in one list, so that results
// from different read sizes can be compared directly.
struct outcome {
  bytes data;
  std::vector<std::string> events;
};

// Feeds input in reads of at most `read_size` bytes (0: all at once).
outcome filter(const bytes& input, std::size_t read_size = 0) {
  // One recorder and one filter serve all the reads of a call: the state of a command cut between
  // two reads has to live on in the filter.
  recorder events;
  telnet::command_filter filter(events);
  outcome result;
  for (std::size_t at = 0; at < input.size();) {
    // With 0 the first read takes everything and the loop ends. Otherwise the last read is trimmed
    // to what is left: 5 bytes in reads of 2 go in as 2, 2 and 1.
    const std::size_t size = read_size == 0 ? input.size() : std::min(read_size, input.size() - at);
    bytes read(input.begin() + at, input.begin() + at + size);
    // The filter works in place, moving the kept bytes to the front and returning how many there
    // are. The resize cuts off what lies behind them.
    read.resize(filter.remove_commands(read));
    result.data = result.data + read;
    // Advances by the bytes fed in, not by those kept, which may be none.
    at += size;
  }
  result.events = events.seen;
  return result;
}

// The name also becomes the end of the test's name, so it has to be unique and made of letters,
// digits and underscores.
struct filter_case {
  const char* name;
  bytes input;
  bytes data;
  std::vector<std::string> events;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// filter_case. A failure then shows the case's name.
void PrintTo(const filter_case& c, std::ostream* out) { *out << c.name; }

class filter_cases : public testing::TestWithParam<filter_case> {};

TEST_P(filter_cases, in_one_read) {
  const outcome out = filter(GetParam().input);
  EXPECT_EQ(to_hex(out.data), to_hex(GetParam().data));
  EXPECT_EQ(out.events, GetParam().events);
}

TEST_P(filter_cases, cut_at_every_place) {
  const filter_case& c = GetParam();
  // Both parts hold at least one byte: FF FB 1F is cut as FF | FB 1F and as FF FB | 1F. Each cut
  // gets a fresh filter, so nothing carries over from the one before.
  for (std::size_t cut = 1; cut < c.input.size(); ++cut) {
    SCOPED_TRACE("cut after " + std::to_string(cut));
    recorder events;
    telnet::command_filter filter(events);
    bytes first(c.input.begin(), c.input.begin() + static_cast<std::ptrdiff_t>(cut));
    bytes second(c.input.begin() + static_cast<std::ptrdiff_t>(cut), c.input.end());
    first.resize(filter.remove_commands(first));
    second.resize(filter.remove_commands(second));
    EXPECT_EQ(to_hex(first + second), to_hex(c.data));
    EXPECT_EQ(events.seen, c.events);
  }
}

// Here a single command crosses several read boundaries, which a cut into two parts cannot show.
TEST_P(filter_cases, byte_by_byte) {
  const outcome out = filter(GetParam().input, 1);
  EXPECT_EQ(to_hex(out.data), to_hex(GetParam().data));
  EXPECT_EQ(out.events, GetParam().events);
}

// FB to FE take an option byte, FA runs up to FF F0, and a doubled FF stands for one byte FF.
// After a carriage return one NUL or line feed is swallowed, but 0D FF FB 1F 0A keeps its 0A
// because a command came between.
INSTANTIATE_TEST_SUITE_P(
    telnet, filter_cases,
    testing::Values(
        filter_case{"plain_text", text("ls -l"), text("ls -l"), {}},
        filter_case{"will_naws", hex("FF FB 1F"), {}, {"cmd FB 1F"}},
        filter_case{"every_verb",
                    hex("FF FB 01 FF FC 03 FF FD 18 FF FE 22"),
                    {},
                    {"cmd FB 01", "cmd FC 03", "cmd FD 18", "cmd FE 22"}},
        filter_case{"data_around_a_command", text("ab") + hex("FF FD 01") + text("cd"), text("abcd"), {"cmd FD 01"}},
        filter_case{"window_size", hex("FF FA 1F 00 50 00 18 FF F0"), {}, {"sb 1F: 00 50 00 18"}},
        filter_case{"data_after_window_size",
                    hex("FF FA 1F 00 84 00 2B FF F0") + text("x\r"),
                    text("x\r"),
                    {"sb 1F: 00 84 00 2B"}},
        filter_case{"escaped_255_in_subnegotiation", hex("FF FA 1F 00 FF FF 00 18 FF F0"), {}, {"sb 1F: 00 FF 00 18"}},
        filter_case{
            "other_command_inside_subnegotiation_dropped", hex("FF FA 18 00 FF F1 41 FF F0"), {}, {"sb 18: 00 41"}},
        filter_case{"empty_subnegotiation", hex("FF FA 1F FF F0") + text("z"), text("z"), {"sb 1F: "}},
        filter_case{"terminal_type_subnegotiation",
                    hex("FF FA 18 00") + text("XTERM") + hex("FF F0"),
                    {},
                    {"sb 18: 00 58 54 45 52 4D"}},
        filter_case{"escaped_255_is_data", text("a") + hex("FF FF") + text("b"), text("a") + hex("FF") + text("b"), {}},
        filter_case{"two_byte_commands_keep_next_byte",
                    hex("FF F1") + text("a") + hex("FF F6") + text("b") + hex("FF F4"),
                    text("ab"),
                    {}},
        filter_case{
            "cr_nul_is_a_carriage_return", text("id") + hex("0D 00") + text("w") + hex("0D 00"), text("id\rw\r"), {}},
        filter_case{"cr_lf_is_a_carriage_return", text("root\r\npass\r\n"), text("root\rpass\r"), {}},
        filter_case{"lone_nul_and_lf_are_data", hex("00") + text("a\nb"), hex("00") + text("a\nb"), {}},
        filter_case{"command_after_cr_ends_the_line_end", hex("0D FF FB 1F 0A"), hex("0D 0A"), {"cmd FB 1F"}},
        filter_case{"cr_cr_lf", hex("0D 0D 0A"), hex("0D 0D"), {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(command_filter, unfinished_command_waits_for_its_rest) {
  recorder events;
  telnet::command_filter filter(events);
  bytes first = text("ab") + hex("FF");
  // The FF is held back in the filter and not counted as data, since the next byte decides what it
  // means.
  EXPECT_EQ(filter.remove_commands(first), 2u);
  EXPECT_TRUE(events.seen.empty());
  bytes second = hex("FB");
  EXPECT_EQ(filter.remove_commands(second), 0u);
  EXPECT_TRUE(events.seen.empty());
  bytes third = hex("1F") + text("c");
  EXPECT_EQ(filter.remove_commands(third), 1u);
  // The option byte is gone and the data has moved to the front of the buffer.
  EXPECT_EQ(third[0], 'c');
  EXPECT_THAT(events.seen, testing::ElementsAre("cmd FB 1F"));
}

TEST(command_filter, overlong_subnegotiation_is_dropped_whole) {
  // One byte over the capacity. The value 0x41 needs no escape, so the bytes sent and the payload
  // bytes are the same in number. The filter must still find the closing FF F0, or "ok" would be
  // lost with the rest.
  const bytes payload(telnet::command_filter::payload_capacity + 1, 0x41);
  const outcome too_long = filter(hex("FF FA 18") + payload + hex("FF F0") + text("ok"));
  EXPECT_EQ(too_long.data, text("ok"));
  EXPECT_TRUE(too_long.events.empty());

  // Exactly the capacity still fits; the option byte 18 does not count towards it.
  const bytes fitting(telnet::command_filter::payload_capacity, 0x41);
  const outcome longest = filter(hex("FF FA 18") + fitting + hex("FF F0"));
  EXPECT_EQ(longest.events.size(), 1u);
}

// Whatever a client sends, the filter keeps no more than it was given, and
// how the bytes are cut into reads changes nothing.
TEST(command_filter, random_input_is_taken_apart_the_same_in_any_reads) {
  // A fixed seed, so that a failing round comes back on the next run.
  std::mt19937 random(1207);
  for (int round = 0; round < 200; ++round) {
    bytes input(1 + random() % 600);
    // Every third byte from the command range, so that commands abound.
    for (auto& b : input) b = static_cast<std::uint8_t>(random() % 3 == 0 ? 240 + random() % 16 : random() % 256);
    // The input in one read is the reference for the two ways of cutting it below.
    const outcome whole = filter(input);
    EXPECT_LE(whole.data.size(), input.size());
    for (const std::size_t read_size : {std::size_t{1}, std::size_t{1 + random() % 17}}) {
      const outcome in_reads = filter(input, read_size);
      EXPECT_EQ(in_reads.data, whole.data);
      EXPECT_EQ(in_reads.events, whole.events);
    }
  }
}

}  // namespace
