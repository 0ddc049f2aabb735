// The modem operations against the modem simulator, a device of its own on
// a link from the test's private namespace: reading, switching, and
// programming each model.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <sstream>
#include <thread>

#include "common/geo/service_bound_file.h"
#include "common/io/replace_file.h"
#include "common/mcmd/transaction.h"
#include "daemon/core/event.h"
#include "daemon/geo/map_manager.h"
#include "daemon/handoff/modem_control.h"
#include "daemon/mcmd/endpoint.h"
#include "daemon/upload/upload_manager.h"
#include "editor/forms/modem_config_form.h"
#include "editor/transfer/log_csv.h"
#include "tests/support/main_loop.h"
#include "tests/support/modem_sim.h"
#include "tests/support/run_task.h"
#include "tests/support/scratch_dir.h"

namespace {

using namespace std::chrono_literals;
using namespace tarv::testing;
using kvnd::modem_control;

// Stands in as the daemon's event sink for as long as it lives and keeps the texts in the order
// they come, without severity and category. At its end the sink is set to null, not back to an
// earlier one, so two of these should not overlap.
class recorded_events : public kvnd::event_sink {
 public:
  recorded_events() { kvnd::set_event_sink(this); }
  ~recorded_events() override { kvnd::set_event_sink(nullptr); }
  // Makes a string of the view, so the kept text does not depend on the writer's storage.
  void write(kvnd::severity, kvnd::category, std::string_view text) override { texts.emplace_back(text); }
  std::vector<std::string> texts;
};

// A modem of one model with its files in a scratch directory, and the
// daemon's side: the main queue the exchanges run on, the configuration
// directory, a geography with one bound that has a switching table, and a
// command endpoint (never opened) that takes the management settings.
class modem_fixture {
 public:
  // The model is given twice, as the simulator's argument and as the control's setting, and the
  // two have to agree. Directories and the active configuration are made before the simulator
  // starts, as it is handed that directory as its store.
  modem_fixture(const char* model, kvnd::modem_model model_value, const std::string& active = {},
                std::vector<std::string> extra_args = {}) {
    std::filesystem::create_directories(dir.file("modem"));
    std::filesystem::create_directories(dir.file("config"));
    if (!active.empty()) dir.write("modem/config-active", active);
    std::vector<std::string> args{"--model", model, "--store", dir.file("modem")};
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    sim.emplace(args);

    // Bound 2 carries two table entries, 1024 with 1 to 4 and 2048 with 5 to 8; bound 3 has none.
    // The tests choose between these cases by the bound number they pass.
    const auto bound = kvnd::geo::write_service_bound_file(
        {{2, "b", {{0, 0}, {10, 0}, {10, 10}}, {{1024, {1, 2, 3, 4}}, {2048, {5, 6, 7, 8}}}},
         {3, "plain", {{0, 0}, {10, 0}, {10, 10}}, {}}});
    // The 4 in the name is the area that load_bound_file is given below and that the tests
    // program.
    io::replace_file(dir.file("config/service-bounds-4"),
                     std::string_view(reinterpret_cast<const char*>(bound.data()), bound.size()));
    geo.load_bound_file(4, dir.file("config/service-bounds-4"));

    modem.settings.address = modem_sim::address;
    modem.settings.model = model_value;
    modem.settings.attempts = 2;
    modem.settings.wait = 500ms;
    // The simulator reports this value back as 'hold' once the transmitter has been switched on.
    modem.settings.hold_seconds = 6;
    modem.settings.config_root = dir.file("config/");
    modem.settings.transfers.v1.settle = 0ms;
    modem.management = &management;
  }

  std::string modem_file(const std::string& name) { return read_file(dir.file("modem/" + name)); }
  // Runs one of the modem's operations to its end.
  template <class T>
  T run(kvnd::task<T> operation) {
    return run_task(loop, std::move(operation));
  }

