// The line devices' configuration strings: the split, the TCP channel
// fields, and what configure and start make of them, as tables.

#include "daemon/acu/channels/line_config.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "daemon/acu/channels/peer_config.h"
#include "daemon/acu/orbit/orbit_al_7xxx.h"
#include "daemon/acu/seatel/seatel_acu.h"
#include "tests/support/failure_of.h"

namespace {

using tarv::testing::failure_of;
using namespace kvnd::acu;

const std::string no_space =
    "An ACU config string must have at a minimum, a channel type followed by a channel configuration";

TEST(line_config, split_table) {
  struct split_case {
    const char* text;
    const char* type;
    const char* channel;
    const char* options;
  };
  const split_case cases[] = {
      {"tcp 10.0.0.1 4001", "tcp", "10.0.0.1 4001", ""},
      {"tcp 10.0.0.1 4001 250|novalidate", "tcp", "10.0.0.1 4001 250", "novalidate"},
      {"  tcp   10.0.0.1 4001   |  ignore_error novalidate  ", "tcp", "10.0.0.1 4001", "ignore_error novalidate"},
      {"tcp 10.0.0.1 4001|", "tcp", "10.0.0.1 4001", ""},
      {"serial x", "serial", "x", ""},
      {"tcp |a|b", "tcp", "", "a|b"},
  };
  for (const split_case& c : cases) {
    SCOPED_TRACE(c.text);
    const line_config parts = split_line_config(c.text);
    EXPECT_EQ(parts.channel_type, c.type);
    EXPECT_EQ(parts.channel_config, c.channel);
    EXPECT_EQ(parts.options, c.options);
  }
}

TEST(line_config, a_string_without_a_space_is_rejected) {
  for (const char* text : {"tcp", "", "  tcp", "tcp|x"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(failure_of([&] { split_line_config(text); }), no_space);
  }
}

TEST(peer_config, fields_table) {
  struct field_case {
    const char* text;
    const char* failure;
    net::endpoint peer;
    int timeout_ms;
  };
  const field_case cases[] = {
      {"10.0.0.1 4001", "", {net::ipv4(10, 0, 0, 1), 4001}, 100},
      {"10.0.0.1   4001   250", "", {net::ipv4(10, 0, 0, 1), 4001}, 250},
      {"255.255.255.255 65535 0", "", {net::ipv4(255, 255, 255, 255), 65535}, 0},
      {"10.0.0 4001", "Invalid IP Address", {}, 0},
      {"10.0.0.256 4001", "Invalid IP Address", {}, 0},
      {"10.0.0.1.5 4001", "Invalid IP Address", {}, 0},
      {"host 4001", "Invalid IP Address", {}, 0},
      {"", "Invalid IP Address", {}, 0},
      {"10.0.0.1", "Invalid port", {}, 0},
      {"10.0.0.1 65536", "Invalid port", {}, 0},
      {"10.0.0.1 40x1", "Invalid port", {}, 0},
      {"10.0.0.1 -1", "Invalid port", {}, 0},
      {"10.0.0.1 4001 abc", "Invalid timeout value", {}, 0},
      {"10.0.0.1 4001 25ms", "Invalid timeout value", {}, 0},
      {"10.0.0.1 4001 -5", "Invalid timeout value", {}, 0},
  };
  for (const field_case& c : cases) {
    SCOPED_TRACE(c.text);
    peer_config parsed;
    EXPECT_EQ(failure_of([&] { parsed = parse_peer_config(c.text); }), c.failure);
    if (*c.failure != '\0') continue;
    EXPECT_EQ(parsed.peer, c.peer);
    EXPECT_EQ(parsed.timeout_ms, c.timeout_ms);
  }
}

// configure checks the split, the channel type and the options; the
// channel's fields are read when the channel is made, at start.
TEST(line_config, configure_and_start_table) {
  struct device_case {
    const char* config;
    const char* configure_failure;
    const char* start_failure;
    bool validate;
    bool ignore_error;
  };
  // Port 9 on a closed test address: the Seatel connects only per exchange.
  const device_case cases[] = {
      {"tcp 127.0.0.1 9", "", "", true, false},
      {" tcp  127.0.0.1 9 | novalidate ", "", "", false, false},
      {"tcp 127.0.0.1 9|ignore_error", "", "", true, true},
      {"tcp 127.0.0.1 9|ignore_error novalidate", "", "", false, true},
      {"tcp 127.0.0.1 9|fast", "Unexpected device option(s).", "", true, false},
      {"tcp 127.0.0.1 9|fast novalidate", "", "", false, false},
      {"udp 127.0.0.1 9", "Invalid communications type specified!", "", true, false},
      {"TCP 127.0.0.1 9", "Invalid communications type specified!", "", true, false},
      {"tcp", no_space.c_str(), "", true, false},
      {"tcp 127.0.0 9", "", "Invalid IP Address", true, false},
      {"tcp 127.0.0.1", "", "Invalid port", true, false},
      {"tcp 127.0.0.1 9 soon", "", "Invalid timeout value", true, false},
      // Nothing there: the serial port is opened again at each exchange.
      {"serial /nonexistent/tty", "", "", true, false},
      {"serial /nonexistent/tty:4800:7E2,rtscts 250|novalidate", "", "", false, false},
      {"serial /nonexistent/tty:9601", "", "Invalid baud rate", true, false},
      {"serial /nonexistent/tty:9600:8X1", "", "Invalid parity", true, false},
      {"serial /nonexistent/tty:9600:5N1", "", "Invalid data bits", true, false},
      {"serial /nonexistent/tty:9600:8N3", "", "Invalid stop bits", true, false},
      {"serial /nonexistent/tty:9600:8N1,dsrdtr", "", "Invalid flow control", true, false},
      {"serial /nonexistent/tty 5ms", "", "Invalid timeout value", true, false},
      {"serial |novalidate", "", "Invalid serial device", false, false},
      {"serial /nonexistent/tty|fast", "Unexpected device option(s).", "", true, false},
  };
  for (const device_case& c : cases) {
    SCOPED_TRACE(c.config);
    device_ptr owner(new seatel_acu);
    auto& seatel = static_cast<seatel_acu&>(*owner);
    ASSERT_EQ(failure_of([&] { seatel.configure(c.config); }), c.configure_failure);
    if (*c.configure_failure != '\0') continue;
    EXPECT_EQ(seatel.validate(), c.validate);
    EXPECT_EQ(seatel.ignore_error(), c.ignore_error);
    EXPECT_EQ(failure_of([&] { seatel.start(); }), c.start_failure);
    seatel.stop();
  }
}

TEST(line_config, the_orbit_accepts_no_device_options) {
  device_ptr orbit(new orbit_al_7xxx);
  EXPECT_EQ(failure_of([&] { orbit->configure("tcp 127.0.0.1 9|novalidate"); }),
            "unexpected options in configuration string");
  EXPECT_EQ(failure_of([&] { orbit->configure("tcp 127.0.0.1 9 |  "); }), "");
}

TEST(line_config, address_shows_the_channel_configuration) {
  device_ptr seatel(new seatel_acu);
  std::string shown;
  seatel->configure("tcp  10.1.2.3 4001 |novalidate");
  seatel->address(shown);
  EXPECT_EQ(shown, "10.1.2.3 4001");
  seatel->configure("serial ttyS0 200");
  seatel->address(shown);
  EXPECT_EQ(shown, "ttyS0:9600:8N1");
}

}  // namespace
