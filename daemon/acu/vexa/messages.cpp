/*
 * Converts between the driver's structures and the payload bytes of its messages. Requests are
 * written through payload(), which fills a fixed buffer and copies out the part used; replies are
 * read field by field, so the order of the reads is the wire format. The functions keep no state,
 * and the caller selects the version's layout with the with_level and with_satellite flags.
 */
#include "daemon/acu/vexa/messages.h"

#include <algorithm>
#include <cstdio>

#include "common/io/input_stream.h"
#include "common/io/output_stream.h"

namespace kvnd::acu::vexa {

namespace {

constexpr std::string_view unit_identity = "Korvane,TARV,n/a,n/a,n/a";
constexpr std::size_t identity_span = 255;
constexpr std::uint8_t locked = 0xFF;

// Builds a payload with fill, which writes to a packet stream.
template <class Fill>
bytes payload(Fill&& fill) {
  std::array<std::uint8_t, max_request_payload> buffer;
  io::packet::output_stream out(buffer.data(), buffer.size());
  fill(out);
  return bytes(out.data().begin(), out.data().end());
}

const char* polarization_line(std::uint32_t polarization) {
  switch (polarization) {
    case 1:
      return "txPol=H\n";
    case 2:
      return "txPol=V\n";
    default:
      return "txPol=N\n";
  }
}

}  // namespace

bytes negotiation_payload() {
  return payload([](io::packet::output_stream& out) {
    out.write<std::uint8_t>(lowest_version);
    out.write<std::uint8_t>(highest_version);
    out.write_bytes(unit_identity.data(), unit_identity.size());
  });
}

std::uint8_t peer_highest_version(std::span<const std::uint8_t> reply) {
  io::packet::input_stream in(reply);
  in.skip(1);
  return in.read<std::uint8_t>();
}

identity identity_fields(std::span<const std::uint8_t> reply) {
  const std::string_view text(reinterpret_cast<const char*>(reply.data()), std::min(reply.size(), identity_span));
  identity fields;
  std::size_t start = 0;
  for (std::string& field : fields) {
    // A start equal to the size still yields an empty last field; one beyond it means no comma was
    // left. For "a,b" start goes 0, 2, 4 and the loop ends with the last three fields empty.
    if (start > text.size()) break;
    const std::size_t comma = std::min(text.find(',', start), text.size());
    field = text.substr(start, comma - start);
    start = comma + 1;
  }
  return fields;
}

bytes status_payload(const poll_hint& hint, bool with_level) {
  return payload([&](io::packet::output_stream& out) {
    out.write<std::uint8_t>(hint.rx_lock ? locked : 0);
    if (with_level) out.write<std::uint8_t>(hint.rx_level);
  });
}

void read_status(std::span<const std::uint8_t> reply, bool with_satellite, acu_status& status) {
  io::packet::input_stream in(reply);
  // The fields are all read before status is changed, so a read that throws leaves the caller's
  // status as it was.
  const auto state = static_cast<acu_state>(in.read<std::uint8_t>());
  // Sits between state and longitude on the wire, so reading it from a version 0 reply would shift
  // the later fields by four bytes.
  const std::int32_t satellite = with_satellite ? in.read<std::int32_t>() : 0;
  const auto longitude = in.read<std::int32_t>();
  const auto latitude = in.read<std::int32_t>();
  const auto heading = in.read<std::int32_t>();
  status.state = state;
  if (with_satellite) status.satellite_longitude = satellite;
  status.longitude = longitude;
  status.latitude = latitude;
  status.heading = heading;
}

std::string tuning_text(const satellite_setting& setting) {
  // The quotients are rounded to single precision, as the controller has
  // always been sent them: 1234567890 Hz is 1234.567871 MHz.
  const auto mhz = static_cast<float>(setting.frequency / 1000000.0);
  const auto khz = static_cast<float>(setting.bandwidth / 1000.0);
  char lines[96];
  std::snprintf(lines, sizeof lines, "trkFreq=%.4f\ntrkWidth=%.4f\n", static_cast<double>(mhz),
                static_cast<double>(khz));
  // The options follow the polarization line with no separator added. With 1234567890 Hz, a
  // bandwidth of 128000 and polarization 1, the lines before them are trkFreq=1234.5679,
  // trkWidth=128.0000 and txPol=H.
  return lines + std::string(polarization_line(setting.polarization)) + setting.options;
}

bytes satellite_payload(const satellite_setting& setting) {
  const std::string text = tuning_text(setting);
  return payload([&](io::packet::output_stream& out) {
    out.write<std::int32_t>(setting.longitude);
    out.write_bytes(text.data(), text.size());
  });
}

}  // namespace kvnd::acu::vexa
