// tarv-fleet against a fleet of real units: twenty sandboxed tarvd on one
// bridge, each with its own modem simulator (a device on the segment) and
// Seatel controller simulator sailing a short voyage of its own. The fleet
// runs as the operator runs it: the tarv-fleet program, its service in the
// background. The steps build on each other, in order: inventory by scan,
// status, a blocked antenna, a killed unit, a push with two units
// unreachable, the delta of a second push, another tool's upload, the
// registration listener, log fetches and the compliance export.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "common/mcmd/catalogue.h"
#include "editor/document/tarv_document.h"
#include "editor/transfer/configuration_transfer.h"
#include "tests/support/acu_simulator.h"
#include "tests/support/eventually.h"
#include "tests/support/fleet_testbed.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/unit_harness.h"

// The headers need not declare environ, so the program does it itself; start_service passes it on
// so that the service runs with the test's own environment.
extern char** environ;

namespace {

namespace code = kvnd::multicommand::code;

using namespace std::chrono_literals;
using namespace tarv::testing;
using nlohmann::json;
using testing::HasSubstr;

// The steps name units by fixed index up to 13, so the fleet cannot shrink below 14 without moving
// them.
constexpr int fleet_size = 20;

// Waits for a condition that is asked of the tarv-fleet program: every try
// starts a process, so the tries are half a second apart.
template <class Cond>
bool within(std::chrono::milliseconds deadline, Cond&& cond) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  // The condition is asked before the clock is read, so it runs at least once even with a deadline
  // of zero. The last try may start up to half a second after the deadline, and a try that
  // succeeds late still counts.
  while (!cond()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(500ms);
  }
  return true;
}

// ASSERT_EQ returns from this helper only: a failed command marks the test as failed, but the
// calling test goes on with its next line. args must not be empty, since args.front() names the
// program in the message.
void must(const std::vector<std::string>& args) { ASSERT_EQ(run_program(args).status, 0) << args.front(); }

std::string read_whole(const std::filesystem::path& path) { return read_file(path.string()); }

