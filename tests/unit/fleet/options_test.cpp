// tarv-fleet's command line and configuration file.

#include "fleet/cli/options.h"
#include "fleet/store/sql.h"

#include <gtest/gtest.h>

#include "tests/support/scratch_dir.h"

namespace {

using fleet::cli::parse_options;
using fleet::cli::read_configuration_file;
using fleet::cli::usage_error;

TEST(fleet_options, options_go_anywhere_around_the_command_and_may_repeat) {
  const auto o = parse_options({"--json", "push", "--unit", "a", "doc", "--unit=b", "--whole"});
  EXPECT_EQ(o.command, "push");
  EXPECT_EQ(o.words, (std::vector<std::string>{"doc"}));
  EXPECT_EQ(o.all("unit"), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(o.has("json"));
  EXPECT_TRUE(o.has("whole"));
  EXPECT_THROW(parse_options({"status", "--frobnicate"}), usage_error);
  EXPECT_THROW(parse_options({"status", "--group"}), usage_error);
  EXPECT_THROW(parse_options({"status", "--json=yes"}), usage_error);
  EXPECT_THROW(parse_options({"add", "--interval", "soon"}).number("interval"), usage_error);
}

TEST(fleet_options, the_configuration_file_gives_the_store_to_all_and_the_service_settings_to_the_service) {
  tarv::testing::scratch_dir dir;
  const std::string file =
      dir.write("fleet.conf", "# comment\nstore = /srv/fleet.db\n\ninterval = 30\nlisten = 0.0.0.0\n");
  auto add = parse_options({"add", "u", "10.0.0.1"});
  read_configuration_file(add, file, true);
  EXPECT_EQ(add.value("store"), "/srv/fleet.db");
  EXPECT_FALSE(add.value("interval")) << "a unit's own interval is not the service's";
  auto run = parse_options({"run", "--interval", "5"});
  read_configuration_file(run, file, true);
  EXPECT_EQ(run.value("interval"), "5") << "the command line wins";
  EXPECT_EQ(run.value("listen"), "0.0.0.0");
  auto wrong = parse_options({"run"});
  EXPECT_THROW(read_configuration_file(wrong, dir.write("bad.conf", "colour = red\n"), true), usage_error);
  EXPECT_THROW(read_configuration_file(wrong, dir.file("missing.conf"), true), usage_error);
  EXPECT_NO_THROW(read_configuration_file(wrong, dir.file("missing.conf"), false));
}

}  // namespace

namespace {

TEST(fleet_store_location, a_password_in_it_is_not_shown) {
  using fleet::sql::shown_location;
  EXPECT_EQ(shown_location("/var/lib/tarv-fleet/fleet.db"), "/var/lib/tarv-fleet/fleet.db");
  EXPECT_EQ(shown_location("postgresql:host=db dbname=fleet password=s3cret user=noc"),
            "postgresql:host=db dbname=fleet password=*** user=noc");
  EXPECT_EQ(shown_location("postgresql:password='a b' host=db"), "postgresql:password=*** host=db");
  EXPECT_EQ(shown_location("postgresql://noc:s3cret@db.example/fleet"), "postgresql://noc:***@db.example/fleet");
  EXPECT_EQ(shown_location("postgresql://db.example/fleet"), "postgresql://db.example/fleet");
}

}  // namespace
