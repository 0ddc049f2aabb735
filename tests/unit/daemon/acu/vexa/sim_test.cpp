// The VEXA driver against the VEXA controller simulator over real UDP on
// loopback: version negotiation and its outcomes, the status requests of
// each version, the satellite request, sequence numbers, resends, the
// time-out and the controller's error statuses.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "daemon/acu/errors.h"
#include "daemon/acu/vexa/exception.h"
#include "daemon/acu/vexa/vexa_acu.h"
#include "tests/support/acu_simulator.h"
#include "tests/support/event_recorder.h"

namespace {

using namespace kvnd::acu;
using tarv::testing::acu_simulator;
using tarv::testing::event_recorder;
using testing::ElementsAre;

constexpr int patient_ms = 1000;  // no time-out expected
constexpr int brief_ms = 400;     // time-outs expected

const std::string negotiation_event = "4/2 VEXA version negotiation-set to version:  ";
// What the driver sends to negotiate: versions 0 to 1 and its identity.
const std::string negotiation_payload = "26 \\x00\\x01Korvane,TARV,n/a,n/a,n/a";

struct received {
  // As the tests below show, 0 negotiates, 1 asks for the identity, 2 is the version 0 status
  // request, 3 sets the satellite and 4 is the version 1 status request.
  int type;
  int sequence;
  std::string rest;  // payload length and payload, as the transcript escapes them
};

// The requests the simulator received: "recv TYPE SEQUENCE LENGTH PAYLOAD".
std::vector<received> requests(const acu_simulator& sim) {
  std::vector<received> all;
  // The type is read from the very start of the line, so commands() has to return lines without
  // the leading "recv". "4 3 2 \xFFM" gives type 4, sequence 3 and the rest "2 \xFFM"; only two
  // spaces are looked for, so spaces in the payload survive.
  for (const std::string& line : sim.commands()) {
    const std::size_t first = line.find(' ');
    const std::size_t second = line.find(' ', first + 1);
    all.push_back({std::stoi(line.substr(0, first)), std::stoi(line.substr(first + 1, second - first - 1)),
                   line.substr(second + 1)});
  }
  return all;
}

std::vector<int> types_of(const std::vector<received>& all) {
  std::vector<int> types;
  for (const received& r : all) types.push_back(r.type);
  return types;
}

// A VEXA driver configured for a simulator run with args, anchored at
// 51.5 N 0.1 W, heading 230.
struct vexa_rig {
  explicit vexa_rig(std::vector<std::string> args, int timeout_ms = patient_ms)
      : sim(TARV_VEXA_SIM, with_anchor(std::move(args))), owner(new vexa_acu) {
    // Configuring negotiates at once, so by the end of the constructor the simulator has received
    // the negotiation requests and, for version 0, the identity request. Tests count these in.
    driver().configure(sim.udp_config() + " " + std::to_string(timeout_ms));
  }

  static std::vector<std::string> with_anchor(std::vector<std::string> args) {
    // The anchor goes in front, which keeps a test's own arguments together at the end.
    args.insert(args.begin(), {"--route", "51.5,-0.1", "--speed", "0", "--heading", "230"});
    return args;
  }
  vexa_acu& driver() { return static_cast<vexa_acu&>(*owner); }
  acu_status poll(poll_hint hint = {}) {
    acu_status status;
    driver().poll(hint, status);
    return status;
  }

  // Members are built in this order: the recorder must exist before configure() raises the
  // negotiation event. The driver comes last, so it is destroyed while the simulator still exists.
  event_recorder events;
  acu_simulator sim;
  device_ptr owner;
};

satellite_setting example_satellite() {
  satellite_setting s;
  s.longitude = 13000000;
  s.frequency = 1234567890;
  s.bandwidth = 2500000;
  s.polarization = 1;
  s.options = "lnb=18";
  return s;
}

// Returns the text and code of the failure. Code -1 marks an exception that carries no code, and
// an empty text with 0 means that nothing was thrown.
std::pair<std::string, int> failure_of(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const vexa::exception& failure) {
    // Handlers are tried from top to bottom, so the types with a code come before std::exception.
    // The unqualified exception below is the one of kvnd::acu.
    return {failure.what(), failure.code()};
  } catch (const exception& failure) {
    return {failure.what(), failure.code()};
  } catch (const std::exception& failure) {
    return {failure.what(), -1};
  }
  return {{}, 0};
}