// googletest builds a new fixture object for each test, so the fleet, the scratch directory, the
// service and the id of the first push are static and carry over from step to step. A test picked
// out alone finds an empty store and no service, because the scan test fills the one and starts
// the other.
class fleet_e2e : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new scratch_dir;
    bed = new fleet_testbed({TARV_MODEM_HOST, TARV_MODEM_SIM, TARV_SEATEL_SIM, TARV_DEMO_DATABASE}, fleet_size);
    // This copy stays unchanged: it is what the first push sends, and changed_config and the
    // refusal test derive their variants from it.
    std::filesystem::copy(bed->configuration(), dir->path() / "config");
  }

  // The service goes first, while the units it talks to and the directory with its store and log
  // still exist; stop_service also reads service.log for its failure message.
  static void TearDownTestSuite() {
    stop_service();
    delete bed;
    delete dir;
  }

  static void start_acu(fleet_member& m, std::vector<std::string> more) { bed->start_acu(m, more); }
  static std::vector<fleet_member*> all_members() {
    std::vector<fleet_member*> out;
    for (int n = 0; n < bed->size(); ++n) out.push_back(&bed->member(n));
    return out;
  }

  static program_result fleet(std::vector<std::string> args) {
    // Every run gets the same store as the background service, so a command sees what the service
    // has recorded and the service sees what a command has left to do.
    args.insert(args.begin(), {TARV_FLEET_PATH, "--store", dir->file("fleet.db")});
    return run_program(args);
  }
  // Puts --json ahead of the subcommand: {"status"} runs as tarv-fleet --store <db> --json status.
  // Parsing is told not to throw, so bad output becomes a test failure that shows the text. The
  // exit status is not looked at; a test that needs it calls fleet() with --json and parses the
  // output itself.
  static json fleet_json(std::vector<std::string> args) {
    args.insert(args.begin(), "--json");
    const program_result r = fleet(args);
    const json j = json::parse(r.output, nullptr, false);
    if (j.is_discarded()) ADD_FAILURE() << "not JSON: " << r.output;
    return j;
  }

  static void start_service() {
    if (service > 0) return;
    std::vector<std::string> args{TARV_FLEET_PATH,    "--store", dir->file("fleet.db"), "run", "--interval", "1",
                                  "--alarm-interval", "1",       "--longest-backoff",   "4",   "--lan-wait", "300",
                                  "--lan-attempts",   "2",       "--config-check",      "2",   "--listen",   "0.0.0.0"};
    // posix_spawn wants a null-terminated array of writable char pointers. These point into the
    // strings of args, so args must neither change nor go away before the spawn.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The log is opened for appending, so a second start in the same suite would add to it;
    // stop_service prints it when the service ends badly.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, dir->file("service.log").c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    // posix_spawn returns the error number itself instead of setting errno, and takes argv[0] as a
    // path without searching PATH.
    ASSERT_EQ(::posix_spawn(&service, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
  }

  static void stop_service() {
    if (service <= 0) return;
    ::kill(service, SIGTERM);
    // Waits without a time limit: a service that ignores SIGTERM holds up the whole suite here.
    int status = 0;
    ::waitpid(service, &status, 0);
    // Back to the value for "not running", so that another stop does nothing and start_service may
    // start it again.
    service = -1;
    // The service has to catch SIGTERM and exit with 0; dying of the signal is a failure too. The
    // number printed is the raw wait status: on Linux an exit with 1 shows as 256, a death by
    // SIGTERM as 15.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the service ended with " << status << ":\n"
                                                               << read_file(dir->file("service.log"));
  }

  // Asks for the status of the whole fleet and picks one unit by name, at the price of one process
  // per call. A unit that is not listed gives a null value; looking up a key in that temporary
  // gives null again, so a comparison inside within() is simply false and the wait goes on.
  static json unit_status(const fleet_member& m) {
    const json status = fleet_json({"status"});
    for (const auto& u : status["units"]) {
      if (u["name"] == m.name) return u;
    }
    return json();
  }
  // Asks without --all, whereas cleared_alarm passes it to see the alarms that are over as well.
  static bool open_alarm(const fleet_member& m, const std::string& kind) {
    const json alarms = fleet_json({"alarms", "--unit", m.name});
    return std::any_of(alarms.begin(), alarms.end(), [&](const json& a) { return a["kind"] == kind; });
  }
  // Returns the first cleared alarm of that kind in the listing, or null. It cannot tell an old
  // one from a new one, so a test that waits for a clearing needs a unit that has not had that
  // alarm cleared before.
  static json cleared_alarm(const fleet_member& m, const std::string& kind) {
    for (const auto& a : fleet_json({"alarms", "--all", "--unit", m.name})) {
      if (a["kind"] == kind && !a["cleared"].is_null()) return a;
    }
    return json();
  }
  static fleet_member& member(int n) { return bed->member(n); }
  // The path is in the unit's state directory on this machine, so the tests compare what the unit
  // really stored and not what it or the fleet reports.
  static std::filesystem::path unit_file(int n, const std::string& name) {
    return member(n).u->state().path() / "db" / name;
  }

  // A copy of the demo configuration with one file's text changed.
  static std::string changed_config(const std::string& name, const std::string& file, const std::string& from,
                                    const std::string& to) {
    const std::filesystem::path copy = dir->path() / name;
    // Without options the copy takes the files directly in the directory and throws if one is
    // already there, so each name can be used once.
    std::filesystem::copy(dir->path() / "config", copy);
    std::string text = read_whole(copy / file);
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos);
    // Only the first occurrence changes. When the text is missing, at is npos and replace throws
    // std::out_of_range, so a test never goes on with a copy that is the same as the original.
    text.replace(at, from.size(), to);
    std::ofstream(copy / file, std::ios::binary | std::ios::trunc) << text;
    return copy.string();
  }

  static scratch_dir* dir;
  static fleet_testbed* bed;
  // The process id of the running service, or -1 when there is none.
  static pid_t service;
  // The batch id of the push to all. It stays empty when that test did not get so far, which the
  // second push checks first.
  static std::optional<std::int64_t> first_push;
};

