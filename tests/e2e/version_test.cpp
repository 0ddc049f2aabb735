// One version, made once by the build, in every version text: each
// program's --version, the daemon's version block, the console's About
// dialog in a real terminal, and the build's own forms of it that the
// editor's and TarvSetIp's About boxes show (their window tests read the
// boxes). Each text keeps its own form.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <map>
#include <sstream>

#include "common/version/program_version.h"
#include "tests/e2e/console/tmux_console.h"
#include "tests/support/run_program.h"
#include "tests/support/unit_harness.h"

namespace {

using namespace tarv::testing;
using testing::HasSubstr;

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// The build's version as the packages carry it.
std::string packaged_version() { return trimmed(read_file(TARV_VERSION_FILE)); }

// tarvd's version block, its lines by their names.
std::map<std::string, std::string> version_block() {
  const program_result result = run_program({TARVD_PATH, "--version"});
  EXPECT_EQ(result.status, 0);
  std::map<std::string, std::string> lines;
  std::istringstream in(result.output);
  for (std::string line; std::getline(in, line);) {
    EXPECT_TRUE(line.ends_with('\r')) << line;
    const auto colon = line.find(": ");
    if (colon != std::string::npos) lines[line.substr(0, colon)] = trimmed(line.substr(colon + 2));
  }
  return lines;
}

// "2026-12-15 ..." as the block writes a date: "December 15, 2026".
std::string block_date(const std::string& date) {
  static const char* const months[] = {"January", "Febuary", "March",     "April",   "May",      "June",
                                       "July",    "August",  "September", "October", "November", "December"};
  return std::string(months[std::stoi(date.substr(5, 2)) - 1]) + " " + std::to_string(std::stoi(date.substr(8, 2))) +
         ", " + date.substr(0, 4);
}

TEST(version, every_program_prints_the_builds_version) {
  const std::string version = packaged_version();
  EXPECT_EQ(version, tarv::program_version);
  const std::vector<std::pair<std::string, std::string>> programs = {
      {"tarvc", TARVC_PATH},
      {"tarvctl", TARVCTL_PATH},
      {"tarvcfg", TARVCFG_PATH},
      {"TarvCfgEdit", TARVCFGEDIT_PATH},
      {"TarvSetIp", TARVSETIP_PATH},
      {"tarv-replay", TARV_REPLAY_PATH},
      {"tarv-shoreline-build", TARV_SHORELINE_BUILD_PATH},
      {"tarv-demo-database", TARV_DEMO_DATABASE},
      {"tarv-modem-sim", TARV_MODEM_SIM},
      {"tarv-seatel-sim", TARV_SEATEL_SIM},
      {"tarv-skm-sim", TARV_SKM_SIM},
      {"tarv-demo", TARV_SOURCE_DIR "/scripts/voyage"},
  };
  ::setenv("TARV_MODEM_SIM", TARV_MODEM_SIM, 1);  // the demo names its modem simulator's version
  for (const auto& [name, path] : programs) {
    const program_result result = run_program({path, "--version"});
    EXPECT_EQ(result.status, 0) << name;
    EXPECT_EQ(result.output, name + " " + version + "\n") << name;
  }
}

TEST(version, the_daemons_block_and_the_build_forms_name_the_same_revision) {
  const auto block = version_block();
  const std::string release = block.at("Version");
  EXPECT_EQ(release, tarv::release_version);
  const std::string revision = block.at("Revision"), id = block.at("Revision ID");
  EXPECT_EQ(revision, tarv::revision);
  EXPECT_EQ(id, tarv::revision_id);
  if (id == "unknown") {
    EXPECT_EQ(packaged_version(), release) << "built outside a git checkout";
  } else {
    EXPECT_EQ(packaged_version(), release + "+r" + revision + ".g" + id);
    EXPECT_EQ(tarv::build_tag, "r" + revision + ".g" + id);
  }
  EXPECT_EQ(block.at("Revision Date"), block_date(tarv::revision_date));
  // The editor's About box: the release and the revision, four numbers.
  EXPECT_EQ(tarv::file_version, release + "." + revision);
}

TEST(version, the_consoles_about_dialog_shows_it_with_its_day) {
  const auto block = version_block();
  unit u;
  tmux_console console(u.pid(), 80, 24);
  ASSERT_TRUE(console.wait_for("<About>"));
  console.key("a");
  ASSERT_TRUE(console.wait_for("All Rights Reserved"));
  const std::string screen = console.screen();
  EXPECT_THAT(screen, HasSubstr("Version " + packaged_version() + " "));
  const std::string day = std::string(tarv::revision_date).substr(0, 10);
  EXPECT_THAT(screen, HasSubstr("Released " + day + " "));
  EXPECT_EQ(block.at("Revision Date"), block_date(day));
  console.key("Escape");
}

}  // namespace
