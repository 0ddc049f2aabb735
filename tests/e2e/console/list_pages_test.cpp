// The console's list pages in a real terminal against the real tarvd, whose
// logs and service database are laid out before it starts: event log
// paging and clearing, the tracking log's rows and carrier computations,
// the service area rows and the manual handoff.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "common/geo/service_bound_file.h"
#include "common/mcmd/catalogue.h"
#include "daemon/logs/log_manager.h"
#include "daemon/logs/tracking_log_manager.h"
#include "tests/e2e/console/tmux_console.h"
#include "tests/support/bytes.h"
#include "tests/support/eventually.h"
#include "tests/support/unit_harness.h"

namespace {

namespace code = kvnd::multicommand::code;

using namespace std::chrono_literals;
using namespace tarv::testing;
using testing::HasSubstr;
using testing::Not;

constexpr std::uint32_t base_time = 1765000000;  // 12/06/25 05:46:40 UTC
// Positions are kept in millionths of a degree: -30 * degree is stored as -30000000 and shown as
// 30.0W.
constexpr std::int32_t degree = 1000000;

// A ring file's bytes with the given records, from the daemon's own ring.
template <class Ring, class Record>
std::string ring_file(const std::vector<Record>& records) {
  scratch_dir dir;
  const std::string path = dir.file("ring");
  {
    // The ring lives in an inner block so that its destructor has run before the file is read
    // back. The scratch directory goes only when the function returns, after the bytes have been
    // copied out.
    Ring ring;
    ring.open(path);
    for (const Record& r : records) ring.append(r);
  }
  return read_file(path);
}

// Builds the events oldest first, one minute apart, with severity and category running through 0
// to 5. Numbers below 10 get a leading zero, so a search for "Event 01" cannot match "Event 10";
// this holds up to 99 events. The text is copied without a length check or a terminator, so it has
// to fit the record's field; the longest here, "Event 40 Save & Exit", has 20 characters.
std::string events(int count) {
  std::vector<kvnd::event> list;
  for (int i = 1; i <= count; ++i) {
    kvnd::event e;
    e.time = base_time + static_cast<std::uint32_t>(i) * 60;
    e.severity = static_cast<std::uint32_t>(i % 6);  // 5: no such level
    e.category = static_cast<std::uint32_t>(i % 6);
    const std::string text = (i < 10 ? "Event 0" : "Event ") + std::to_string(i) + (i == 40 ? " Save & Exit" : "");
    std::memcpy(e.text.data(), text.data(), text.size());
    list.push_back(e);
  }
  return ring_file<kvnd::log_manager::ring>(list);
}

// The status bytes go into the record's fixed array with no length check, so a caller must stay
// within its size; the longest status used here has 45 bytes.
kvnd::tracking_entry track(std::uint8_t flags, std::uint8_t model, std::vector<std::uint8_t> status) {
  kvnd::tracking_entry e;
  e.flags = flags;
  e.modem_model = model;
  e.status_length = static_cast<std::uint8_t>(status.size());
  std::copy(status.begin(), status.end(), e.modem_status.begin());
  return e;
}

// Stores the highest byte first, with shifts of 24, 16, 8 and 0: 1450000000 becomes 56 6D 3E 80.
// The vector must already reach at + 3, since nothing here grows it.
void put_be32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// Each record stands for one way a row can come out: nothing read, an unknown FEC rate, a complete
// row, a row without a location, and an unknown modulation. The offsets and status lengths differ
// because each modem model has its own layout.
std::string tracking_records() {
  std::vector<kvnd::tracking_entry> list;
  list.push_back(track(0, 58, {}));  // neither antenna nor modem answered
  list.back().time = base_time;

  std::vector<std::uint8_t> mdx30(30, 0);
  mdx30[2] = 0x09;  // FEC rate code 9: none
  list.push_back(track(3, 52, mdx30));
  list.back().time = base_time + 60;
  list.back().satellite_position = -30 * degree;

  std::vector<std::uint8_t> mdx50(26, 0);
  mdx50[2] = 0x12;  // two bits per symbol, rate 3/4
  // The frequency is in Hz and shows as 1.450GHz. The symbol rate is not stored for this model but
  // computed: 3000000 / (2 * 3/4) = 2000000, shown in thousands as 2000.00.
  put_be32(mdx50, 6, 1450000000);
  put_be32(mdx50, 12, 3000000);  // 3 Mbit/s: 2,000,000 symbols/s
  list.push_back(track(3, 58, mdx50));
  list.back().time = base_time + 120;
  list.back().longitude = -6430000;
  list.back().latitude = 49500000;
  list.back().satellite_position = 28200000;
  list.back().tx_allowed = true;

  std::vector<std::uint8_t> mdx80(45, 0);
  put_be32(mdx80, 15, 3950000000u);
  // This model reports the symbol rate itself, so no modulation or FEC code is needed. The row
  // shows 1234.56: the last 7 is dropped, not rounded up.
  put_be32(mdx80, 19, 1234567);
  // Flags 2 instead of 3 leave out the lowest bit, and the location column then reads n/a while
  // the modem's carrier is still shown.
  list.push_back(track(2, 59, mdx80));
  list.back().time = base_time + 180;
  list.back().satellite_position = 0;
  list.back().acu_state = 127;

  std::vector<std::uint8_t> odd(30, 0);
  // The 2 is the same rate code as in the complete row, so the modulation is the one thing wrong.
  // "Unsupported Modulation" is exactly 22 characters and fills its column, which lets the test
  // wait for the whole phrase.
  odd[2] = 0x72;  // modulation code 7: none
  list.push_back(track(3, 52, odd));
  list.back().time = base_time + 240;
  list.back().acu_state = 2;
  return ring_file<kvnd::tracking_log_manager::ring>(list);
}

std::string text_of(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The corners run counter-clockwise from the south-west, without repeating the first. The last
// argument is half a side: a half of one degree around latitude 10 reaches from 9 to 11.
kvnd::geo::vertex_list square(std::int32_t lon, std::int32_t lat, std::int32_t half) {
  return {{lon - half, lat - half}, {lon + half, lat - half}, {lon + half, lat + half}, {lon - half, lat + half}};
}

unit_options with_file(const std::string& name, const std::string& content) {
  unit_options options;
  options.files = {{name, content}};
  return options;
}

// Opens a page of the operations menu by its accelerator.
void open_page(tmux_console& console, const std::string& key, const std::string& shows) {
  // Each key is sent only after the screen it is meant for has appeared. A failed assertion here
  // returns from this function alone; the calling test records the failure and carries on.
  ASSERT_TRUE(console.wait_for("Tx off"));
  console.key("o");
  ASSERT_TRUE(console.wait_for("Operations Menu"));
  console.key(key);
  ASSERT_TRUE(console.wait_for(shows));
}

// The first event on the screen.
std::string first_row(const tmux_console& console) { return console.row(5); }

TEST(console_lists, event_log_pages_refreshes_and_clears) {
  unit u(with_file("event.log", events(40)));
  tmux_console console(u.pid(), 80, 24);
  // The unit adds "Started." to the 40 prepared events and the newest comes first, so page 0 holds
  // "Started." and events 40 down to 24.
  open_page(console, "e", "Event 24");

  // 41 entries, 18 to a page: pages of 18, 18 and 5.
  struct step {
    std::string key;
    const char* first;
    const char* last;
  };
  const step steps[] = {
      {"NPage", "Event 23", "Event 06"}, {"NPage", "Event 05", "Event 01"},
      {"NPage", nullptr, nullptr},  // the last page stays
      {"PPage", "Event 23", "Event 06"}, {"p", "Started.", "Event 24"},
      {"PPage", nullptr, nullptr},  // the first page stays
      {"n", "Event 23", "Event 06"},
  };
  for (const step& s : steps) {
    SCOPED_TRACE(s.key);
    console.key(s.key);
    // The third NPage is judged by the PPage after it: from page 2 that leads to "Event 23",
    // whereas from a page 3 it would have led back to "Event 05". The PPage on page 0 is judged by
    // the following "n" in the same way.
    if (s.first == nullptr) {
      // Nothing may change: the next key shows where the page stayed.
      continue;
    }
    // Both ends of the page have to show, so a half-drawn page does not count as arrived.
    ASSERT_TRUE(console.wait_until([&](const std::string&) {
      return first_row(console).find(s.first) != std::string::npos &&
             console.screen().find(s.last) != std::string::npos;
    }));
    // This page holds only prepared events with fixed times, so it can be compared with a stored
    // screen; page 0 also has the entry the unit wrote itself.
    if (&s == &steps[0]) expect_screen(console, "event_log_page_1_80x24.txt", 1);
  }

  // F5 reads the current page again; back on page 0 the newest shows.
  console.key("PPage");
  ASSERT_TRUE(
      console.wait_until([&](const std::string&) { return first_row(console).find("Started.") != std::string::npos; }));
  // The command makes the daemon log a new event behind the console's back, which gives F5
  // something to fetch.
  u.call(code::set_management_network_identifier, hex("00 00 00 07"));
  console.key("F5");
  ASSERT_TRUE(console.wait_until([&](const std::string&) {
    return first_row(console).find("Network identifier was modified.") != std::string::npos;
  }));
  EXPECT_THAT(first_row(console), HasSubstr("Info    │System"));

  console.key("c");
  ASSERT_TRUE(console.wait_for("This will erase all events in the event log!"));
  console.key("n");
  ASSERT_TRUE(console.wait_until([](const std::string& s) { return s.find("erase all events") == std::string::npos; }));
  // With the identifier event and "Started." on top, page 0 now ends at event 25. Seeing it proves
  // that "n" erased nothing, and that the dialog took the key instead of the page turning.
  EXPECT_THAT(console.screen(), HasSubstr("Event 25"));
  console.key("c");
  ASSERT_TRUE(console.wait_for("This will erase all events in the event log!"));
  console.key("y");
  ASSERT_TRUE(console.wait_for("Clear Event Log command invoked."));
  EXPECT_THAT(console.screen(), Not(HasSubstr("Event 25")));
  EXPECT_EQ(console.errors(), "");
}

TEST(console_lists, a_log_of_whole_pages_ends_on_an_empty_page_and_clear_reads_the_page_again) {
  unit u(with_file("event.log", events(35)));
  tmux_console console(u.pid(), 80, 24);
  // "Started." and events 35 to 19 fill page 0, and events 18 to 1 fill page 1 exactly.
  open_page(console, "e", "Event 19");
  // 36 entries, 18 to a page: the last page is number 36 / 18 = 2, empty.
  const auto shows_no_entry = [&console](const std::string&) {
    // The row is captured once so that all three searches look at the same moment. Prepared events
    // have a digit in their text; the unit's own two entries are looked for by their words.
    const std::string first = first_row(console);
    return first.find_first_of("0123456789") == std::string::npos && first.find("Started.") == std::string::npos &&
           first.find("Clear") == std::string::npos;
  };
  console.key("NPage");
  ASSERT_TRUE(console.wait_until([&](const std::string& screen) {
    return first_row(console).find("Event 18") != std::string::npos && screen.find("Event 01") != std::string::npos;
  }));
  console.key("NPage");
  ASSERT_TRUE(console.wait_until(shows_no_entry));
  console.key("NPage");  // the last page stays
  // If the second NPage had gone on to a page 3, this would show the empty page 2 and the wait for
  // "Event 18" would run out.
  console.key("PPage");
  ASSERT_TRUE(
      console.wait_until([&](const std::string&) { return first_row(console).find("Event 18") != std::string::npos; }));

  // Clear reads the page shown again: page 1 of a log of one entry is empty,
  // and page 0 then holds that entry.
  console.key("c");
  ASSERT_TRUE(console.wait_for("This will erase all events in the event log!"));
  console.key("y");
  ASSERT_TRUE(console.wait_until(shows_no_entry));
  console.key("PPage");
  ASSERT_TRUE(console.wait_for("Clear Event Log command invoked."));
  EXPECT_EQ(console.errors(), "");
}

TEST(console_lists, tracking_rows_show_positions_carriers_and_what_could_not_be_read) {
  unit u(with_file("tracking.log", tracking_records()));
  tmux_console console(u.pid(), 120, 30);
  open_page(console, "t", "Unsupported Modulation");
  expect_screen(console, "tracking_log_120x30.txt", 1);
  EXPECT_THAT(console.screen(),
              HasSubstr("12/06/25 05:46:40 │n/a                   │n/a     │n/a             │n/a       │n/a"));
  // The 22-character column cuts the failure's closing parenthesis.
  EXPECT_THAT(console.screen(), HasSubstr("│Unsupported FEC Rate(9│30.0W   │                │          │"));
  // Longitude comes before latitude, and a satellite position of 28200000 is rounded to no more
  // than one decimal, 28.2E.
  EXPECT_THAT(console.screen(), HasSubstr("│-6.430000,49.500000   │28.2E   │1.450GHz 2000.00│Enabled   │ON-Tracking"));
  // A satellite position of 0 is a real place and shows as 0.0E, unlike a value that was not read,
  // which shows as n/a.
  EXPECT_THAT(console.screen(),
              HasSubstr("│n/a                   │0.0E    │3.950GHz 1234.56│Disabled  │Off-Unspecified"));
  EXPECT_EQ(console.errors(), "");
}

TEST(console_lists, service_areas_and_the_manual_handoff) {
  unit_options options;
  // The values probe the formatting: 1999 shows as 1KHz because the remainder is dropped, 12000000
  // as 0.012GHz, and the third area has a polarisation outside the known ones, shown as (Invalid).
  options.files = {{"db/service-areas",
                    "#sam2\n"
                    "1,0,1450000000,1999,-30000000,0,1,\"Atlantic\",\"rfselect=2\",2\n"
                    "2,0,3950000000,36000000,28200000,0,2,\"Europe\",\"\",3\n"
                    "3,0,12000000,500000,0,0,7,\"Odd\",\"\",9\n"},
                   {"db/service-bounds-1",
                    text_of(kvnd::geo::write_service_bound_file({{1, "North", square(0, 10 * degree, degree), {}},
                                                                 {2, "South", square(0, -10 * degree, degree), {}}}))}};
  unit u(options);
  tmux_console console(u.pid(), 80, 24);
  open_page(console, "a", "Atlantic");
  expect_screen(console, "service_areas_80x24.txt", 1);
  EXPECT_THAT(console.screen(), HasSubstr("│1   │30.0W   │Horizontal │1.450GHz 1KHz   │Atlantic"));
  EXPECT_THAT(console.screen(), HasSubstr("│3   │0.0E    │(Invalid)  │0.012GHz 500KHz │Odd"));

  // Escape does nothing on this page.
  console.key("Escape");
  // The handoff window opening also proves that Escape did not leave the page.
  console.key("h");
  ASSERT_TRUE(console.wait_for("┤Satellite Handoff├"));
  console.type("1");
  // Typing the area's number brings up its bounds, so the name of bound 2 shows that the area was
  // taken before the focus moves on.
  ASSERT_TRUE(console.wait_for("South"));
  console.key("Tab");
  console.type("2");
  // Five Tabs lead from the bound field to the button that Enter presses; a field added to the
  // window changes this count.
  console.keys({"Tab", "Tab", "Tab", "Tab", "Tab", "Enter"});
  ASSERT_TRUE(console.wait_for("Handoff will disrupt any active connection !"));
  console.key("y");
  ASSERT_TRUE(console.wait_for("┤Request Accepted├"));
  EXPECT_THAT(console.screen(), HasSubstr("Manual Handoff request in progress. Automatic Handoffs are disabled."));
  console.key("Enter");
  ASSERT_TRUE(console.wait_until([](const std::string& s) { return s.find("Request Accepted") == std::string::npos; }));
  // The first byte of the reply is the status, so the mode is at index 1.
  EXPECT_EQ(u.call(code::read_automatic_handoff).at(1), 0) << "manual mode forced";

  // A bound the area does not have: the daemon's refusal.
  console.key("h");
  ASSERT_TRUE(console.wait_for("┤Satellite Handoff├"));
  console.type("1");
  console.key("Tab");
  // The console asks for the same confirmation as for a valid bound; the refusal comes only after
  // "y" has sent the request.
  console.type("9");
  console.keys({"Tab", "Tab", "Tab", "Tab", "Tab", "Enter"});
  ASSERT_TRUE(console.wait_for("Handoff will disrupt any active connection !"));
  console.key("y");
  ASSERT_TRUE(console.wait_for("┤Error Occured├"));
  EXPECT_THAT(console.screen(), HasSubstr("Invalid service area/bound id requested!"));
  console.key("Enter");
  // Leaving by "x" shows that the page still takes keys after the refusal.
  console.key("x");
  ASSERT_TRUE(console.wait_for("Operations Menu"));
  EXPECT_EQ(console.errors(), "");
}

}  // namespace