scratch_dir* fleet_e2e::dir = nullptr;
fleet_testbed* fleet_e2e::bed = nullptr;
pid_t fleet_e2e::service = -1;
std::optional<std::int64_t> fleet_e2e::first_push;

TEST_F(fleet_e2e, the_inventory_comes_from_a_scan_of_the_lan) {
  const program_result scan = fleet({"scan", "--wait", "3", "--group", "fleet"});
  ASSERT_EQ(scan.status, 0);
  const json units = fleet_json({"units", "--group", "fleet"});
  // The count must match exactly: a unit missed by the scan and one listed twice both fail here,
  // before the names are compared.
  ASSERT_EQ(units.size(), static_cast<std::size_t>(fleet_size)) << scan.output;
  for (const fleet_member* p : all_members()) {
    const fleet_member& m = *p;
    const auto found = std::find_if(units.begin(), units.end(), [&](const json& u) { return u["name"] == m.name; });
    ASSERT_NE(found, units.end()) << m.name;
    EXPECT_EQ((*found)["address"], m.u->address().to_string());
    EXPECT_EQ((*found)["link"], "lan");
  }
  // A second scan adds nothing.
  EXPECT_EQ(fleet({"scan", "--wait", "2", "--group", "fleet"}).status, 0);
  // Asked without the group this time, so an entry the second scan put elsewhere would show as
  // well.
  EXPECT_EQ(fleet_json({"units"}).size(), static_cast<std::size_t>(fleet_size));
  // Started only now that the inventory is complete; the later tests depend on it running.
  start_service();
}

TEST_F(fleet_e2e, the_status_of_every_unit_is_where_its_vessel_sails) {
  json status;
  // status is captured by reference, so a timeout prints the last answer, with the units that were
  // not transmitting yet.
  const bool all_transmitting = within(120s, [&] {
    status = fleet_json({"status", "--group", "fleet"});
    return status["counts"]["transmitting"] == fleet_size;
  });
  ASSERT_TRUE(all_transmitting) << status.dump(1);
  for (const fleet_member* p : all_members()) {
    const fleet_member& m = *p;
    const json u = unit_status(m);
    ASSERT_FALSE(u["state"].is_null()) << m.name;
    // The controller gives whole thousandths of a minute.
    EXPECT_NEAR(u["state"]["latitude"].get<double>(), m.latitude, 0.017) << m.name;
    // The vessel moves along its longitude while the test runs, so only a band is checked: 8 to 7
    // degrees west with a hundredth of a degree to spare at each end.
    EXPECT_GE(u["state"]["longitude"].get<double>(), -8.01) << m.name;
    EXPECT_LE(u["state"]["longitude"].get<double>(), -6.99) << m.name;
    EXPECT_EQ(u["state"]["area"], 1) << m.name;
    EXPECT_THAT(u["state"]["area_text"].get<std::string>(), HasSubstr("Atlantic West"));
  }
  // The text form is checked in full, zeros included, so a unit counted under any second heading
  // breaks the match.
  const program_result text = fleet({"status"});
  EXPECT_THAT(text.output, HasSubstr(std::to_string(fleet_size) + " units: " + std::to_string(fleet_size) +
                                     " transmitting, 0 inhibited, 0 alarm, 0 silent, 0 unknown"));
}

