// The antenna manager against a recording device: apply as a table of
// transitions, the lifecycle hooks, saving and the two commands.

#include "daemon/acu/acu_manager.h"
#include "common/mcmd/catalogue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/param/errors.h"
#include "common/param/parameter_set.h"
#include "daemon/mcmd/registry.h"
#include "tests/support/bytes.h"
#include "tests/unit/daemon/acu/recording_device.h"

namespace {

namespace code = kvnd::multicommand::code;

using kvnd::acu_manager;
using kvnd::lifecycle;
using tarv::testing::recording_device;
using tarv::testing::recording_drivers;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

constexpr const char* first_config = "tcp 10.0.0.1 4001";

// Returns the text of what apply throws, or an empty string. The default band 3 and backup 0
// differ from the 2 and 1 the tests apply first, so a call that got as far as storing them can be
// told from one that stopped before.
std::string apply_failure(acu_manager& m, const std::string& type, const std::string& config, std::uint32_t band = 3,
                          std::uint32_t backup = 0) {
  try {
    m.apply(type, config, band, backup);
  } catch (const std::exception& failure) {
    return failure.what();
  }
  return {};
}

class acu_manager_test : public testing::Test {
 protected:
  // The journal and the serial numbers are shared by the devices, so what an earlier test left has
  // to go before the first device is made.
  void SetUp() override { recording_device::reset(); }

  // A manager in `state` whose first apply made device 1.
  void bring_to(lifecycle state, const std::string& config = first_config) {
    // The state is set first because it decides whether apply starts the new device. The journal
    // is emptied afterwards, so that it holds just what the test itself causes.
    manager.set_state(state);
    manager.apply("seatel", config, 2, 1);
    recording_device::journal().clear();
  }