  main_loop loop;
  // Declared first and so destroyed last, after the simulator that has its store in here.
  scratch_dir dir;
  // Optional because its arguments name directories that the constructor's body has to create
  // first.
  std::optional<modem_sim> sim;
  kvnd::upload_manager uploads;  // takes the transfer items
  kvnd::map_manager geo;
  kvnd::multicommand::endpoint management;
  // Declared last, since it is built from geo and later given the address of management; both then
  // outlive it.
  modem_control modem{geo};
};

TEST(modem_control, mdx50_is_programmed_by_editing_its_configuration) {
  modem_fixture f("MDX50", kvnd::modem_model::mdx50,
                  "# MDX50 configuration\n"
                  "SERVICE_AREA_ID#0=1\n"
                  "RX_FREQ#0=1000\n"
                  "SK_REG_EXTRA#0=C104000000\n"
                  "SK_REG_EXTRA#1=C00101AA\n"
                  "SK_REG_EXTRA#2=AB01\n"
                  "SK_NETWORK_ID#0=1\n");
  f.dir.write("config/modem-config-4",
              "#ModemType:-1\nSK_REG_EXTRA#C1=C104F830\n"
              "#ModemType:1\nRX_FREQ#0=1450\nSK_NETWORK_ID#0=4660\nMCAST_SKM_MGMT_IP_ADDR#0=239.1.1.9\nNEW#0=7\n"
              "GONE#0=\n"
              "#ModemType:0\nSAT_ID#0=99\n");
  EXPECT_EQ(f.modem.refusal(4), std::nullopt);
  f.run(f.modem.program(4, 2));
  EXPECT_EQ(f.sim->query("area"), "4");
  EXPECT_EQ(f.modem_file("config-both"),
            "# MDX50 configuration\n"
            "SERVICE_AREA_ID#0=4\n"
            "RX_FREQ#0=1450\n"
            "SK_REG_EXTRA#0=C104F830\n"
            "SK_REG_EXTRA#1=C0010200040000010203040008000005060708\n"
            "SK_REG_EXTRA#2=AB01\n"
            "SK_NETWORK_ID#0=4660\n"
            "MCAST_SKM_MGMT_IP_ADDR#0=239.1.1.9\n"
            "NEW#0=7\n");
  EXPECT_EQ(f.management.own().network_id, 4660);
  EXPECT_EQ(f.management.multicast_group(), net::ipv4(239, 1, 1, 9));

  // The bound without a switching table takes the table out of the modem.
  f.run(f.modem.program(4, 3));
  EXPECT_THAT(f.modem_file("config-both"), testing::Not(testing::HasSubstr("C001")));
  EXPECT_THAT(f.modem_file("config-both"), testing::HasSubstr("SK_REG_EXTRA#1=AB01\n"));
}

TEST(modem_control, mdx30_is_programmed_through_the_older_transfer) {
  modem_fixture f("MDX30", kvnd::modem_model::mdx30, "SAT_ID#0=1\nTX_POWER#0=3\n");
  f.dir.write("config/modem-config-4", "#ModemType:0\nTX_POWER#0=5\n");
  f.run(f.modem.program(4, 0));
  EXPECT_EQ(f.sim->query("area"), "4");
  EXPECT_EQ(f.modem_file("config-both"), "SAT_ID#0=4\nTX_POWER#0=5\n");
  EXPECT_NE(f.modem.refusal(5), std::nullopt) << "an area without a file is not usable";
}

TEST(modem_control, mdx80_is_programmed_by_commands) {
  modem_fixture f("MDX80", kvnd::modem_model::mdx80);
  f.dir.write("config/modem-config-4",
              "#ModemType:2\n"
              "STDMA_GROUP_ID#0=12\n"
              "SKHS_TX_LO#0=13050000000.0\n"
              "SKHS_RX_LO#0=10749999999.6\n"
              "SKHS_RX_FREQ0#0=1200000\n"
              "SKHS_RX_MODCOD#0=5\n"
              "SK_NETWORK_ID#0=70000\n"
              "MCAST_SKM_MGMT_IP_ADDR#0=239.2.2.2\n"
              "SK_REG_EXTRA#0=C10102\n"
              "SK_REG_EXTRA#1=ABC\n");
  recorded_events events;
  f.run(f.modem.program(4, 0));
  EXPECT_EQ(f.sim->query("programmed"),
            "4 12 0 13050 10750 1200000 0 0 0 0 5 0 70000 " + std::to_string(net::ipv4(239, 2, 2, 2).value()));
  EXPECT_THAT(f.sim->query("extras"), testing::HasSubstr("C10102"));
  EXPECT_EQ(f.sim->query("area"), "4");
  EXPECT_THAT(events.texts, testing::ElementsAre("unexpected line length:3 ->ABC"));
  EXPECT_EQ(f.management.own().network_id, 70000 & 0xFFFF);
  EXPECT_EQ(f.management.multicast_group(), net::ipv4(239, 2, 2, 2));
}

TEST(modem_control, status_transmit_and_modulation) {
  modem_fixture f("MDX50", kvnd::modem_model::mdx50, "SERVICE_AREA_ID#0=7\n", {"--rx-level", "77"});
  EXPECT_EQ(f.run(f.modem.read_current_area()), 7u);
  const auto status = f.run(f.modem.read_status());
  ASSERT_EQ(status.size(), 26u);
  const auto hint = modem_control::hint_of(kvnd::modem_model::mdx50, status);
  EXPECT_TRUE(hint.lock);
  EXPECT_EQ(hint.level, 77);

  f.run(f.modem.set_transmit(true));
  EXPECT_EQ(f.sim->query("transmit"), "on");
  EXPECT_EQ(f.sim->query("hold"), "6");
  f.run(f.modem.set_transmit(false));
  EXPECT_EQ(f.sim->query("transmit"), "off");

  f.run(f.modem.update_modulation(4, 2));
  EXPECT_EQ(f.sim->query("modulation"), "1024 1 2 3 4\n2048 5 6 7 8\n");
  const std::string counts = f.sim->query("counts");
  f.run(f.modem.update_modulation(4, 3));  // no table: nothing is sent
  EXPECT_EQ(f.sim->query("counts"), counts);
}

TEST(modem_control, status_bytes_by_model) {
  for (auto [name, model, size] :
       {std::tuple{"MDX30", kvnd::modem_model::mdx30, 30u}, std::tuple{"MDX80", kvnd::modem_model::mdx80, 45u}}) {
    SCOPED_TRACE(name);
    modem_fixture f(name, model, {}, {"--rx-level", "40"});
    const auto status = f.run(f.modem.read_status());
    ASSERT_EQ(status.size(), size);
    const auto hint = modem_control::hint_of(model, status);
    EXPECT_TRUE(hint.lock);
    EXPECT_EQ(hint.level, 40);
  }
  EXPECT_THAT([] { modem_control::hint_of(kvnd::modem_model{60}, {}); },
              testing::ThrowsMessage<std::runtime_error>(testing::StrEq("Unsupported Modem")));
  EXPECT_FALSE(modem_control::hint_of(kvnd::modem_model::mdx50, std::vector<std::uint8_t>(26, 0xFF)).lock);
}

// Each model programmed with the modem pages the editor writes reports the
// programmed link in its status, as the tracking log's CSV shows it: the
// modem part of a record the handoff engine would write after the handoff.
TEST(modem_control, the_status_after_programming_shows_the_programmed_link) {
  struct model_case {
    const char* name;
    kvnd::modem_model model;
    int editor_model;
    std::string modem_part;
  };
  const std::vector<model_case> cases = {
      {"MDX30", kvnd::modem_model::mdx30, 0,
       "1.452GHz, 682.666KHz, ok, Viterbi, 3/4, QPSK, 1024000, 0, disabled, "
       "1.152GHz, 4096.000KHz, ok,Viterbi+RS,1/2,BPSK,2048000,locked,90"},
      {"MDX50", kvnd::modem_model::mdx50, 1,
       "1.452GHz, 682.667KHz, ok, Viterbi, 3/4, QPSK, 1024000, 0, disabled, "
       "1.152GHz, 4096.000KHz, ok,Turbo,1/2,BPSK,2048000,locked,90"},
      // The entry channel is the modem's own; the receive carrier is
      // programmed: 2 Msymbol/s at MODCOD 13 (8PSK 2/3) carry 4 Mbit/s.
      {"MDX80", kvnd::modem_model::mdx80, 2,
       "1.250GHz, 640.000KHz, ok, VersaFEC, .533, 3, 512000, 0, disabled, "
       "1.452GHz, 2000.000KHz, ok,DVB2,2/3,6,4000000,locked,90"},
  };
  for (const model_case& c : cases) {
    SCOPED_TRACE(c.name);
    modem_fixture f(c.name, c.model);
    editor::modem_channel_config page;
    page.enabled = true;
    page.stdma_group_id = 1;
    page.tx_frequency = 1452000000;
    page.tx_data_rate = 1024000;
    page.tx_code_rate = c.editor_model == 0 ? 4 : 2;  // 3/4
    page.tx_modulation = 1;                           // QPSK
    page.rx_frequency = 1152000000;
    page.rx_data_rate = 2048000;
    page.rx_code_rate = c.editor_model == 0 ? 2 : 1;  // 1/2
    page.rx_modulation = 0;                           // BPSK
    page.tx_lo = 13050000000;
    page.rx_frequency0 = 1452000000;
    page.rx_symbol_rate0 = 2000000;
    page.modcod = 13;
    f.dir.write("config/modem-config-4", "#ModemType:" + std::to_string(c.editor_model) + "\n" +
                                             editor::write_modem_content(c.editor_model, page));
    f.run(f.modem.program(4, 3));
    ASSERT_EQ(f.sim->query("area"), "4");

    editor::tracking_record record;
    record.flags = 0x02;  // the modem's status only
    record.modem_model = static_cast<std::uint8_t>(c.model);
    record.modem_status = f.run(f.modem.read_status());
    EXPECT_THAT(editor::tracking_csv_line(record), testing::EndsWith(", N/A, N/A, N/A, N/A, N/A, " + c.modem_part));
  }
}

TEST(modem_control, silence_and_refusals_surface_as_their_texts) {
  modem_fixture f("MDX80", kvnd::modem_model::mdx80, {}, {"--silent"});
  f.dir.write("config/modem-config-4", "#ModemType:2\nSTDMA_GROUP_ID#0=1\n");
  EXPECT_THAT([&] { f.run(f.modem.read_current_area()); },
              testing::ThrowsMessage<std::runtime_error>(testing::StrEq("A timeout occured processing your request!")));
  EXPECT_THAT(
      [&] { f.run(f.modem.program(4, 0)); },
      testing::ThrowsMessage<std::runtime_error>(testing::StrEq("Error occured while sending command to MDX80!")));
  f.modem.settings.model = kvnd::modem_model{60};
  EXPECT_THAT([&] { f.run(f.modem.program(4, 0)); },
              testing::ThrowsMessage<std::runtime_error>(testing::StrEq("Unsupported Modem")));
}

// Refusals are kept per area for the engine's questions on every tick, and
// follow the area's file, the model and the configuration directory.
TEST(modem_control, refusals_follow_the_file_the_model_and_the_directory) {
  modem_fixture f("MDX50", kvnd::modem_model::mdx50);
  const auto after_a_change = [] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1) + kvnd::modem_chunk_cache::clock_step());
  };
  f.dir.write("config/modem-config-4", "#ModemType:1\nRX_FREQ#0=1\n");
  f.dir.write("config/modem-config-5", "#ModemType:0\nRX_FREQ#0=1\n");
  EXPECT_EQ(f.modem.refusal(4), std::nullopt);
  EXPECT_EQ(f.modem.refusal(5), "no MDX50 part in its modem configuration");
  EXPECT_EQ(f.modem.refusal(4), std::nullopt) << "asked again";

  f.dir.write("config/modem-config-4", "#ModemType:2\nRX_FREQ#0=1\n");
  std::filesystem::rename(f.dir.write("config/upload", "#ModemType:1\nRX_FREQ#0=1\n"),
                          f.dir.file("config/modem-config-5"));
  after_a_change();
  EXPECT_EQ(f.modem.refusal(4), "no MDX50 part in its modem configuration");
  EXPECT_EQ(f.modem.refusal(5), std::nullopt);

  f.modem.settings.model = kvnd::modem_model::mdx80;
  EXPECT_EQ(f.modem.refusal(4), std::nullopt) << "another model";
  EXPECT_EQ(f.modem.refusal(5), "no MDX80 part in its modem configuration");

  std::filesystem::create_directories(f.dir.file("other"));
  f.modem.settings.config_root = f.dir.file("other/");
  EXPECT_EQ(f.modem.refusal(4), "no MDX80 part in its modem configuration") << "another directory";
}

}  // namespace