TEST_F(fleet_e2e, a_blocked_antenna_raises_an_alarm_that_clears_after_it) {
  fleet_member& m = member(2);
  // The controller starts again with a blockage for its first 20 seconds;
  // the unit reconnects to it.
  start_acu(m, {"--schedule", "blockage@0+20"});
  // The alarm has to be seen while the blockage lasts, since the next lines read the live
  // condition of the unit.
  ASSERT_TRUE(within(40s, [&] { return open_alarm(m, "blockage"); }));
  EXPECT_EQ(unit_status(m)["condition"], "inhibited");
  EXPECT_EQ(unit_status(m)["state"]["reason"], "acu blockage");
  const json others = fleet_json({"status"})["counts"];
  // Exactly one inhibited unit: the other nineteen have controllers of their own and must not be
  // touched by this one.
  EXPECT_EQ(others["inhibited"], 1);
  ASSERT_TRUE(within(60s, [&] { return !cleared_alarm(m, "blockage").is_null(); }));
  const json a = cleared_alarm(m, "blockage");
  // A lower bound only: part of the blockage may pass before the unit is connected to the
  // controller again and the alarm is raised.
  EXPECT_GE(a["cleared"].get<std::int64_t>() - a["raised"].get<std::int64_t>(), 5) << a.dump();
  EXPECT_TRUE(within(30s, [&] { return unit_status(m)["condition"] == "transmitting"; }));
}

TEST_F(fleet_e2e, a_killed_unit_goes_silent_and_comes_back) {
  fleet_member& m = member(4);
  m.u->kill();
  ASSERT_TRUE(within(40s, [&] { return open_alarm(m, "silent"); }));
  EXPECT_EQ(unit_status(m)["condition"], "silent");
  EXPECT_EQ(fleet_json({"status"})["counts"]["silent"], 1);
  m.u->start_again();
  // The alarm must be closed and kept in the history, not just vanish, so the test looks for it
  // with its clearing time.
  ASSERT_TRUE(within(60s, [&] { return !cleared_alarm(m, "silent").is_null(); }));
  // The unit has to be back before the test ends, because the push that follows counts every unit
  // except its own two as reachable.
  EXPECT_TRUE(within(60s, [&] { return unit_status(m)["condition"] == "transmitting"; }));
}

TEST_F(fleet_e2e, a_push_to_all_reaches_the_two_unreachable_units_when_they_are_back) {
  const std::vector<int> away = {6, 7};
  // Only the links go down. The daemons run on with their state, so the two units are out of reach
  // but not restarted.
  for (const int n : away) must({"ip", "link", "set", member(n).u->link(), "down"});
  const program_result push = fleet({"--json", "push", "--group", "fleet", dir->file("config"), "--parallel", "8",
                                     "--attempts", "2", "--retry-delay", "1"});
  // Status 6 stands for a push that leaves units waiting; with all units done it is 0, as in the
  // second push.
  EXPECT_EQ(push.status, 6) << push.output;
  const json report = json::parse(push.output, nullptr, false);
  ASSERT_FALSE(report.is_discarded()) << push.output;
  // 20 units less the 2 cut off: 18 are done at once, and the 2 stay queued in the store after the
  // push program has ended.
  EXPECT_EQ(report["counts"]["done"], fleet_size - 2);
  EXPECT_EQ(report["counts"]["queued"], 2);
  EXPECT_EQ(report["waiting"], 2);
  first_push = report["id"].get<std::int64_t>();
  for (const auto& j : report["units"]) {
    const bool is_away = j["unit"] == member(6).name || j["unit"] == member(7).name;
    EXPECT_EQ(j["state"], is_away ? "queued" : "done") << j.dump();
    // The units that were reached had no earlier push to compare with, so their reason is that the
    // configuration is not known; the second push gets a delta instead.
    const std::string why = is_away ? "waits for the unit to answer again" : "configuration not known";
    EXPECT_THAT(j["reason"].get<std::string>(), HasSubstr(why)) << j.dump();
  }
  // What the units hold is what the fleet sent: the document's files.
  const std::string table = read_whole(unit_file(0, "service-areas"));
  EXPECT_THAT(table, HasSubstr("\"Atlantic Backup\""));
  // The queued unit still holds its old files and is flagged for it; unit 0 took the push and is
  // the counterexample.
  EXPECT_TRUE(within(30s, [&] { return open_alarm(member(6), "config-differs"); }));
  EXPECT_FALSE(open_alarm(member(0), "config-differs"));

  for (const int n : away) must({"ip", "link", "set", member(n).u->link(), "up"});
  json batch;
  // No further push is run: the program that made the batch has ended, so it is the background
  // service that delivers the two queued sets and takes the count from 18 to 20.
  ASSERT_TRUE(within(90s, [&] {
    batch = fleet_json({"batch", std::to_string(*first_push)});
    return batch["counts"]["done"] == fleet_size;
  })) << batch.dump(1);
  EXPECT_FALSE(batch["finished"].is_null());
  // Compared byte for byte with the file of unit 0, which got its set directly.
  EXPECT_EQ(read_whole(unit_file(6, "service-areas")), table);
  EXPECT_TRUE(within(30s, [&] { return !open_alarm(member(6), "config-differs"); }));
}