  acu_manager manager{recording_drivers};
};

enum class device_after { same, replaced, none };

struct transition_case {
  const char* name;
  lifecycle state;
  std::string type;
  std::string config;
  std::string failure;
  // The expected journal in order, with the device's serial number before the colon.
  std::vector<std::string> calls;
  std::string stored_type;
  std::string stored_config;
  std::uint32_t band;
  bool ready;
  device_after device;
  // The qualified name is needed, since the member hides the constant of the same name. Just the
  // last case replaces it, to get a first device that refuses to stop.
  std::string first_config = ::first_config;
};

TEST_F(acu_manager_test, apply_transitions) {
  const std::string other = "tcp 10.0.0.2 4002";
  // The band tells how far apply got: a case that fails keeps 2, while the others get 3. Types are
  // compared with case, so SEATEL replaces the device made for seatel. In the loaded case the old
  // device was not started, so it is released without a stop. An unknown type costs the old device
  // although the stored type and configuration stay, but an empty type is refused before anything
  // is touched.
  const transition_case cases[] = {
      {"same_type_and_config_changes_nothing",
       lifecycle::running,
       "seatel",
       first_config,
       "",
       {},
       "seatel",
       first_config,
       3,
       true,
       device_after::same},
      {"same_type_new_config_reconfigures_in_place",
       lifecycle::running,
       "seatel",
       other,
       "",
       {"1:configure " + other},
       "seatel",
       other,
       3,
       true,
       device_after::same},
      {"capitalised_type_replaces_the_device",
       lifecycle::running,
       "SEATEL",
       first_config,
       "",
       {"1:stop", "1:release", std::string("2:configure ") + first_config, "2:start"},
       "SEATEL",
       first_config,
       3,
       true,
       device_after::replaced},
      {"new_type_while_loaded_is_not_started",
       lifecycle::loaded,
       "al-7x",
       other,
       "",
       {"1:release", "2:configure " + other},
       "al-7x",
       other,
       3,
       false,
       device_after::replaced},
      {"new_type_while_reloading_is_started",
       lifecycle::reloading,
       "al-7x",
       other,
       "",
       {"1:stop", "1:release", "2:configure " + other, "2:start"},
       "al-7x",
       other,
       3,
       true,
       device_after::replaced},
      {"unknown_type_leaves_no_device",
       lifecycle::running,
       "vexa2",
       other,
       "Invalid ACU type!",
       {"1:stop", "1:release"},
       "seatel",
       first_config,
       2,
       false,
       device_after::none},
      {"empty_type_changes_nothing",
       lifecycle::running,
       "",
       other,
       "Invalid ACU type!",
       {},
       "seatel",
       first_config,
       2,
       true,
       device_after::same},
      {"rejected_config_keeps_the_device_not_ready",
       lifecycle::running,
       "seatel",
       "bad-config",
       "configuration refused",
       {"1:configure bad-config"},
       "seatel",
       "bad-config",
       2,
       false,
       device_after::same},
      {"failing_start_of_a_new_type_keeps_its_device",
       lifecycle::running,
       "al-7x",
       "bad-start",
       "start refused",
       {"1:stop", "1:release", "2:configure bad-start", "2:start"},
       "al-7x",
       "bad-start",
       2,
       false,
       device_after::replaced},
      {"failing_stop_of_the_old_device_ends_the_change",
       lifecycle::running,
       "al-7x",
       other,
       "stop refused",
       {"1:stop"},
       "seatel",
       "bad-stop",
       2,
       false,
       device_after::same,
       "bad-stop"},
  };
  for (const transition_case& c : cases) {
    SCOPED_TRACE(c.name);
    // Restarts the serial numbers as well, so in each case the first device is 1 and its
    // replacement 2.
    recording_device::reset();
    acu_manager m{recording_drivers};
    m.set_state(c.state);
    m.apply("seatel", c.first_config, 2, 1);
    const auto* before = m.device();
    recording_device::journal().clear();

    EXPECT_EQ(apply_failure(m, c.type, c.config), c.failure);
    EXPECT_THAT(recording_device::journal(), ElementsAreArray(c.calls));
    EXPECT_EQ(m.type(), c.stored_type);
    EXPECT_EQ(m.config(), c.stored_config);
    EXPECT_EQ(m.frequency_band(), c.band);
    EXPECT_EQ(m.ready(), c.ready);
    switch (c.device) {
      case device_after::same:
        EXPECT_EQ(m.device(), before);
        break;
      case device_after::replaced:
        ASSERT_NE(m.device(), nullptr);
        // The serial number tells a new device from the old one. Addresses would not do, since the
        // new device may be placed where the released one lay.
        EXPECT_EQ(static_cast<recording_device*>(m.device())->serial(), 2);
        break;
      case device_after::none:
        EXPECT_EQ(m.device(), nullptr);
        break;
    }
  }
}

TEST_F(acu_manager_test, without_a_device_the_same_type_stores_only_band_and_backup_beam) {
  bring_to(lifecycle::running);
  // Takes the device away while the stored type stays seatel, which sets up the situation under
  // test.
  ASSERT_EQ(apply_failure(manager, "unknown", "x"), "Invalid ACU type!");

  // The type matches the stored one, so no device is made, and with none to configure the new
  // configuration is dropped. Band and backup beam are stored all the same, and the 5 reads back
  // as supported.
  EXPECT_EQ(apply_failure(manager, "seatel", "tcp 10.0.0.9 1", 1, 5), "");
  EXPECT_THAT(recording_device::journal(), ElementsAre("1:stop", "1:release"));
  EXPECT_EQ(manager.config(), first_config);
  EXPECT_EQ(manager.frequency_band(), 1u);
  EXPECT_TRUE(manager.backup_beam_supported());
  EXPECT_FALSE(manager.ready());
  EXPECT_EQ(manager.device(), nullptr);
  EXPECT_THROW(
      {
        try {
          manager.require_device();
        } catch (const std::runtime_error& failure) {
          EXPECT_STREQ(failure.what(), "Invalid ACU type!");
          // Thrown on so that the outer macro can check the type, after the text was checked here.
          throw;
        }
      },
      std::runtime_error);
}

TEST_F(acu_manager_test, a_later_apply_of_a_known_type_brings_a_device_back) {
  bring_to(lifecycle::running);
  ASSERT_EQ(apply_failure(manager, "unknown", "x"), "Invalid ACU type!");
  // A type other than the stored seatel makes a new device, which is how the manager gets out of
  // having none.
  EXPECT_EQ(apply_failure(manager, "al-7x", "tcp 10.0.0.9 1"), "");
  EXPECT_TRUE(manager.ready());
  EXPECT_EQ(&manager.require_device(), manager.device());
}

kvnd::parameter_set acu_parameters(const std::string& type, const std::string& config) {
  kvnd::parameter_set params;
  params.put_text("ACU-TYPE", type);
  params.put_text("ACU-CONFIG", config);
  params.put_int("ACU-FREQBANDS", 3);
  params.put_int("ACU-BACKUPBEAM", 0);
  return params;
}

TEST_F(acu_manager_test, load_applies_the_parameters_and_swallows_what_apply_throws) {
  const kvnd::parameter_set params = acu_parameters("Seatel", "bad-config");
  manager.set_state(lifecycle::loading);
  // load lets the failure of apply pass silently, so what happened is seen in the journal and the
  // stored values. The type was stored as written, with its capital, although the driver refused
  // the configuration.
  EXPECT_NO_THROW(manager.load({params, true}));
  EXPECT_THAT(recording_device::journal(), ElementsAre("1:configure bad-config"));
  EXPECT_EQ(manager.type(), "Seatel");
  EXPECT_EQ(manager.frequency_band(), 0u) << "the failing apply stopped before the band";
  EXPECT_FALSE(manager.ready());
}

TEST_F(acu_manager_test, load_of_an_empty_type_leaves_no_device) {
  const kvnd::parameter_set params = acu_parameters("", "");
  EXPECT_NO_THROW(manager.load({params, true}));
  EXPECT_EQ(manager.device(), nullptr);
  EXPECT_THAT(recording_device::journal(), IsEmpty());
}

TEST_F(acu_manager_test, load_without_a_parameter_fails) {
  kvnd::parameter_set params;
  params.put_text("ACU-TYPE", "seatel");
  // Three of the four parameters are missing. A failed lookup gets out of load, unlike what apply
  // throws.
  EXPECT_THROW(manager.load({params, true}), kvnd::param::not_found);
}

TEST_F(acu_manager_test, start_and_stop_follow_the_device) {
  // In the loaded state the first apply configures the device without starting it, which leaves
  // the start to the hook.
  bring_to(lifecycle::loaded);
  manager.set_state(lifecycle::starting);
  manager.start();
  EXPECT_TRUE(manager.ready());
  manager.set_state(lifecycle::stopping);
  manager.stop();
  EXPECT_FALSE(manager.ready());
  EXPECT_THAT(recording_device::journal(), ElementsAre("1:start", "1:stop"));
}

TEST_F(acu_manager_test, a_failing_start_leaves_the_device_not_ready_without_failing) {
  bring_to(lifecycle::loaded, "bad-start");
  manager.set_state(lifecycle::starting);
  EXPECT_NO_THROW(manager.start());
  EXPECT_FALSE(manager.ready());
  EXPECT_NE(manager.device(), nullptr);
}

TEST_F(acu_manager_test, save_writes_the_four_parameters) {
  bring_to(lifecycle::running);
  kvnd::parameter_set saved;
  manager.save(saved);
  EXPECT_EQ(saved.get_text("ACU-TYPE"), "seatel");
  EXPECT_EQ(saved.get_text("ACU-CONFIG"), first_config);
  EXPECT_EQ(saved.get_int("ACU-FREQBANDS"), 2);
  EXPECT_EQ(saved.get_int("ACU-BACKUPBEAM"), 1);
}

TEST_F(acu_manager_test, destruction_releases_the_device) {
  {
    acu_manager m{recording_drivers};
    m.apply("al-7x", "x", 0, 0);
  }
  // The device was not started in the manager's initial state, so it is released without a stop.
  EXPECT_THAT(recording_device::journal(), ElementsAre("1:configure x", "1:release"));
}

using tarv::testing::bytes;
using tarv::testing::operator+;

// A length of four bytes, most significant first, and then the characters: "seatel" becomes 0, 0,
// 0, 6 and six bytes.
bytes text_field(const std::string& s) {
  bytes b{std::uint8_t(s.size() >> 24), std::uint8_t(s.size() >> 16), std::uint8_t(s.size() >> 8),
          std::uint8_t(s.size())};
  return b + tarv::testing::text(s);
}

bytes u32(std::uint32_t v) {
  return {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
}

// Runs a command through the registered handlers, which reach the fixture's manager without being
// handed it. The answer is copied out because the reply buffer ends with this function.
bytes command(std::uint16_t code, const bytes& payload) {
  kvnd::multicommand::request rq{io::packet::input_stream(payload.data(), payload.size()), code, {}};
  std::uint8_t reply[1468];
  kvnd::multicommand::response rs{io::packet::output_stream(reply, sizeof reply)};
  kvnd::multicommand::handlers().dispatch(rq, rs);
  const auto out = rs.out.data();
  return bytes(out.begin(), out.end());
}

TEST_F(acu_manager_test, set_command_answers_an_unknown_type_and_keeps_the_previous_settings) {
  bring_to(lifecycle::running);
  // The answer to a set is one text, empty on success and otherwise what apply threw.
  EXPECT_EQ(command(code::set_acu_configuration, text_field("vexa9") + text_field("udp 1.2.3.4 5") + u32(1) + u32(0)),
            text_field("Invalid ACU type!"));
  // The four values are still those from bring_to, though the unknown type has already cost the
  // manager its device.
  EXPECT_EQ(command(code::read_acu_configuration, {}),
            text_field("seatel") + text_field(first_config) + u32(2) + u32(1));
}

TEST_F(acu_manager_test, set_command_keeps_a_configuration_the_driver_rejected) {
  bring_to(lifecycle::running);
  EXPECT_EQ(command(code::set_acu_configuration, text_field("seatel") + text_field("bad-config") + u32(1) + u32(0)),
            text_field("configuration refused"));
  // The refused configuration is stored, while band 2 and backup 1 stay, because the failure came
  // before they were set.
  EXPECT_EQ(command(code::read_acu_configuration, {}),
            text_field("seatel") + text_field("bad-config") + u32(2) + u32(1));
  EXPECT_FALSE(manager.ready());

  recording_device::journal().clear();
  EXPECT_EQ(command(code::set_acu_configuration, text_field("seatel") + text_field("good") + u32(3) + u32(0)),
            text_field(""));
  EXPECT_EQ(command(code::read_acu_configuration, {}), text_field("seatel") + text_field("good") + u32(3) + u32(0));
  EXPECT_TRUE(manager.ready());
  EXPECT_THAT(recording_device::journal(), ElementsAre("1:configure good", "1:start"))
      << "the device that failed is started again";
}

TEST_F(acu_manager_test, a_device_that_failed_to_start_is_started_with_its_next_configuration) {
  bring_to(lifecycle::loaded, "bad-start");
  manager.set_state(lifecycle::starting);
  manager.start();
  manager.set_state(lifecycle::running);
  ASSERT_FALSE(manager.ready());
  recording_device::journal().clear();

  // The same type with a new configuration reuses the device, and as it is not ready it is started
  // after being configured. The next apply finds it ready and sends just the configuration.
  EXPECT_EQ(apply_failure(manager, "seatel", "fixed"), "");
  EXPECT_TRUE(manager.ready());
  EXPECT_THAT(recording_device::journal(), ElementsAre("1:configure fixed", "1:start"));
  EXPECT_EQ(apply_failure(manager, "seatel", "again"), "");
  EXPECT_THAT(recording_device::journal(), ElementsAre("1:configure fixed", "1:start", "1:configure again"))
      << "a device that runs restarts itself";
}

}  // namespace
