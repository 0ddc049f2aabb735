// The antenna manager with the real drivers and the simulators, on the
// daemon's main queue as the handoff engine uses it: configure through the
// set command's path, poll and point through the device, change the type
// while the Orbit driver waits for its inertial re-check, poll failures of
// a VEXA controller.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "daemon/acu/acu_manager.h"
#include "daemon/acu/orbit/orbit_al_7xxx.h"
#include "tests/support/acu_simulator.h"
#include "tests/support/main_loop.h"

namespace {

using namespace kvnd::acu;
using tarv::testing::acu_simulator;
using tarv::testing::main_loop;
using testing::ElementsAre;

// Arguments for an antenna at a fixed position with a fixed heading, so a poll can be compared
// with exact numbers. Results are in millionths of a degree: heading 90 reads as 90000000 and
// latitude 51.5 as 51500000.
const std::vector<std::string> anchored = {"--route", "51.5,-0.1", "--speed", "0", "--heading", "90"};

// The tests reach the manager through loop.call, which runs a function on the main loop and hands
// its result or exception back to the test's thread. Calling the manager directly from a test body
// would break the rule that it lives on one thread.
class manager_with_simulators : public testing::Test {
 protected:
  manager_with_simulators() {
    loop.call([&] { manager.set_state(kvnd::lifecycle::running); });
  }
  // The manager goes on the main thread, as in the daemon.
  ~manager_with_simulators() override {
    // The manager is destroyed inside the call. Left to the owner member, it would be destroyed on
    // the test's thread. The loop still exists here, since members go after this body has run.
    loop.call([&] {
      manager.set_state(kvnd::lifecycle::stopping);
      manager.stop();
      owner.reset();
    });
  }

  // Turns a refused configuration into its text, with an empty string for success, so a test can
  // compare either outcome with ASSERT_EQ.
  std::string apply(const std::string& type, const std::string& config) {
    return loop.call([&] {
      try {
        manager.apply(type, config, 2, 0);
      } catch (const std::exception& failure) {
        return std::string(failure.what());
      }
      return std::string();
    });
  }
  // Looks the device up on each call, so after another apply it polls the new driver. A failure of
  // the poll leaves through loop.call as an exception.
  acu_status poll() {
    return loop.call([&] {
      acu_status status;
      manager.require_device().poll({}, status);
      return status;
    });
  }