TEST_F(fleet_e2e, a_second_push_sends_only_the_changed_file) {
  // Without a first push no unit has a known set to take a delta from, so the checks below would
  // fail for the wrong reason.
  ASSERT_TRUE(first_push) << "needs the first push";
  const std::string changed =
      changed_config("config-2", "modem-config-1", "SKHS_TX_FREQ#0 = 1450000000", "SKHS_TX_FREQ#0 = 1450500000");
  // One unit behind a wide-area link from now on: its delta goes through
  // the paced file transfer, and its logs come back the same way.
  const std::string wan = dir->write("wan.csv", "name,vessel,group,address,link\n" + member(3).name + ",," + "fleet," +
                                                    member(3).u->address().to_string() + ",wan\n");
  ASSERT_EQ(fleet({"import", wan}).status, 0);
  struct stat table_before {
  }, modem_before{};
  // Taken before the push as evidence of writing: a file replaced by a new one under the same name
  // gets another inode, while an untouched file keeps both its inode and its modification time.
  ASSERT_EQ(::stat(unit_file(0, "service-areas").c_str(), &table_before), 0);
  ASSERT_EQ(::stat(unit_file(0, "modem-config-1").c_str(), &modem_before), 0);
  const program_result push = fleet({"--json", "push", "--group", "fleet", changed, "--parallel", "8"});
  ASSERT_EQ(push.status, 0) << push.output;
  const json report = json::parse(push.output);
  EXPECT_EQ(report["counts"]["done"], fleet_size);
  for (const auto& j : report["units"]) {
    // The list must hold this one file and nothing else, for the unit on the wide-area link as
    // well as for the rest.
    EXPECT_EQ(j["sent"], json::array({"modem-config-1"})) << j.dump();
    EXPECT_THAT(j["reason"].get<std::string>(), HasSubstr("delta: 1 of"));
  }
  struct stat table_after {
  }, modem_after{};
  ASSERT_EQ(::stat(unit_file(0, "service-areas").c_str(), &table_after), 0);
  ASSERT_EQ(::stat(unit_file(0, "modem-config-1").c_str(), &modem_after), 0);
  EXPECT_EQ(table_after.st_ino, table_before.st_ino) << "the table was not written again";
  EXPECT_EQ(table_after.st_mtim.tv_nsec, table_before.st_mtim.tv_nsec);
  EXPECT_NE(modem_after.st_ino, modem_before.st_ino) << "the modem configuration was replaced";
  // Unit 0 got the file over the LAN and unit 3 over the wide-area link; both must end up with the
  // same setting.
  for (const int n : {0, 3})
    EXPECT_THAT(read_whole(unit_file(n, "modem-config-1")), HasSubstr("SKHS_TX_FREQ#0 = 1450500000"));
}

