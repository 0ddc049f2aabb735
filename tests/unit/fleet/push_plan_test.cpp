// What a unit gets of a configuration, by what the store knows of it; and
// the set and view made from a configuration directory.

#include "fleet/batch/push_plan.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fleet/config/config_view.h"
#include "fleet/config/digest.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"

namespace {

using namespace fleet;

configuration_set three_files() {
  return configuration_of({{"service-areas", "d1", {}}, {"coordinated-areas", "d2", {}}, {"modem-config-1", "d3", {}}},
                          "view");
}

std::vector<std::string> items(const push_plan& plan) {
  std::vector<std::string> out;
  for (const auto& f : plan.send) out.push_back(f.item);
  return out;
}

TEST(push_plan, a_unit_gets_the_changed_items_only_while_the_store_knows_what_it_holds) {
  const configuration_set target = three_files();
  const item_digests same = {{"service-areas", "d1"}, {"coordinated-areas", "d2"}, {"modem-config-1", "d3"}};
  const item_digests one_changed = {{"service-areas", "d1"}, {"coordinated-areas", "old"}, {"modem-config-1", "d3"}};
  const item_digests one_missing = {{"service-areas", "d1"}, {"coordinated-areas", "d2"}};
  const std::vector<std::string> all = {"service-areas", "coordinated-areas", "modem-config-1"};
  struct plan_case {
    const char* what;
    item_digests installed;
    std::string state;
    bool whole;
    std::vector<std::string> sent;
    std::string why;
  };
  const std::vector<plan_case> cases = {
      {"same", same, "known", false, {}, "already installed"},
      {"one changed", one_changed, "known", false, {"coordinated-areas"}, "delta: 1 of 3 items"},
      {"one missing", one_missing, "known", false, {"modem-config-1"}, "delta: 1 of 3 items"},
      {"not known", same, "unknown", false, all, "configuration not known: the whole set"},
      {"nothing installed", {}, "known", false, all, "configuration not known: the whole set"},
      {"changed by another tool", same, "changed", false, all, "changed by another tool: the whole set"},
      {"whole asked", same, "known", true, all, "the whole set, as asked"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const push_plan plan = plan_push(target, c.installed, c.state, c.whole);
    EXPECT_EQ(items(plan), c.sent);
    EXPECT_EQ(plan.why, c.why);
    EXPECT_EQ(plan.whole, c.sent.size() == 3);
  }
}

TEST(configuration_set, a_directory_gives_the_units_files_with_digests_and_the_view_of_its_table) {
  tarv::testing::scratch_dir dir;
  ASSERT_EQ(tarv::testing::run_program({TARV_DEMO_DATABASE, dir.path().string()}).status, 0);
  const configuration_set set = load_configuration(dir.path().string());
  ASSERT_EQ(set.files.size(), 10u);
  EXPECT_EQ(set.files[0].item, "service-areas");
  EXPECT_EQ(set.files[1].item, "coordinated-areas");
  EXPECT_EQ(set.files[2].item, "modem-config-1");
  EXPECT_EQ(set.files[3].item, "service-bounds-1");
  for (const auto& f : set.files) EXPECT_EQ(f.digest, sha256_hex(f.content)) << f.item;
  EXPECT_EQ(set.digest, set_digest(set.digests()));
  EXPECT_EQ(load_configuration(dir.path().string()).view, set.view) << "the same configuration, the same view";

  // A bound's name changes the view; a modem setting does not.
  std::string modem = tarv::testing::read_file(dir.file("modem-config-1"));
  modem.replace(modem.find("1450000000"), 10, "1450500000");
  dir.write("modem-config-1", modem);
  const configuration_set modem_changed = load_configuration(dir.path().string());
  EXPECT_EQ(modem_changed.view, set.view);
  EXPECT_NE(modem_changed.digest, set.digest);
  std::string table = tarv::testing::read_file(dir.file("service-areas"));
  table.replace(table.find("Atlantic Backup"), 15, "Atlantic Spare!");
  dir.write("service-areas", table);
  EXPECT_NE(load_configuration(dir.path().string()).view, set.view);
}

}  // namespace
