// The VEXA messages without a controller: payloads, the tuning text, the
// replies' fields and the configuration of the UDP link.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "common/io/error.h"
#include "daemon/acu/vexa/messages.h"
#include "daemon/acu/vexa/udp_transport.h"
#include "tests/support/bytes.h"

namespace {

using namespace kvnd::acu;
using namespace kvnd::acu::vexa;
using tarv::testing::hex;
using tarv::testing::text;
using tarv::testing::operator+;
using testing::ElementsAre;

TEST(vexa_messages, the_tuning_text_is_computed_in_single_precision) {
  satellite_setting s;
  s.frequency = 1234567890;  // 1234.56789 MHz is 1234.567871 in single precision
  s.bandwidth = 2500000;
  s.polarization = 1;
  // The frequency is divided by 1000000 and the bandwidth by 1000, each printed with four
  // decimals: 2500000 becomes 2500.0000, and a bandwidth of 1 becomes 0.0010.
  EXPECT_EQ(tuning_text(s), "trkFreq=1234.5679\ntrkWidth=2500.0000\ntxPol=H\n");
  s.frequency = 4000000;
  s.bandwidth = 1;
  s.polarization = 2;
  // The options follow the last tuning line as they are; no newline is added after them.
  s.options = "a=1\nb=2";
  EXPECT_EQ(tuning_text(s), "trkFreq=4.0000\ntrkWidth=0.0010\ntxPol=V\na=1\nb=2");
  // Polarization is a code, not an angle: 1 is H, 2 is V, and everything else, 90 included, is N.
  for (std::uint32_t other : {0u, 3u, 90u}) {
    s.polarization = other;
    EXPECT_THAT(tuning_text(s), testing::HasSubstr("txPol=N\n")) << other;
  }
}

TEST(vexa_messages, request_payloads) {
  EXPECT_EQ(negotiation_payload(), hex("00 01") + text("Korvane,TARV,n/a,n/a,n/a"));
  // The first byte is the receive lock, FF or 00, and the second the level, 200 being C8. The last
  // argument selects the version 1 form; without it the level is left out.
  EXPECT_EQ(status_payload({true, 200}, true), hex("FF C8"));
  EXPECT_EQ(status_payload({false, 200}, true), hex("00 C8"));
  EXPECT_EQ(status_payload({true, 200}, false), hex("FF"));
  satellite_setting s;
  s.longitude = -50000000;
  s.polarization = 2;
  // The longitude leads as four bytes, two's complement with the highest byte first: -50000000 is
  // FD 05 0F 80. The tuning text follows directly.
  EXPECT_EQ(satellite_payload(s), hex("FD 05 0F 80") + text("trkFreq=0.0000\ntrkWidth=0.0000\ntxPol=V\n"));
}

TEST(vexa_messages, a_satellite_request_must_fit_one_datagram) {
  satellite_setting s;
  // The options are still empty when tuning_text() is measured here, so this fills exactly what
  // the four longitude bytes and the fixed text leave free. One more byte must then fail.
  s.options.assign(max_request_payload - 4 - tuning_text(s).size(), 'x');
  EXPECT_EQ(satellite_payload(s).size(), max_request_payload);
  s.options += 'x';
  EXPECT_THROW(satellite_payload(s), io::overflow);
}

TEST(vexa_messages, status_replies_of_both_versions) {
  acu_status status;
  // One state byte, then longitude, latitude and heading in four signed bytes each: 00 0F 42 40 is
  // 1000000 and FF FF FF 9C is -100. Text after the fields is ignored.
  read_status(hex("02 00 0F 42 40 FF FF FF 9C 00 00 00 64") + text("blocked"), false, status);
  EXPECT_EQ(status.state, acu_state::blockage);
  EXPECT_EQ(status.longitude, 1000000);
  EXPECT_EQ(status.latitude, -100);
  EXPECT_EQ(status.heading, 100);
  EXPECT_EQ(status.satellite_longitude, 0);

  // Version 1 puts the satellite longitude before the position, so the other fields move by four
  // bytes. Reading with the wrong version flag would take 13000000 for the antenna's own
  // longitude.
  read_status(hex("00 00 C6 5D 40 00 00 00 01 00 00 00 02 00 00 00 03"), true, status);
  EXPECT_EQ(status.state, acu_state::tracking);
  EXPECT_EQ(status.satellite_longitude, 13000000);
  EXPECT_EQ(status.longitude, 1);
  EXPECT_EQ(status.latitude, 2);
  EXPECT_EQ(status.heading, 3);

  // The full reply is 17 bytes, one for the state and four for each of four numbers. Each shorter
  // length, from 0 to 16, must throw before anything is stored.
  const auto whole = hex("7F 00 C6 5D 40 00 00 00 01 00 00 00 02 00 00 00 03");
  for (std::size_t length = 0; length < whole.size(); ++length) {
    acu_status untouched;
    EXPECT_THROW(read_status({whole.data(), length}, true, untouched), io::underflow) << length;
    EXPECT_EQ(untouched.state, acu_state::unknown) << "a short reply changes nothing";
  }
}

TEST(vexa_messages, negotiation_and_identity_replies) {
  // The second byte is the highest version the peer speaks; the identity text after it is not
  // needed here.
  EXPECT_EQ(peer_highest_version(hex("00 03") + text("x,y")), 3);
  EXPECT_THROW(peer_highest_version(hex("00")), io::underflow);
  // The result has five fields whatever arrives: a sixth is dropped, and missing ones are empty.
  EXPECT_THAT(identity_fields(text("a,b,c,d,e,f")), ElementsAre("a", "b", "c", "d", "e"));
  EXPECT_THAT(identity_fields(text("a,b")), ElementsAre("a", "b", "", "", ""));
  EXPECT_THAT(identity_fields({}), ElementsAre("", "", "", "", ""));
  const std::string long_field(300, 'z');
  EXPECT_EQ(identity_fields(text(long_field + ",b"))[0], std::string(255, 'z')) << "only the first 255 bytes";
}

TEST(vexa_messages, link_configuration) {
  // The words are checked from left to right, so each string is valid up to the word its message
  // names. 65536 is one above the highest UDP port.
  const std::pair<const char*, const char*> failures[] = {
      {"", "Invalid VEXA interface"},
      {"tcp 127.0.0.1 4003", "Invalid VEXA interface"},
      {"udp", "Invalid IP Address"},
      {"udp 127.0.0 4003", "Invalid IP Address"},
      {"udp 127.0.0.1", "Invalid port"},
      {"udp 127.0.0.1 65536", "Invalid port"},
      {"udp 127.0.0.1 4003 soon", "Invalid timeout value"},
  };
  for (const auto& [config, text] : failures) {
    try {
      udp_transport::open(config);
      ADD_FAILURE() << config;
    } catch (const std::runtime_error& failure) {
      EXPECT_STREQ(failure.what(), text) << config;
    }
  }
  // Runs of spaces and tabs count as one separator, and leading ones are skipped, unlike in the
  // SLB configuration string.
  const transport_ptr link = udp_transport::open("  udp\t127.0.0.1  4003 250");
  const auto& udp = dynamic_cast<const udp_transport&>(*link);
  EXPECT_EQ(udp.peer(), (net::endpoint{net::ipv4::loopback(), 4003}));
  EXPECT_EQ(udp.timeout_ms(), 250);
  // Without a third value the time-out is 100 ms. The temporary link lives until the end of the
  // full expression, so it is still there when its time-out is read.
  EXPECT_EQ(dynamic_cast<const udp_transport&>(*udp_transport::open("udp 127.0.0.1 4003")).timeout_ms(), 100);
}

}  // namespace