TEST_F(fleet_e2e, a_unit_changed_by_another_tool_gets_the_whole_set) {
  fleet_member& m = member(9);
  // The editor's upload, through tarvcfg, of a configuration whose table
  // differs.
  const std::string other = changed_config("config-3", "service-areas", "\"Atlantic Backup\"", "\"Atlantic Reserve\"");
  // tarvcfg uploads a document file, not a directory, so the changed directory is first read into
  // a document and saved.
  editor::tarv_document document;
  document.create_new();
  editor::read_configuration_directory(document, other);
  document.save(dir->file("other.tarv-config"));
  document.close();
  ASSERT_EQ(run_program({TARVCFG_PATH, "--address", m.u->address().to_string(), "--tcp", "upload",
                         dir->file("other.tarv-config")})
                .status,
            0);
  // Waits until the table is in the unit's storage, so that the checks after it time the fleet's
  // detection and not the upload.
  ASSERT_TRUE(
      eventually([&] { return read_whole(unit_file(9, "service-areas")).find("Reserve") != std::string::npos; }, 10s));
  ASSERT_TRUE(within(30s, [&] { return unit_status(m)["state"]["configuration"] == "changed"; }));
  EXPECT_TRUE(within(30s, [&] { return open_alarm(m, "config-differs"); }));
  // Unit 8 was left alone and is the control: the change must be noticed for unit 9 only.
  EXPECT_EQ(unit_status(member(8))["state"]["configuration"], "known");

  const program_result push =
      fleet({"--json", "push", "--unit", m.name, "--unit", member(8).name, dir->file("config-2")});
  ASSERT_EQ(push.status, 0) << push.output;
  const json pushed = json::parse(push.output);
  for (const auto& j : pushed["units"]) {
    if (j["unit"] == m.name) {
      // config-3 was made from the first configuration, so it differs from config-2 in two files,
      // service-areas and modem-config-1. More than five sent shows that the fleet does not work
      // out a delta against a set it did not send.
      EXPECT_GT(j["sent"].size(), 5u) << j.dump();
      EXPECT_THAT(j["reason"].get<std::string>(), HasSubstr("changed by another tool"));
    } else {
      EXPECT_EQ(j["reason"], "already installed") << j.dump();
      EXPECT_TRUE(j["sent"].empty());
    }
  }
  EXPECT_THAT(read_whole(unit_file(9, "service-areas")), HasSubstr("\"Atlantic Backup\""));
  EXPECT_TRUE(within(30s, [&] { return unit_status(m)["state"]["configuration"] == "known"; }));
}

TEST_F(fleet_e2e, a_unit_that_refuses_an_item_of_a_push_fails_it_with_the_units_reason) {
  fleet_member& m = member(13);
  // An area without a modem configuration: the check finds it. The unit
  // takes that as "no settings", so its storage refuses the set instead: a
  // directory stands where the unit records a set before it switches it in.
  const std::filesystem::path broken = dir->path() / "config-4";
  std::filesystem::copy(dir->path() / "config", broken);
  // The temporary stream opens the file, truncates it and closes it at once, leaving it empty.
  std::ofstream(broken / "modem-config-1", std::ios::trunc);
  const std::filesystem::path in_the_way = m.u->state().path() / "db.journal" / "in-the-way";
  // The inner directory keeps db.journal from being empty, so a plain remove of it fails too.
  std::filesystem::create_directories(in_the_way);
  // Without --ignore-findings the fleet's own check ends the push with status 10. The second run
  // skips past the findings to reach the unit, and its refusal gives status 5.
  const program_result checked = fleet({"push", "--unit", m.name, broken.string()});
  EXPECT_EQ(checked.status, 10) << checked.output;
  const program_result push = fleet({"--json", "push", "--unit", m.name, broken.string(), "--ignore-findings"});
  EXPECT_EQ(push.status, 5) << push.output;
  const json report = json::parse(push.output, nullptr, false);
  ASSERT_FALSE(report.is_discarded()) << push.output;
  ASSERT_EQ(report["units"].size(), 1u);
  EXPECT_EQ(report["units"][0]["state"], "failed");
  EXPECT_THAT(
      report["units"][0]["reason"].get<std::string>(),
      testing::AllOf(testing::StartsWith("the unit refused it: "), testing::HasSubstr("not applied: Is a directory")));
  // Removes db.journal itself along with its content, so the unit can record a set again.
  std::filesystem::remove_all(in_the_way.parent_path());
  EXPECT_EQ(unit_status(m)["state"]["configuration"], "unknown");
  // The pushed file was empty, so the header line can only come from the one the unit had before.
  EXPECT_THAT(read_whole(unit_file(13, "modem-config-1")), HasSubstr("#ModemType:")) << "the unit kept its own";
}

