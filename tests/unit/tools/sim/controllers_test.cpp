// The simulated controllers' replies, without sockets and on a clock the
// test sets: framing, registers that read back, schedules and faults.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/sim/acu/orbit/orbit_controller.h"
#include "tools/sim/acu/seatel/seatel_controller.h"
#include "tools/sim/acu/slb/pass_persist.h"
#include "tools/sim/acu/slb/slb_objects.h"
#include "tools/sim/acu/state_schedule.h"
#include "tools/sim/acu/vexa/vexa_controller.h"

namespace {

using namespace tarv::sim;

// One point at speed 0 never moves, so the heading has to be given: 123.4. Route points are
// latitude first, here 51.5 N, 0.1 W. The expected positions and headings in most tests below come
// from this route.
const route still = route::sail({{51.5, -0.1}}, 0, false, 123.4);

// The terminator is added as a counted one-character string; appending the literal "\0" would add
// nothing, since it reads as an empty C string.
std::string nul_ended(const std::string& text) { return text + std::string(1, '\0'); }

TEST(state_schedule, periods_and_cycle) {
  // Each period is state@start+length in seconds, with the start included: blockage covers 10 to
  // 15 and failure 12 to 22. Outside them the state is tracking. With a cycle of 30, second 40 is
  // second 10 again.
  const state_schedule s(parse_periods("blockage@10+5,failure@12+10"), 30);
  EXPECT_EQ(s.at(9.9), antenna_state::tracking);
  EXPECT_EQ(s.at(10), antenna_state::blockage);
  EXPECT_EQ(s.at(14.9), antenna_state::blockage) << "the first covering period wins";
  EXPECT_EQ(s.at(16), antenna_state::failure);
  EXPECT_EQ(s.at(40), antenna_state::blockage);
  // In turn: no times, an unknown state, a start that is not a number, and a negative length.
  for (const char* bad : {"blockage", "bad@1+2", "blockage@x+2", "blockage@1+-2"}) {
    EXPECT_THROW(parse_periods(bad), std::invalid_argument) << bad;
  }
}

TEST(seatel_controller, greets_and_frames_its_replies) {
  double now = 0;
  seatel_controller c({}, still, state_schedule(parse_periods("blockage@5+1"), 0), [&] { return now; });
  auto talk = c.open_session();
  EXPECT_EQ(talk->greeting(), "Seatel antenna controller (simulated)\r\n");
  // H and S are answered as soon as their letter arrives, while T waits for its carriage return.
  // So this chunk gives three replies and leaves T347 in the session's buffer until the next
  // receive completes it.
  const auto replies = talk->receive("?@\rHST347");
  ASSERT_EQ(replies.size(), 3u);
  // Degrees and minutes run together: 51.5 N is 5130 and 0.1 W is 00006. The heading is in tenths,
  // so 123.4 reads 1234.
  EXPECT_EQ(replies[0].reply, "@5130,N,00006,W,\r");
  EXPECT_EQ(replies[1].reply, "H1234\r");
  EXPECT_EQ(replies[2].reply, "SH@@@\r");
  const auto rest = talk->receive("0\r");
  ASSERT_EQ(rest.size(), 1u);
  EXPECT_EQ(rest[0].command, "T3470");
  EXPECT_EQ(rest[0].reply, "T3470\r\n>");
  now = 5.5;
  // The blockage from 5 to 6 turns one status character from @ (0x40) into D (0x44), a single bit.
  EXPECT_EQ(c.answer("S").reply, "SHD@@\r");
}

TEST(seatel_controller, registers_read_back_what_was_set) {
  seatel_controller c({}, still, {}, [] { return 0.0; });
  c.answer("T3470");
  c.answer("mW004");
  c.answer("c1234");
  c.answer("d2500");
  // Settings read back as two registers, high byte then low byte: 3470 = 13 * 256 + 142 in mh and
  // mi, 1234 = 4 * 256 + 210 in mq and mr. For d2500, ms and mt hold 39 * 256 + 16 = 10000, four
  // times the value sent.
  EXPECT_EQ(c.answer("mh999").reply, "m0013\r\n>");
  EXPECT_EQ(c.answer("mi999").reply, "m0142\r\n>");
  EXPECT_EQ(c.answer("mW999").reply, "m0004\r\n>");
  EXPECT_EQ(c.answer("mq999").reply, "m0004\r\n>");
  EXPECT_EQ(c.answer("mr999").reply, "m0210\r\n>");
  EXPECT_EQ(c.answer("ms999").reply, "m0039\r\n>");
  EXPECT_EQ(c.answer("mt999").reply, "m0016\r\n>");
  // Refusals are ERR> alone, without a carriage return: here for a T with too few digits and for
  // mW003, although mW004 was taken above.
  EXPECT_EQ(c.answer("T99").reply, "ERR>");
  EXPECT_EQ(c.answer("mW003").reply, "ERR>");
  EXPECT_EQ(c.answer("^0011").reply, "^0011\r\n>");
}

TEST(seatel_controller, faults) {
  seatel_settings faulty;
  // Each fault names the start of the commands it hits, so "c" covers c1234 and "T" covers T3470.
  faulty.corrupt = {"H"};
  faulty.refuse = {"c"};
  faulty.stuck = {"T"};
  faulty.silent = {"?@"};
  seatel_controller c(faulty, still, {}, [] { return 0.0; });
  // The literal is split because a hex escape takes every hex digit after it; in one piece,
  // \x011234 would be read as a single oversized character.
  EXPECT_EQ(c.answer("H").reply,
            "H\x01"
            "1234\r");
  EXPECT_EQ(c.answer("c1234").reply, "ERR>");
  // A stuck command is acknowledged exactly as a working one. Only reading the register shows that
  // nothing was stored: mi gives 0 where the test above got 142.
  EXPECT_EQ(c.answer("T3470").reply, "T3470\r\n>");
  EXPECT_EQ(c.answer("mi999").reply, "m0000\r\n>");
  EXPECT_TRUE(c.answer("?@").silent);
}

TEST(orbit_controller, initialises_then_takes_settings_that_read_back) {
  double now = 0;
  orbit_settings settings;
  settings.inertial_time = 10;
  orbit_controller c(settings, still, {}, [&] { return now; });
  EXPECT_EQ(c.answer("$0vr/od/imus(st,ti)$").reply, "$Y I,10\xFF");
  EXPECT_EQ(c.answer("$0cr/od/mode$").reply, nul_ended("$Y init"));
  // Until start-up ends, a mode change is refused, and reading the mode gives init.
  EXPECT_EQ(c.answer("$0cw/od/mode/acqs$").reply, nul_ended("$N not ready"));
  now = 10;
  EXPECT_EQ(c.answer("$0vr/od/imus(st,ti)$").reply, "$Y R,0\xFF");
  EXPECT_EQ(c.answer("$0cr/od/mode$").reply, nul_ended("$Y stept"));
  // A write carries its value as the last path element and is answered with an empty value.
  // Reading the same path without that element returns the text as sent, trailing zeros included.
  EXPECT_EQ(c.answer("$0cw/os/satset/lon/-50.000$").reply, nul_ended("$Y "));
  EXPECT_EQ(c.answer("$0cw/ms/rcv/freq/1234.567$").reply, nul_ended("$Y "));
  EXPECT_EQ(c.answer("$0cw/ms/nbr/ifbw/2500$").reply, nul_ended("$Y "));
  EXPECT_EQ(c.answer("$0cw/os/polcmd/hl$").reply, nul_ended("$Y "));
  EXPECT_EQ(c.answer("$0cw/od/mode/acqs$").reply, nul_ended("$Y "));
  EXPECT_EQ(c.answer("$0cr/od/mode$").reply, nul_ended("$Y acqs"));
  EXPECT_EQ(c.answer("$0cr/os/satset/lon$").reply, nul_ended("$Y -50.000"));
  EXPECT_EQ(c.answer("$0cr/ms/rcv/freq$").reply, nul_ended("$Y 1234.567"));
  EXPECT_EQ(c.answer("$0cr/ms/nbr/ifbw$").reply, nul_ended("$Y 2500"));
  EXPECT_EQ(c.answer("$0cr/os/polcmd$").reply, nul_ended("$Y hl"));
  EXPECT_EQ(c.answer("$0cr/od/shipc(lat,lon)$").reply, nul_ended("$Y 51.500000,-0.100000"));
  EXPECT_EQ(c.answer("$0cr/od/shipm/comp$").reply, nul_ended("$Y 123.40"));
  // Only the clock moves here: the acquisition begun at 10 has ended by 16 without another
  // command.
  now = 16;
  EXPECT_EQ(c.answer("$0cr/od/mode$").reply, nul_ended("$Y stept")) << "the acquisition is over";
}

TEST(orbit_controller, refuses_what_it_cannot_take) {
  orbit_settings settings;
  settings.inertial_time = 0;
  // Keys leave out the leading $0c and match the start of the path, so this one also covers
  // /lon/13.000. The replies to xl and abc carry the same words but come from the controller's own
  // checks of the value.
  settings.refuse["w/os/satset"] = "bad value";
  settings.silent = {"r/od/shipm"};
  orbit_controller c(settings, still, state_schedule(parse_periods("failure@0+1"), 0), [] { return 0.5; });
  EXPECT_EQ(c.answer("$0cw/os/satset/lon/13.000$").reply, nul_ended("$N bad value"));
  EXPECT_TRUE(c.answer("$0cr/od/shipm/comp$").silent);
  // The clock stands at 0.5, inside the failure from 0 to 1, so the position is withheld.
  EXPECT_EQ(c.answer("$0cr/od/shipc(lat,lon)$").reply, nul_ended("$N sensor failure"));
  EXPECT_EQ(c.answer("$0cw/os/polcmd/xl$").reply, nul_ended("$N bad value"));
  EXPECT_EQ(c.answer("$0cw/ms/rcv/freq/abc$").reply, nul_ended("$N bad value"));
  EXPECT_EQ(c.answer("$0cr/nowhere$").reply, nul_ended("$N unknown command"));
  EXPECT_EQ(c.answer("0cr/od/mode").reply, nul_ended("$N bad frame"));
}

using datagram = std::vector<std::uint8_t>;

datagram bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// The left side is taken by value and extended, so a chain of + builds a header, a position and a
// text from left to right without changing the operands.
datagram operator+(datagram a, const datagram& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(vexa_controller, answers_each_message) {
  transcript silent;
  vexa_settings settings;
  settings.highest_version = 3;
  settings.identity = "V,X,1,2,3";
  settings.satellite = -1.5;
  double now = 0;
  vexa_controller c(
      settings, still, state_schedule(parse_periods("searching@5+1"), 0), [&] { return now; }, silent);
  // A request is type, sequence, then its body. A reply is 0x80, the same sequence, a status with
  // 0 for success, then its body: here the version in two bytes, high byte first, and the
  // identity.
  EXPECT_EQ(c.answer(datagram{0, 7, 0, 1})->bytes, datagram({0x80, 7, 0, 0, 3}) + bytes_of("V,X,1,2,3"));
  EXPECT_EQ(c.answer(datagram{1, 8})->bytes, datagram({0x80, 8, 0}) + bytes_of("V,X,1,2,3"));
  // 0.1 W, 51.5 N, heading 123.4: 0xFFFE7960, 0x0311D3E0, 0x075AEF40.
  const datagram place{0xFF, 0xFE, 0x79, 0x60, 0x03, 0x11, 0xD3, 0xE0, 0x07, 0x5A, 0xEF, 0x40};
  // After the status comes one byte for the state, 0 for tracking and 1 for searching, then
  // longitude, latitude and heading as big-endian millionths of a degree, and the state's name.
  EXPECT_EQ(c.answer(datagram{2, 9, 0xFF})->bytes, datagram({0x80, 9, 0, 0}) + place + bytes_of("tracking"));
  now = 5;
  // Type 4 differs from type 2 by the satellite longitude before the position: -1.5 degrees is
  // -1500000, or 0xFFE91CA0.
  EXPECT_EQ(c.answer(datagram{4, 10, 0xFF, 3})->bytes,
            datagram({0x80, 10, 0, 1, 0xFF, 0xE9, 0x1C, 0xA0}) + place + bytes_of("searching"));
  // 0x00C65D40 is 13000000, 13 degrees east; all bytes after those four are kept as the tuning
  // text. The acknowledgement is the bare header.
  EXPECT_EQ(c.answer(datagram{3, 11, 0x00, 0xC6, 0x5D, 0x40} + bytes_of("trkFreq=1.0000\n"))->bytes,
            datagram({0x80, 11, 0}));
  EXPECT_EQ(c.satellite(), 13000000);
  EXPECT_EQ(c.tuning(), "trkFreq=1.0000\n");
  // Two bytes cannot hold the four-byte longitude, so the status is 2. A single byte, in the last
  // check, has no sequence to answer with and gets no reply.
  EXPECT_EQ(c.answer(datagram{3, 12, 0, 0})->bytes, datagram({0x80, 12, 2}) + bytes_of("malformed request"));
  EXPECT_EQ(c.answer(datagram{9, 13})->bytes, datagram({0x80, 13, 1}) + bytes_of("unknown message type"));
  EXPECT_FALSE(c.answer(datagram{4}).has_value()) << "not a request";
}

TEST(vexa_controller, a_first_version_controller_does_not_know_the_second_status_request) {
  transcript silent;
  vexa_settings settings;
  settings.highest_version = 0;
  vexa_controller c(
      settings, still, {}, [] { return 0.0; }, silent);
  // The same request got version 3 in the test above, so the reply carries the configured version
  // and does not echo the request.
  EXPECT_EQ(c.answer(datagram{0, 2, 0, 1})->bytes[4], 0);
  EXPECT_EQ(c.answer(datagram{4, 3, 0, 0})->bytes[2], vexa_controller::unknown_message);
}

TEST(vexa_controller, faults_hit_the_requests_of_their_type) {
  transcript silent;
  vexa_settings settings;
  // A rule is type, an optional :number and an optional =argument. Numbers count the requests of
  // that type alone, and a dropped request counts too: the first type 2 is lost, the second
  // carries the old sequence, and the third is normal.
  settings.drop = {parse_fault_rule("2:1", false)};
  settings.stale = {parse_fault_rule("2:2", false)};
  settings.truncated = {parse_fault_rule("1", false)};
  settings.unmarked = {parse_fault_rule("0:1", false)};
  settings.delay = {{parse_fault_rule("0=250", true), std::chrono::milliseconds(250)}};
  settings.error = {parse_error_rule(parse_fault_rule("3:1=7 antenna busy", true))};
  vexa_controller c(
      settings, still, {}, [] { return 0.0; }, silent);
  EXPECT_FALSE(c.answer(datagram{2, 5, 0}).has_value());
  EXPECT_EQ(c.answer(datagram{2, 5, 0})->bytes[1], 4) << "the sequence before";
  EXPECT_EQ(c.answer(datagram{2, 6, 0})->bytes[1], 6);
  EXPECT_EQ(c.answer(datagram{1, 7})->bytes, datagram({0x80, 7}));
  const auto negotiated = c.answer(datagram{0, 8, 0, 1});
  EXPECT_EQ(negotiated->bytes[0], 0) << "no reply mark";
  // The delay is returned with the reply, so the test can check it without timing anything.
  EXPECT_EQ(negotiated->delay, std::chrono::milliseconds(250));
  EXPECT_EQ(c.answer(datagram{0, 9, 0, 1})->bytes[0], 0x80);
  EXPECT_EQ(c.answer(datagram{3, 10, 0, 0, 0, 1})->bytes, datagram({0x80, 10, 7}) + bytes_of("antenna busy"));
  EXPECT_EQ(c.satellite(), 0) << "a refused request changes nothing";
  // The error rule is limited to one request, so the same setting now succeeds and takes effect.
  EXPECT_EQ(c.answer(datagram{3, 11, 0, 0, 0, 1})->bytes, datagram({0x80, 11, 0}));
  EXPECT_EQ(c.satellite(), 1);
}

TEST(vexa_controller, fault_rules) {
  const fault_rule every = parse_fault_rule("4", false);
  EXPECT_TRUE(every.covers(4, 1000));
  EXPECT_FALSE(every.covers(3, 1));
  const fault_rule first_two = parse_fault_rule("0:2=12 a b", true);
  EXPECT_TRUE(first_two.covers(0, 2));
  EXPECT_FALSE(first_two.covers(0, 3));
  EXPECT_EQ(first_two.argument, "12 a b");
  // The argument splits at its first space: 12 is the status and the rest, spaces included, is the
  // text.
  const error_rule error = parse_error_rule(first_two);
  EXPECT_EQ(error.status, 12);
  EXPECT_EQ(error.text, "a b");
  // A type must fit in one byte, so 256 and -1 fail. The flag works both ways: an argument that is
  // not expected is refused, as is a missing one.
  for (const auto& [text, with_argument] : std::vector<std::pair<std::string, bool>>{
           {"x", false}, {"256", false}, {"1:y", false}, {"1=2", false}, {"1", true}, {"-1", false}}) {
    EXPECT_THROW(parse_fault_rule(text, with_argument), std::invalid_argument) << text;
  }
  // Status 0 would mean success and 256 does not fit the status byte.
  EXPECT_THROW(parse_error_rule(parse_fault_rule("3=0", true)), std::invalid_argument);
  EXPECT_THROW(parse_error_rule(parse_fault_rule("3=256", true)), std::invalid_argument);
}

const std::string position_oid = ".1.3.6.1.4.1.1489.318.1.1.1.2.15.0";
const std::string heading_oid = ".1.3.6.1.4.1.1489.318.1.1.2.35.0";
const std::string longitude_oid = ".1.3.6.1.4.1.1489.318.1.1.1.1.4.1.0";

// mkdtemp writes the real name over the X's, so it needs a writable array and not a literal.
// Declared before the objects that use it, the directory is removed only after they are destroyed.
struct state_dir {
  state_dir() {
    char name[] = "/tmp/tarv-slb-XXXXXX";
    path = ::mkdtemp(name);
  }
  ~state_dir() { std::filesystem::remove_all(path); }
  std::string path;
};

TEST(slb_objects, position_and_heading_follow_the_route_until_written) {
  const state_dir dir;
  double now = 0;
  const route south = route::sail({{50, -1}, {49, -1}}, 60, false);
  slb_objects objects(dir.path, south, [&] { return now; });
  EXPECT_EQ(objects.get(position_oid)->value, "50.000000,-1.000000");
  EXPECT_EQ(objects.get(heading_oid)->value, "180.00");
  now = 1800;
  char expected[64];
  // The expected latitude comes from the route itself, so this compares the format and the clock
  // exactly; the looser check below shows that the ship moved: 60 knots for 1800 s is 30 nautical
  // miles, half a degree.
  std::snprintf(expected, sizeof expected, "%.6f,-1.000000", south.at(now).latitude);
  EXPECT_EQ(objects.get(position_oid)->value, expected);
  EXPECT_LT(south.at(now).latitude, 49.6) << "about half a degree south after half an hour at 60 knots";
  // A written position replaces the route's from then on and is returned as written, without being
  // padded to six decimals.
  EXPECT_EQ(objects.set(position_oid, "string", "1,2"), "DONE");
  EXPECT_EQ(objects.get(position_oid)->value, "1,2");
  EXPECT_EQ(objects.get(position_oid)->type, "string");
}

TEST(slb_objects, settings_are_kept_in_the_state_directory) {
  const state_dir dir;
  slb_objects objects(dir.path, still, [] { return 0.0; });
  EXPECT_EQ(objects.get(longitude_oid)->value, "0.00");
  EXPECT_EQ(objects.set(longitude_oid, "string", "-50.00"), "DONE");
  std::ifstream stored(dir.path + "/satellite-longitude");
  // The file holds the bare value, with no newline or type.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(stored), {}), "-50.00");
  EXPECT_EQ(objects.set(longitude_oid, "integer", "5"), "wrong-type");
  EXPECT_EQ(objects.set(".1.3.6.1.4.1.1489.318.1.9", "string", "5"), "not-writable");
  EXPECT_FALSE(objects.get(".1.3.6.1.4.1.1489.318.1.9").has_value());
}

TEST(slb_objects, get_next_walks_in_oid_order) {
  const state_dir dir;
  slb_objects objects(dir.path, still, [] { return 0.0; });
  std::vector<std::string> walked;
  // The starting OID is a prefix and not an object itself. Each call must return an OID after the
  // one given, or this loop would not end; past the heading there is none.
  for (auto next = objects.get_next(".1.3.6.1.4.1.1489.318"); next; next = objects.get_next(next->oid)) {
    walked.push_back(next->oid);
  }
  EXPECT_EQ(walked, (std::vector<std::string>{".1.3.6.1.4.1.1489.318.1.1.1.1.1.1.1.1.0",
                                              ".1.3.6.1.4.1.1489.318.1.1.1.1.2.3.4.1.0", longitude_oid, position_oid,
                                              heading_oid}));
}

TEST(pass_persist, answers_snmpd_line_by_line) {
  const state_dir dir;
  slb_objects objects(dir.path, still, [] { return 0.0; });
  transcript silent;
  // A set takes two more lines, the OID and then type and value, whose quotes are dropped before
  // storing. The blank line after it gets no reply, an unknown command gets NONE, and serving
  // stops when the input ends.
  std::istringstream in("PING\nget\n" + heading_oid + "\nget\n.1.2\nset\n" + longitude_oid +
                        "\nstring \"13.00\"\n\ngetnext\n" + position_oid + "\nbogus\n");
  std::ostringstream out;
  serve_pass_persist(in, out, objects, silent);
  EXPECT_EQ(out.str(),
            "PONG\n" + heading_oid + "\nstring\n123.40\nNONE\nDONE\n" + heading_oid + "\nstring\n123.40\nNONE\n");
  EXPECT_EQ(objects.get(longitude_oid)->value, "13.00");
}

}  // namespace
