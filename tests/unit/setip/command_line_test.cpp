// The command line's arguments: what they ask for, and what is refused.

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "setip/cli/command_line.h"

namespace {

using namespace std::chrono_literals;
using setip::cli::command;

// Feeds argument lists to the command line reader and checks the options that come out, or the
// exact complaint. The lists start at the first real argument, without a program name. wanted()
// only tells from the first argument whether the command line mode is meant; parse() then reads
// the whole list and throws usage_error on the first thing it cannot accept.
setip::cli::options parse(std::vector<std::string_view> args) { return setip::cli::parse(args); }

TEST(setip_command_line, the_mode_is_chosen_by_the_first_argument) {
  using args = std::vector<std::string_view>;
  EXPECT_TRUE(setip::cli::wanted(args{"--scan"}));
  // One value is too few for --set, yet the mode is still chosen; complaining about the rest is
  // left to parse().
  EXPECT_TRUE(setip::cli::wanted(args{"--set", "x"}));
  EXPECT_TRUE(setip::cli::wanted(args{"--help"}));
  EXPECT_TRUE(setip::cli::wanted(args{"--version"}));
  EXPECT_FALSE(setip::cli::wanted(args{}));
  EXPECT_FALSE(setip::cli::wanted(args{"-platform", "offscreen"})) << "Qt's own arguments open the window";
}

TEST(setip_command_line, scan) {
  const auto plain = parse({"--scan"});
  EXPECT_EQ(plain.what, command::scan);
  EXPECT_EQ(plain.wait, 2s);
  EXPECT_FALSE(plain.json);
  EXPECT_FALSE(plain.debug);

  // Seconds may have a fraction, so 0.5 becomes 500 ms and replaces the default of 2 s.
  const auto full = parse({"--scan", "--json", "--wait", "0.5", "--debug"});
  EXPECT_TRUE(full.json);
  EXPECT_TRUE(full.debug);
  EXPECT_EQ(full.wait, 500ms);
}

TEST(setip_command_line, set) {
  // The last pair is written 0A after a lower-case 5e: hexadecimal digits are read in either case.
  const auto o = parse({"--set", "02:00:5e:10:00:0A", "10.78.1.50", "255.255.0.0", "10.78.1.1"});
  EXPECT_EQ(o.what, command::set);
  EXPECT_EQ(o.wait, 60s);
  EXPECT_EQ(o.target, (net::ethernet{0x02, 0x00, 0x5E, 0x10, 0x00, 0x0A}));
  EXPECT_EQ(o.settings,
            (setip::address_settings{net::ipv4(10, 78, 1, 50), net::ipv4(255, 255, 0, 0), net::ipv4(10, 78, 1, 1)}));

  // MASK and GATEWAY may be empty but must still be given, as the four values are told apart by
  // position; options follow them.
  const auto empty = parse({"--set", "02:00:5E:10:00:0A", "10.78.1.50", "", "", "--wait", "5"});
  EXPECT_EQ(empty.settings, (setip::address_settings{net::ipv4(10, 78, 1, 50), {}, {}}));
  EXPECT_EQ(empty.wait, 5s);
}

TEST(setip_command_line, help_and_version) {
  EXPECT_EQ(parse({"--help"}).what, command::help);
  EXPECT_EQ(parse({"-h"}).what, command::help);
  EXPECT_EQ(parse({"--version"}).what, command::version);
}

TEST(setip_command_line, wrong_arguments_are_refused_with_a_reason) {
  // reason is the whole message, compared character by character, so any rewording of a message
  // has to be repeated here.
  struct wrong_case {
    std::vector<std::string_view> args;
    const char* reason;
  };
  // The cases pin down some limits: a number with a unit behind it is no number, --json belongs to
  // --scan and is unknown to --set, and a missing GATEWAY is not the same as an empty one.
  // ADDRESS, unlike MASK and GATEWAY, may be neither empty nor 0.0.0.0.
  const wrong_case cases[] = {
      {{"--scan", "extra"}, "--scan takes no \"extra\""},
      {{"--scan", "--wait"}, "--wait wants a number of seconds"},
      {{"--scan", "--wait", "0"}, "--wait wants a number of seconds from 0 to 3600, not \"0\""},
      {{"--scan", "--wait", "2s"}, "--wait wants a number of seconds from 0 to 3600, not \"2s\""},
      {{"--scan", "--all"}, "unknown option \"--all\""},
      {{"--set", "02:00:5E:10:00:0A", "10.78.1.50", ""}, "--set wants MAC ADDRESS MASK GATEWAY"},
      {{"--set", "02:00:5E:10:00:0A", "10.78.1.50", "", "", "--json"}, "unknown option \"--json\""},
      {{"--set", "02-00-5E-10-00-0A", "10.78.1.50", "", ""},
       "MAC must be six hexadecimal pairs joined by \":\", such as 02:00:5E:10:00:02, not \"02-00-5E-10-00-0A\""},
      {{"--set", "02:00:5E:10:00:0A", "", "", ""}, "ADDRESS must be an IPv4 address such as 10.0.0.5, not \"\""},
      {{"--set", "02:00:5E:10:00:0A", "0.0.0.0", "", ""},
       "ADDRESS must be an IPv4 address such as 10.0.0.5, not \"0.0.0.0\""},
      {{"--set", "02:00:5E:10:00:0A", "10.78.1.50", "255.255.255", ""},
       "MASK must be an IPv4 address such as 10.0.0.5, not \"255.255.255\""},
      {{"--set", "02:00:5E:10:00:0A", "10.78.1.50", "", "10.78.1.256"},
       "GATEWAY must be an IPv4 address such as 10.0.0.5, not \"10.78.1.256\""},
      {{"--list"}, "unknown command \"--list\""},
  };
  for (const auto& c : cases) {
    try {
      parse(c.args);
      // Reached only when parse() did not throw; the reason then names the case that slipped
      // through.
      ADD_FAILURE() << "accepted: " << c.reason;
    } catch (const setip::cli::usage_error& wrong) {
      EXPECT_STREQ(wrong.what(), c.reason);
    }
  }
}

}  // namespace