TEST_F(fleet_e2e, a_unit_pointed_at_the_fleet_registers_with_it_and_sends_its_status) {
  fleet_member& m = member(11);
  const std::uint32_t fleet_address = bed->segment().address().value();
  // The four address bytes go out most significant first: a value of 0x0A0B0C0D becomes 0A 0B 0C
  // 0D.
  const bytes address{static_cast<std::uint8_t>(fleet_address >> 24), static_cast<std::uint8_t>(fleet_address >> 16),
                      static_cast<std::uint8_t>(fleet_address >> 8), static_cast<std::uint8_t>(fleet_address)};
  m.u->call(code::set_skm_address, address);
  // The unit's own event shows its side of the registration; the heard field after it shows that
  // the service took in what the unit sent.
  ASSERT_TRUE(within(30s, [&] {
    const auto events = m.u->event_texts();
    return std::find(events.begin(), events.end(), "Registered with SKM") != events.end();
  }));
  EXPECT_TRUE(within(30s, [&] { return !unit_status(m)["state"]["heard"].is_null(); }));
  // Unit 12 is polled like the others but was not pointed at the fleet, so polling alone must not
  // fill in heard.
  EXPECT_TRUE(unit_status(member(12))["state"]["heard"].is_null());
}

TEST_F(fleet_e2e, the_logs_of_the_group_are_fetched_into_a_directory) {
  const program_result fetch = fleet({"fetch", "--group", "fleet", dir->file("logs"), "--parallel", "8"});
  ASSERT_EQ(fetch.status, 0) << fetch.output;
  for (const fleet_member* p : all_members()) {
    const fleet_member& m = *p;
    // Each unit has a directory of its own under its name, so logs fetched in parallel do not
    // overwrite each other.
    const std::string events = read_file(dir->file("logs/" + m.name + "/events.csv"));
    EXPECT_TRUE(events.starts_with("Time/Date, Severity Level, Category, Description\n")) << m.name;
    EXPECT_THAT(events, HasSubstr("Started.")) << m.name;
    EXPECT_TRUE(read_file(dir->file("logs/" + m.name + "/track.csv")).starts_with("Time/Date, Longitude")) << m.name;
  }
}

TEST_F(fleet_e2e, the_compliance_export_of_a_vessel_comes_from_the_stored_history) {
  const fleet_member& m = member(0);
  const auto now = std::time(nullptr);
  // Times are given as @ and seconds since the epoch. The window goes back an hour to take in the
  // steps before this one, and a minute ahead so that what is recorded while the export starts
  // still falls inside.
  const program_result export_ = fleet({"--json", "compliance", "--from", "@" + std::to_string(now - 3600), "--to",
                                        "@" + std::to_string(now + 60), "--unit", m.name, dir->file("compliance")});
  ASSERT_EQ(export_.status, 0) << export_.output;
  const json files = json::parse(export_.output);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_GE(files[0]["positions"].get<int>(), 1);
  const std::string csv = read_file(files[0]["csv"].get<std::string>());
  EXPECT_TRUE(csv.starts_with("Time (UTC),Record,Latitude,Longitude,Satellite")) << csv;
  // One position row of unit 0: latitude 49.5 and some decimals, a longitude starting with -7 or
  // -8, and the satellite at 30.0W. The Started. event checked next shows that events stand in the
  // same file.
  EXPECT_THAT(csv, testing::ContainsRegex(",position,49\\.5[0-9]*,-[78]\\.[0-9]+,30\\.0W,")) << csv;
  EXPECT_THAT(csv, HasSubstr("Started.")) << csv;
  EXPECT_THAT(read_file(files[0]["kml"].get<std::string>()), HasSubstr("<kml"));
}

}  // namespace
