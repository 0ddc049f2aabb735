// What the console shows: the checks of what the operator types, and the
// texts of the status page and the list pages.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "console/command_client.h"
#include "console/entry_rules.h"
#include "console/log_rows.h"
#include "console/menu_pages.h"
#include "console/status_report.h"
#include "console/value_text.h"
#include "tests/support/bytes.h"
#include "tests/support/failure_of.h"

namespace {

using namespace tarv::testing;

TEST(entry_rules, passwords_are_checked_in_order) {
  struct password_case {
    const char* first;
    const char* second;
    const char* problem;  // nullptr: accepted
  };
  const char* const combination = "Password must have either upper/lower case or digits/characters combination!";
  // One kind of character alone is refused, even six punctuation marks. Letters with digits, or
  // both cases without a digit, are enough.
  const password_case cases[] = {
      {"abc123", "abc124", "Passwords don't match!"},
      {"ab1", "ab1", "Password must be atleast 6 characters long!"},
      {"abcdef", "abcdef", combination},
      {"ABCDEF", "ABCDEF", combination},
      {"123456", "123456", combination},
      {"!!!!!!", "!!!!!!", combination},
      {"abc123", "abc123", nullptr},
      {"Abcdef", "Abcdef", nullptr},
      {"ABC-12", "ABC-12", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    const auto problem = kvnd::password_problem(c.first, c.second);
    if (c.problem == nullptr) {
      // The text after << is evaluated only when the expectation fails, so an empty problem is not
      // dereferenced.
      EXPECT_FALSE(problem.has_value()) << *problem;
    } else {
      EXPECT_EQ(problem.value_or(""), c.problem);
    }
  }
}

TEST(entry_rules, dates_and_times) {
  struct entry_case {
    const char* text;
    bool date;
    const char* failure;
  };
  // A part of the wrong length gives "invalid format", one of the right length with a letter in it
  // "not digit", and a number beyond its limits "out of range"; years run from 2012 to 2099. A
  // missing part is reported by name once the parts before it have passed, so "12" complains of
  // the date and "12/14" of the year.
  const entry_case cases[] = {
      {"12/14/2026", true, ""},
      {"01/01/2012", true, ""},
      {"12/31/2099", true, ""},
      {"1/14/2026", true, "invalid format"},
      {"12/14/26", true, "invalid format"},
      {"12/14/2026/1", true, "invalid format"},
      {"1a/14/2026", true, "not digit"},
      {"13/14/2026", true, "out of range"},
      {"12/00/2026", true, "out of range"},
      {"12/14/2011", true, "out of range"},
      {"12/14/2100", true, "out of range"},
      {"", true, "invalid format"},
      {"12", true, "Invalid Date"},
      {"12/14", true, "Invalid Year"},
      {"23:59:59", false, ""},
      {"00:00:00", false, ""},
      {"24:00:00", false, "out of range"},
      {"10:60:00", false, "out of range"},
      {"10:20:61", false, "out of range"},
      {"1:20:30", false, "invalid format"},
      {"10:2x:30", false, "not digit"},
      {"10", false, "Invalid Minute"},
      {"10:20", false, "Invalid Second"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The flag picks the check. failure_of yields an empty text when nothing is thrown, which is
    // how the table marks an accepted entry.
    EXPECT_EQ(failure_of([&] { c.date ? kvnd::check_date(c.text) : kvnd::check_time(c.text); }), c.failure);
  }
}

TEST(value_text, values_parse_or_fail_alike) {
  EXPECT_EQ(kvnd::parse_value<unsigned int>(" 4660 "), 4660u);
  EXPECT_EQ(kvnd::parse_value<unsigned int>("4294967295"), 4294967295u);
  EXPECT_EQ(kvnd::parse_value<double>("12.5"), 12.5);
  // The first octet is the most significant byte: 239 is 0xEF, followed by 1, 2 and 3.
  EXPECT_EQ(kvnd::parse_value<kvnd::ip_address>("239.1.2.3").value, 0xEF010203u);
  EXPECT_EQ(kvnd::to_text(kvnd::ip_address{0xC0A800FE}), "192.168.0.254");
  EXPECT_EQ(kvnd::to_text(10.0), "10");
  // A minus sign is refused instead of wrapping round to a large unsigned number, 12x is not cut
  // short to 12, and the last value is one more than 32 bits can hold.
  for (const char* bad : {"", "-1", "12x", "4294967296"}) {
    EXPECT_EQ(failure_of([&] { kvnd::parse_value<unsigned int>(bad); }), "Invalid data failed to parse") << bad;
  }
  for (const char* bad : {"", "1.2.3", "1.2.3.256", "a.b.c.d"}) {
    EXPECT_EQ(failure_of([&] { kvnd::parse_value<kvnd::ip_address>(bad); }), "Invalid data failed to parse") << bad;
  }
  // The words for not-a-number and infinity are refused, as is 1e999, which is beyond the range of
  // a double.
  for (const char* bad : {"", "12,5", "nan", "inf", "1e999"}) {
    EXPECT_EQ(failure_of([&] { kvnd::parse_value<double>(bad); }), "Invalid data failed to parse") << bad;
  }
}

TEST(status_texts, the_unit_status_page_values) {
  kvnd::status_report r;
  r.longitude = -6430000;
  r.latitude = 49500000;
  EXPECT_EQ(kvnd::last_position_text(r), "-6.430000,49.500000");
  r.coordinated_area = 7;
  r.shoreline_km = 12.3456;
  // With an area set, the area and the shoreline distance are added, the distance rounded to three
  // decimals: 12.3456 becomes 12.346.
  EXPECT_EQ(kvnd::last_position_text(r), "-6.430000,49.500000 in coordinated area 7 (12.346)");
  // Single precision, as always shown: 179.123456 is not a float.
  EXPECT_EQ(kvnd::position_text(179123456, -89999999), "179.123459,-90.000000");
  EXPECT_EQ(kvnd::heading_text(271500000), "271.50");
  EXPECT_EQ(kvnd::utc_text(1765000000), "12/06/25 05:46:40");
  EXPECT_EQ(kvnd::up_time_text(2 * 86400 + 3 * 3600 + 4 * 60 + 5), "2 days, 3 hours, 4 minutes, 5 seconds");
  // An address of zero reads as unknown, and the version given with it is ignored. With an
  // address, a version of zero is left out, and otherwise its lowest byte is not shown: 0x01020304
  // reads 1.2.3.
  EXPECT_EQ(kvnd::managing_skm_text(0, 0x01020300), "unknown");
  EXPECT_EQ(kvnd::managing_skm_text(0x0A4E0009, 0), "10.78.0.9");
  EXPECT_EQ(kvnd::managing_skm_text(0x0A4E0009, 0x01020304), "10.78.0.9 (1.2.3)");

  struct poll_case {
    kvnd::poll_statistics s;
    const char* text;
  };
  // Each entry holds the polls made, the polls failed and a text. No polls give N/A, as there is
  // nothing to divide by. Percentages are cut, not rounded: 2 of 3 is 66. In the last row the 2
  // counts failures, while in the two rows above it counts successes, 3 less 1.
  const poll_case polls[] = {
      {{0, 0, "timeout"}, "N/A"},
      {{10, 0, ""}, "100% succeeded (10/10)"},
      {{3, 1, "ON-Tracking"}, "66% succeeded (2/3), ON-Tracking"},
      {{3, 1, "Off-Searching"}, "66% succeeded (2/3), Off-Searching"},
      {{3, 2, "A timeout occured processing your request!"},
       "66% failed (2/3), A timeout occured processing your request!"},
  };
  for (const auto& p : polls) EXPECT_EQ(kvnd::poll_text(p.s), p.text);
}

TEST(list_rows, events_and_service_areas) {
  EXPECT_THAT(kvnd::event_row({1765000000, 4, 3, "Handoff succeeded"}),
              testing::ElementsAre("12/06/25 05:46:40", "Info", "Modem", "Handoff succeeded"));
  EXPECT_THAT(kvnd::event_row({0, 0, 1, ""}), testing::ElementsAre("01/01/70 00:00:00", "Fatal", "Map", ""));
  EXPECT_THAT(kvnd::event_row({0, 7, 9, "x"}), testing::ElementsAre("01/01/70 00:00:00", "N/A", "System", "x"));

  kvnd::service_area_entry a;
  a.id = 4;
  a.frequency = 1450000000;
  // Shown in whole kilohertz and cut, not rounded, so 1999 reads 1KHz.
  a.bandwidth = 1999;
  a.orbital_position = -30000000;
  a.polarization = 1;
  a.description = "Atlantic";
  a.options = "rfselect=2";
  a.frequency_band = 2;
  EXPECT_THAT(kvnd::service_area_row(a, true),
              testing::ElementsAre("4*", "30.0W", "Horizontal", "1.450GHz 1KHz", "Atlantic", "Ku-Band", "rfselect=2"));
  // Positions are in millionths of a degree, positive to the east and negative to the west.
  // Polarization 3 and band 4 have no name and get a fallback word.
  a.orbital_position = 9000000;
  a.polarization = 3;
  a.frequency_band = 4;
  EXPECT_THAT(kvnd::service_area_row(a, false),
              testing::ElementsAre("4", "9.0E", "(Invalid)", "1.450GHz 1KHz", "Atlantic", "Unknown", "rfselect=2"));
}

// Bit 0 of the flags makes the position known, and bit 1 the satellite, carrier, transmit and
// state columns; without its bit a column reads n/a. The other fields are fixed, so cases differ
// by flags, model and status bytes.
kvnd::tracking_record record(std::uint8_t flags, std::uint8_t model, std::vector<std::uint8_t> status) {
  kvnd::tracking_record r;
  r.flags = flags;
  r.modem_model = model;
  r.time = 1765000000;
  r.longitude = -6430000;
  r.latitude = 49500000;
  r.satellite_position = 28200000;
  r.transmit = true;
  r.modem_status = std::move(status);
  return r;
}

// Builds a modem status of zeros with just the coding byte and two 32-bit numbers set, most
// significant byte first. The offsets depend on the modem model, and each must leave room for four
// bytes.
std::vector<std::uint8_t> with_rates(std::size_t size, std::uint8_t coding, std::size_t frequency_at,
                                     std::uint32_t frequency, std::size_t rate_at, std::uint32_t rate) {
  std::vector<std::uint8_t> bytes(size, 0);
  bytes[2] = coding;
  for (int i = 0; i < 4; ++i) {
    bytes[frequency_at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(frequency >> (24 - 8 * i));
    bytes[rate_at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(rate >> (24 - 8 * i));
  }
  return bytes;
}

TEST(list_rows, tracking_records_and_their_carriers) {
  using testing::ElementsAre;
  EXPECT_THAT(kvnd::tracking_row(record(0, 52, {})),
              ElementsAre("12/06/25 05:46:40", "n/a", "n/a", "n/a", "n/a", "n/a"));
  EXPECT_THAT(kvnd::tracking_row(record(1, 52, {})),
              ElementsAre("12/06/25 05:46:40", "-6.430000,49.500000", "n/a", "n/a", "n/a", "n/a"));

  struct carrier_case {
    const char* name;
    std::uint8_t model;
    std::vector<std::uint8_t> status;
    const char* carrier;
  };
  // The high half of the coding byte picks the modulation and the low half the code rate. The
  // symbol rate is the bit rate / (bits per symbol x code rate): at 17/18, 6,800,000 x 18 / (4 x
  // 17) = 1,800,000. Model 59 sends a rate that is shown unchanged, and model 60 gets an empty
  // carrier instead of a failure.
  const carrier_case carriers[] = {
      // MDX30: 8PSK (3 bits), rate 2/3: 3,000,000 bit/s are 1,500,000 symbols/s.
      {"mdx30_8psk_two_thirds", 52, with_rates(30, 0x33, 8, 1450000000, 14, 3000000), "1.450GHz 1500.000KHz"},
      // MDX30: BPSK, rate 21/44: 1,000,000 x 44 / 21 truncated.
      {"mdx30_truncates", 52, with_rates(30, 0x01, 8, 1450000000, 14, 1000000), "1.450GHz 2095.238KHz"},
      // MDX50: QPSK (2 bits), rate 3/4.
      {"mdx50_qpsk_three_quarters", 58, with_rates(26, 0x12, 6, 1450000000, 12, 3000000), "1.450GHz 2000.000KHz"},
      // MDX50: 16APSK (4 bits), rate 17/18.
      {"mdx50_rate_17_18", 58, with_rates(26, 0x48, 6, 1200000000, 12, 6800000), "1.200GHz 1800.000KHz"},
      {"mdx80_as_sent", 59, with_rates(45, 0, 15, 3950000000u, 19, 1234567), "3.950GHz 1234.567KHz"},
      {"other_model", 60, with_rates(45, 0, 15, 3950000000u, 19, 1234567), ""},
  };
  for (const auto& c : carriers) {
    SCOPED_TRACE(c.name);
    EXPECT_THAT(kvnd::tracking_row(record(3, c.model, c.status)),
                ElementsAre("12/06/25 05:46:40", "-6.430000,49.500000", "28.2E", c.carrier, "Enabled", "ON-Tracking"));
  }

  // What cannot be read shows in the position column; the rest stays as built.
  struct failure_case {
    std::uint8_t model;
    std::uint8_t coding;
    const char* failure;
  };
  // The same code can differ by model: a low half of 8 is rate 17/18 on model 58, as above, but
  // unsupported on 52.
  const failure_case failures[] = {
      {52, 0x08, "Unsupported FEC Rate(8)"}, {52, 0x09, "Unsupported FEC Rate(9)"},
      {58, 0x09, "Unsupported FEC Rate(9)"}, {52, 0x62, "Unsupported Modulation"},
      {58, 0x72, "Unsupported Modulation"},
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(f.failure);
    EXPECT_THAT(kvnd::tracking_row(record(3, f.model, with_rates(30, f.coding, 8, 0, 14, 0))),
                ElementsAre("12/06/25 05:46:40", f.failure, "28.2E", "", "", ""));
  }
  // Two bytes end before the coding byte at index 2.
  EXPECT_THAT(kvnd::tracking_row(record(3, 58, {0, 0})),
              ElementsAre("12/06/25 05:46:40", "underflow", "28.2E", "", "", ""));

  auto states = record(2, 60, {});
  // The lowest 32-bit number stands for an unknown satellite position, so the column reads n/a
  // although its flag is set.
  states.satellite_position = static_cast<std::int32_t>(0x80000000);
  states.transmit = false;
  for (const auto& [state, text] : std::vector<std::pair<std::uint32_t, const char*>>{{0, "ON-Tracking"},
                                                                                      {1, "Off-Searching"},
                                                                                      {2, "Off-Antenna Blockage"},
                                                                                      {3, "Off-ACU Failure"},
                                                                                      {127, "Off-Unspecified"}}) {
    states.acu_state = state;
    EXPECT_THAT(kvnd::tracking_row(states), ElementsAre("12/06/25 05:46:40", "n/a", "n/a", "", "Disabled", text));
  }
}

// A column holds ten items, two rows apart: item 9 is at row 1 + 2 x 9 = 19, and item 10 starts
// the second column at 40.
TEST(menu_pages, items_lie_on_the_fixed_80_by_24_grid) {
  EXPECT_EQ(kvnd::menu_position(0), (chui::point{2, 1}));
  EXPECT_EQ(kvnd::menu_position(9), (chui::point{2, 19}));
  EXPECT_EQ(kvnd::menu_position(10), (chui::point{40, 1}));
  EXPECT_EQ(kvnd::menu_position(11), (chui::point{40, 3}));
}

}  // namespace