TEST(vexa_with_simulator, a_newer_controller_is_spoken_to_in_version_1) {
  // The controller offers up to version 3 and the driver up to 1, so they settle on 1, the highest
  // both speak.
  vexa_rig rig({"--highest-version", "3", "--satellite", "-30.5", "--schedule", "blockage@0+600"});
  EXPECT_EQ(rig.driver().negotiated_version(), 1);
  EXPECT_THAT(rig.events.events(), ElementsAre(negotiation_event + "1"));

  const acu_status status = rig.poll({true, 77});
  EXPECT_EQ(status.state, acu_state::blockage);
  EXPECT_EQ(status.latitude, 51500000);
  EXPECT_EQ(status.longitude, -100000);
  EXPECT_EQ(status.heading, 230000000);
  EXPECT_TRUE(status.satellite_known);
  EXPECT_EQ(status.satellite_longitude, -30500000);

  const auto sent = requests(rig.sim);
  ASSERT_EQ(sent.size(), 2u) << "no identity request in version 1";
  EXPECT_EQ(sent[0].type, 0);
  EXPECT_EQ(sent[0].sequence, 2) << "the counter starts at 1 and counts before each request";
  // The length 26 is two version bytes and 24 characters of identity.
  EXPECT_EQ(sent[0].rest, negotiation_payload);
  EXPECT_EQ(sent[1].type, 4);
  EXPECT_EQ(sent[1].sequence, 3);
  // The leading 2 is the payload length. Level 77 is the byte 4D, which the transcript shows as
  // the printable letter M.
  EXPECT_EQ(sent[1].rest, "2 \\xFFM") << "receive lock and level 77";
}

// Whatever keeps a controller from negotiating, the driver speaks version 0.
TEST(vexa_with_simulator, controllers_that_do_not_negotiate_version_1_get_version_0) {
  // What the simulator answers to an identity request when a case gives no --identity.
  const vexa::identity simulated = {"VEXA", "VX-SIM", "1.0", "00001", "simulated"};
  struct outcome {
    std::vector<std::string> args;
    int timeout_ms;
    std::vector<std::string> events;
    // The number of type 0 requests expected before the driver settles; it is also the index of
    // the identity request that follows them.
    std::size_t negotiations;
    vexa::identity identity;
  };
  // Three ways to end at version 0. A controller whose highest version is 0 agrees to it, which
  // raises the event. An error status is an answer, so it is not retried and raises no event.
  // Silence is retried until four requests have gone out, again without an event.
  const std::vector<outcome> cases = {
      {{"--identity", "a,,c,d,e,f,g", "--highest-version", "0"},
       patient_ms,
       {negotiation_event + "0"},
       1,
       {"a", "", "c", "d", "e"}},
      {{"--error", "0=5 not now"}, patient_ms, {}, 1, simulated},
      {{"--drop", "0"}, brief_ms, {}, 4, simulated},
  };
  for (const outcome& c : cases) {
    SCOPED_TRACE(c.args.front() + " " + c.args.back());
    vexa_rig rig(c.args, c.timeout_ms);
    EXPECT_EQ(rig.driver().negotiated_version(), 0);
    EXPECT_EQ(rig.events.events(), c.events);
    EXPECT_EQ(rig.driver().identity(), c.identity) << "its first five fields";

    // Level 9 must not show up in the request, since the version 0 form has no room for it.
    const acu_status status = rig.poll({false, 9});
    EXPECT_FALSE(status.satellite_known);
    EXPECT_EQ(status.latitude, 51500000);
    const auto sent = requests(rig.sim);
    // ASSERT ends the test on a wrong count, so the indexing below stays within the vector. The
    // two extra requests are the identity and the status.
    ASSERT_EQ(sent.size(), c.negotiations + 2);
    EXPECT_EQ(sent[c.negotiations].type, 1) << "a version 0 controller is asked who it is";
    EXPECT_EQ(sent.back().type, 2);
    EXPECT_EQ(sent.back().rest, "1 \\x00") << "the receive lock alone";
  }
}

TEST(vexa_with_simulator, the_satellite_request_carries_position_and_tuning_text) {
  vexa_rig rig({});
  rig.driver().set_satellite(example_satellite());
  // The longitude comes back through the version 1 status reply, so this checks the controller's
  // state and not only the bytes sent.
  EXPECT_EQ(rig.poll().satellite_longitude, 13000000) << "the controller points where it was told";

  const auto sent = requests(rig.sim);
  ASSERT_EQ(types_of(sent), (std::vector<int>{0, 3, 4}));
  // 13000000 is 00 C6 5D 40.
  EXPECT_EQ(sent[1].rest, "55 \\x00\\xC6]@trkFreq=1234.5679\\ntrkWidth=2500.0000\\ntxPol=H\\nlnb=18");
}

TEST(vexa_with_simulator, the_sequence_wraps_after_255_requests) {
  vexa_rig rig({});
  // With the negotiation these make 256 requests, one for each value of a byte. They run from 2 to
  // 255 and then wrap to 0 and 1, so 0 is used like the rest.
  for (int i = 0; i < 255; ++i) rig.poll();
  std::vector<int> sequences;
  for (const received& r : requests(rig.sim)) sequences.push_back(r.sequence);
  std::vector<int> expected;
  for (int s = 2; s <= 255; ++s) expected.push_back(s);
  expected.insert(expected.end(), {0, 1});
  EXPECT_EQ(sequences, expected);
}