  // Declared first so that it is destroyed last; the fixture's destructor needs it to take the
  // manager down.
  main_loop loop;
  std::unique_ptr<kvnd::acu_manager> owner = std::make_unique<kvnd::acu_manager>();
  // Bound to the object in owner, so it must be declared after owner and must not be used once the
  // destructor has reset it.
  kvnd::acu_manager& manager = *owner;
};

TEST_F(manager_with_simulators, polls_and_points_a_seatel_then_an_orbit) {
  acu_simulator seatel(TARV_SEATEL_SIM, anchored);
  ASSERT_EQ(apply("seatel", seatel.tcp_config() + " 1000"), "");
  EXPECT_TRUE(loop.call([&] { return manager.ready(); }));
  EXPECT_EQ(poll().heading, 90000000);
  satellite_setting s;
  s.longitude = 13000000;
  s.frequency = 1234567890;
  s.bandwidth = 2500000;
  s.polarization = 1;
  loop.call([&] { manager.require_device().set_satellite(s); });
  // The Seatel counts longitude in tenths of a degree westward: 13 degrees east is 130 tenths, and
  // 3600 - 130 = 3470.
  EXPECT_THAT(seatel.commands(), testing::Contains("T3470"));

  std::vector<std::string> orbit_args = anchored;
  // With an inertial time of 120 the unit stays initialising for the whole test, so pointing is
  // refused and the re-check stays pending until the driver is replaced.
  orbit_args.insert(orbit_args.end(), {"--inertial-time", "120"});
  acu_simulator orbit(TARV_ORBIT_SIM, orbit_args);
  ASSERT_EQ(apply("al-7x", orbit.tcp_config() + " 1000"), "");
  EXPECT_EQ(poll().latitude, 51500000);
  const auto pointing = [&] {
    try {
      manager.require_device().set_satellite(s);
    } catch (const std::exception& failure) {
      return std::string(failure.what());
    }
    return std::string();
  };
  EXPECT_EQ(loop.call(pointing), "ACU not ready for set command");
  // The cast holds because the al-7x keyword has just put an Orbit driver into the manager.
  EXPECT_TRUE(
      loop.call([&] { return static_cast<orbit_al_7xxx&>(manager.require_device()).inertial_recheck_pending(); }));

  // The Orbit driver goes with its re-check still pending.
  ASSERT_EQ(apply("seatel", seatel.tcp_config()), "");
  // The Orbit keeps its connection between operations, so the disconnect shows that the replaced
  // driver has let go of it. The simulator notices this in its own time, hence the wait.
  EXPECT_TRUE(tarv::testing::eventually([&] { return orbit.count("disconnect") == 1; }));
  EXPECT_EQ(poll().heading, 90000000);
}

TEST_F(manager_with_simulators, a_controller_that_drops_the_link_fails_one_poll_and_the_next_succeeds) {
  std::vector<std::string> args = anchored;
  // A poll sends two commands, position and then heading, so a drop at the second command falls
  // inside the first poll.
  args.insert(args.end(), {"--inertial-time", "0", "--drop-after", "2"});
  acu_simulator orbit(TARV_ORBIT_SIM, args);
  ASSERT_EQ(apply("al-7x", orbit.tcp_config() + " 1000"), "");
  const auto poll_failure = [&] {
    try {
      poll();
    } catch (const std::exception& failure) {
      return std::string(failure.what());
    }
    return std::string();
  };
  EXPECT_EQ(poll_failure(), "The connection was terminated");
  EXPECT_EQ(poll_failure(), "");
  EXPECT_TRUE(loop.call([&] { return manager.ready(); })) << "the manager does not see poll failures";
}

TEST_F(manager_with_simulators, a_vexa_controller_is_polled_with_the_hint_and_pointed_over_udp) {
  std::vector<std::string> args = anchored;
  args.insert(args.end(), {"--drop", "4:4"});
  acu_simulator vexa(TARV_VEXA_SIM, args);
  // The time-out is short because one of the polls below has to run into it.
  ASSERT_EQ(apply("vexa", vexa.udp_config() + " 250"), "");
  EXPECT_TRUE(loop.call([&] { return manager.ready(); }));
  // Differs from the fixture's poll in passing a filled-in hint instead of an empty one.
  const auto poll_failure = [&] {
    try {
      loop.call([&] {
        acu_status status;
        manager.require_device().poll({true, 3}, status);
      });
    } catch (const std::exception& failure) {
      return std::string(failure.what());
    }
    return std::string();
  };
  EXPECT_EQ(poll_failure(), "A timeout occured while communicating to the ACU!");
  EXPECT_EQ(poll_failure(), "") << "the next poll negotiates again and is answered";
  EXPECT_TRUE(loop.call([&] { return manager.ready(); })) << "the manager does not see poll failures";

  satellite_setting s;
  s.longitude = 13000000;
  s.polarization = 2;
  loop.call([&] { manager.require_device().set_satellite(s); });
  // Unlike the Orbit and Seatel polls, this one reports the satellite's longitude, in the same
  // millionths of a degree in which it was set.
  EXPECT_EQ(poll().satellite_longitude, 13000000);
  EXPECT_THAT(vexa.commands(), testing::Contains(testing::StartsWith("4 ")));
  // The simulator writes a line end as a backslash and an n. Matching them right after the V makes
  // sure that V is the whole value.
  EXPECT_THAT(vexa.commands(), testing::Contains(testing::HasSubstr("txPol=V\\n")));

  ASSERT_EQ(apply("vexa", "serial /dev/ttyS0"), "Invalid VEXA interface");
  EXPECT_EQ(poll().latitude, 51500000) << "a refused configuration leaves the driver as it was";
}

}  // namespace
