#include "daemon/registration/status_message.h"

namespace kvnd::skm {

namespace {

enum tag : std::uint8_t {
  registration_tag = 0x00,
  network_tag = 0x01,
  version_tag = 0x02,
  network_id_tag = 0x03,
  service_area_tag = 0x41,
  position_tag = 0x42,
};

// Counts the items of one message and writes each with its length.
class item_writer {
 public:
  item_writer(io::packet::output_stream& out, std::uint8_t sequence) : out_(out) {
    out_.write<std::uint8_t>(0);  // version
    out_.write<std::uint8_t>(0x49);
    out_.write<std::uint16_t>(0x0080);
    out_.write<std::uint8_t>(sequence);
    count_ = out_.reserve<std::uint8_t>();
  }

  template <class Fn>
  void item(tag t, Fn&& write_value) {
    out_.write<std::uint8_t>(t);
    auto length = out_.reserve<std::uint8_t>();
    const std::size_t start = out_.data().size();
    write_value(out_);
    // start is taken after the tag and the length byte, so neither is counted: the network item
    // gives 12. The length has one byte, so a value must stay within 255 bytes.
    length.set(static_cast<std::uint8_t>(out_.data().size() - start));
    count_.set(++items_);
  }

  void unit_items(const unit_description& unit) {
    item(network_tag, [&](io::packet::output_stream& out) {
      out.write_ipv4(unit.address);
      out.write_ipv4(unit.mask);
      out.write_ipv4(unit.gateway);
    });
    item(version_tag, [&](io::packet::output_stream& out) {
      for (std::uint8_t part : unit.version) out.write<std::uint32_t>(part);
    });
    item(network_id_tag, [&](io::packet::output_stream& out) { out.write<std::uint16_t>(unit.network_id); });
  }

 private:
  io::packet::output_stream& out_;
  io::packet::place_holder<std::uint8_t> count_;
  std::uint8_t items_ = 0;
};

}  // namespace

void write_registration(io::packet::output_stream& out, const unit_description& unit) {
  item_writer items(out, 0);
  // The empty callback gives tag 0 with length 0, which still counts as an item.
  items.item(registration_tag, [](io::packet::output_stream&) {});
  items.unit_items(unit);
}

void write_status_update(io::packet::output_stream& out, std::uint8_t sequence, const unit_description& unit,
                         const unit_status& status) {
  // With a position the message takes 6 + 14 + 18 + 4 + 10 + 18 = 70 bytes, within the 80 of
  // max_message_size.
  item_writer items(out, sequence);
  items.unit_items(unit);
  items.item(service_area_tag, [&](io::packet::output_stream& out) {
    out.write<std::uint32_t>(status.service_area);
    out.write<std::uint32_t>(0);
  });
  if (!status.position) return;
  const vessel_position& p = *status.position;
  items.item(position_tag, [&](io::packet::output_stream& out) {
    out.write<std::int32_t>(p.longitude);
    out.write<std::int32_t>(p.latitude);
    out.write<std::int32_t>(p.heading);
    out.write<std::int32_t>(p.longitude);
  });
}

}  // namespace kvnd::skm