TEST(vexa_with_simulator, replies_that_do_not_answer_the_request_make_it_sent_again) {
  // The number after the colon limits the fault to that many replies of the type, so each request
  // fails once and succeeds on its second attempt.
  vexa_rig rig({"--truncated", "0:1", "--stale", "4:1", "--unmarked", "3:1"});
  EXPECT_EQ(rig.driver().negotiated_version(), 1) << "a two-byte reply is not an answer";
  EXPECT_EQ(rig.poll().latitude, 51500000) << "a reply with the sequence before is not an answer";
  rig.driver().set_satellite(example_satellite());  // a reply without its mark is not an answer
  const auto sent = requests(rig.sim);
  ASSERT_EQ(types_of(sent), (std::vector<int>{0, 0, 4, 4, 3, 3}));
  // The requests come in pairs of attempt and resend. A resend must repeat sequence and payload,
  // not count up.
  for (std::size_t i = 0; i < sent.size(); i += 2) {
    EXPECT_EQ(sent[i].sequence, sent[i + 1].sequence);
    EXPECT_EQ(sent[i].rest, sent[i + 1].rest);
  }
}

TEST(vexa_with_simulator, the_fourth_unanswered_attempt_times_out_and_the_next_poll_negotiates_again) {
  // Four status replies are dropped, as many as the driver makes attempts, so the first poll uses
  // up the whole fault and the next one is answered.
  vexa_rig rig({"--drop", "4:4"}, brief_ms);
  EXPECT_EQ(failure_of([&] { rig.poll(); }).first, "A timeout occured while communicating to the ACU!");
  // A failed poll forgets the version, and -1 makes the next poll negotiate before it asks for the
  // status.
  EXPECT_EQ(rig.driver().negotiated_version(), -1);
  auto sent = requests(rig.sim);
  ASSERT_EQ(types_of(sent), (std::vector<int>{0, 4, 4, 4, 4}));
  EXPECT_EQ(sent[4].sequence, sent[1].sequence) << "the same request each time";

  EXPECT_EQ(rig.poll().heading, 230000000);
  sent = requests(rig.sim);
  EXPECT_EQ(types_of(sent), (std::vector<int>{0, 4, 4, 4, 4, 0, 4}));
  EXPECT_EQ(rig.driver().negotiated_version(), 1);
}

TEST(vexa_with_simulator, a_controller_that_never_answers_the_request_is_given_up_after_eight_attempts) {
  // Without a count the fault affects every status reply. Wrong replies are tolerated for eight
  // attempts, while silence ends after four.
  vexa_rig rig({"--stale", "4"});
  EXPECT_EQ(failure_of([&] { rig.poll(); }), std::make_pair(std::string("No matching reply from the ACU"), 8));
  EXPECT_EQ(types_of(requests(rig.sim)), (std::vector<int>{0, 4, 4, 4, 4, 4, 4, 4, 4}));
}

TEST(vexa_with_simulator, error_statuses_fail_with_their_code_and_text) {
  // The part after = is the code and an optional text. The satellite request fails with 7 and a
  // text; the first status request alone fails with 9 and no text, which leaves "9 : " with
  // nothing behind the colon.
  vexa_rig rig({"--error", "3=7 antenna busy", "--error", "4:1=9"});
  EXPECT_EQ(failure_of([&] { rig.driver().set_satellite(example_satellite()); }),
            std::make_pair(std::string("7 : antenna busy"), 7));
  EXPECT_EQ(rig.driver().negotiated_version(), 1) << "a satellite request does not touch the negotiation";
  EXPECT_EQ(failure_of([&] { rig.poll(); }), std::make_pair(std::string("9 : "), 9));
  // Unlike the failed satellite request, the failed poll drops the negotiated version, which is
  // why a second type 0 stands before the last status request.
  EXPECT_EQ(rig.driver().negotiated_version(), -1);
  EXPECT_EQ(rig.poll().latitude, 51500000);
  EXPECT_EQ(types_of(requests(rig.sim)), (std::vector<int>{0, 3, 4, 0, 4}));
}

TEST(vexa_with_simulator, configuration_failures) {
  const device_ptr owner(new vexa_acu);
  auto& driver = static_cast<vexa_acu&>(*owner);
  // The last string lacks the space after udp, so its first word is not the interface name.
  for (const char* config : {"", "tcp 127.0.0.1 4003", "udp127.0.0.1 4003"}) {
    EXPECT_EQ(failure_of([&] { driver.configure(config); }).first, "Invalid VEXA interface") << config;
  }
  EXPECT_EQ(failure_of([&] { driver.configure("udp 127.0.0.256 4003"); }).first, "Invalid IP Address");
  std::string address;
  driver.address(address);
  EXPECT_EQ(address, "udp 127.0.0.256 4003") << "the rejected configuration is kept, as the link was restarted";
  acu_status status;
  // No link was opened, so the poll fails at once instead of waiting for a time-out.
  EXPECT_EQ(failure_of([&] { driver.poll({}, status); }).first, "socket not open");
}

TEST(vexa_with_simulator, get_satellite_is_refused) {
  // The driver is never configured, which shows that the refusal does not depend on a link or a
  // controller.
  const device_ptr owner(new vexa_acu);
  satellite_setting s;
  EXPECT_EQ(failure_of([&] { owner->get_satellite(s); }),
            std::make_pair(std::string("get_satellite() has been deprecated!"), 1));
}

}  // namespace
