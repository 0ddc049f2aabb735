/*
 * Decodes a block of modem status bytes into Tx and Rx values. read_modem_status picks one of
 * three layout readers by the model code, and each reader takes its fields through status_bytes,
 * which checks the bounds of every read. The values are returned whole or not at all: a block that
 * is too short throws before anything reaches the caller, and bytes past the last field are
 * ignored.
 */
#include "editor/transfer/modem_status.h"

#include <array>

#include "common/io/input_stream.h"

namespace editor {

namespace {

// Fields at fixed positions of the status bytes; reading past the end fails
// with io::underflow.
class status_bytes {
 public:
  explicit status_bytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::uint8_t u8(std::size_t at) const { return at_(at, 1).read<std::uint8_t>(); }
  std::int8_t s8(std::size_t at) const { return at_(at, 1).read<std::int8_t>(); }
  std::int16_t s16(std::size_t at) const { return at_(at, 2).read<std::int16_t>(); }
  std::uint32_t u32(std::size_t at) const { return at_(at, 4).read<std::uint32_t>(); }
  // Takes count bits starting at bit low, bit 0 being the lowest. For a byte 0xB6, bits(at, 4, 3)
  // shifts to 0x0B, masks with 7 and gives 3.
  unsigned bits(std::size_t at, unsigned low, unsigned count) const { return (u8(at) >> low) & ((1u << count) - 1); }

 private:
  io::packet::input_stream at_(std::size_t at, std::size_t size) const {
    // Checked before subspan, whose behaviour is undefined for a range past the end.
    if (at + size > bytes_.size()) throw io::underflow();
    return io::packet::input_stream(bytes_.subspan(at, size));
  }

  std::span<const std::uint8_t> bytes_;
};

// MDX80: the table index in the block gives the modulation and FEC rate.
struct modcod {
  unsigned modulation;
  unsigned fec_rate;
};
// The position in the table is the index from the block, so entries must keep their order: Tx
// index 5 gives modulation 8 and FEC rate 16.
constexpr std::array<modcod, 12> mdx80_tx{
    {{2, 11}, {3, 12}, {3, 13}, {3, 14}, {3, 15}, {8, 16}, {8, 17}, {8, 19}, {7, 18}, {7, 19}, {7, 20}, {7, 21}}};
constexpr std::array<modcod, 30> mdx80_rx{{{0, 22}, {3, 2},  {3, 1}, {3, 4},  {3, 0},  {3, 6}, {3, 3}, {3, 5},
                                           {3, 7},  {3, 8},  {3, 9}, {3, 10}, {6, 6},  {6, 3}, {6, 5}, {6, 8},
                                           {6, 9},  {6, 10}, {4, 3}, {4, 5},  {4, 7},  {4, 8}, {4, 9}, {4, 10},
                                           {5, 5},  {5, 7},  {5, 8}, {5, 9},  {5, 10}, {1, 22}}};
constexpr unsigned mdx80_tx_fec = 1;
constexpr unsigned mdx80_rx_fec = 2;

template <std::size_t N>
void set_modcod(modem_direction& direction, const std::array<modcod, N>& table, unsigned index) {
  // An index past the table leaves both values unset, which differs from a code of 0.
  if (index >= table.size()) return;
  direction.modulation = table[index].modulation;
  direction.fec_rate = table[index].fec_rate;
}

// Needs at least 30 status bytes, as the last field is the Rx level at 29.
modem_values read_mdx30(const status_bytes& s) {
  modem_values v;
  v.tx.fec_type = s.bits(4, 0, 3);
  v.tx.fec_rate = s.bits(2, 0, 4);
  v.tx.modulation = s.bits(2, 4, 3);
  v.tx.on = s.bits(2, 7, 1) != 0;
  v.tx.alarmed = s.bits(5, 1, 1) != 0;
  v.tx.frequency = s.u32(8);
  v.tx.bit_rate = s.u32(14);
  v.tx.level = s.s16(12);
  v.rx.fec_type = s.bits(4, 4, 3);
  v.rx.fec_rate = s.bits(3, 0, 4);
  v.rx.modulation = s.bits(3, 4, 3);
  v.rx.on = s.bits(3, 7, 1) != 0;
  v.rx.alarmed = s.bits(5, 2, 1) != 0;
  v.rx.frequency = s.u32(20);
  v.rx.bit_rate = s.u32(24);
  v.rx.level = s.s8(29);
  return v;
}

// Needs at least 26 status bytes. Most positions differ from the MDX30 layout, so the two readers
// cannot share them.
modem_values read_mdx50(const status_bytes& s) {
  modem_values v;
  v.tx.fec_type = s.bits(4, 0, 3);
  v.tx.fec_rate = s.bits(2, 0, 4);
  v.tx.modulation = s.bits(2, 4, 3);
  // A two-bit field here: 1, 2 and 3 all count as on.
  v.tx.on = s.bits(5, 0, 2) != 0;
  v.tx.alarmed = s.bits(5, 3, 1) != 0;
  v.tx.frequency = s.u32(6);
  v.tx.bit_rate = s.u32(12);
  v.tx.level = s.s16(10);
  v.rx.fec_type = s.bits(4, 4, 3);
  v.rx.fec_rate = s.bits(3, 0, 4);
  v.rx.modulation = s.bits(3, 4, 3);
  // The byte at 25 is also the Rx level; 255 marks no lock, and the level then reads as -1.
  v.rx.on = s.u8(25) != 255;
  v.rx.alarmed = s.bits(5, 4, 1) != 0;
  v.rx.frequency = s.u32(16);
  v.rx.bit_rate = s.u32(20);
  v.rx.level = s.s8(25);
  return v;
}

// Needs at least 45 status bytes, the last two being the Rx level.
modem_values read_mdx80(const status_bytes& s) {
  modem_values v;
  v.tx.fec_type = mdx80_tx_fec;
  set_modcod(v.tx, mdx80_tx, s.u8(14));
  v.tx.on = s.u8(13) != 0;
  v.tx.alarmed = (s.u8(8) & 0x30) != 0;
  v.tx.frequency = s.u32(15);
  v.tx.bandwidth = s.u32(19);
  v.tx.bit_rate = s.u32(23);
  v.tx.level = s.s16(27);
  v.rx.fec_type = mdx80_rx_fec;
  set_modcod(v.rx, mdx80_rx, s.u8(30));
  v.rx.on = s.u8(29) != 0;
  // The Rx alarm bits span two bytes, the upper four of byte 9 and the lower two of byte 10; one
  // set bit is enough.
  v.rx.alarmed = (s.u8(9) & 0xF0) != 0 || (s.u8(10) & 0x03) != 0;
  v.rx.frequency = s.u32(31);
  v.rx.bandwidth = s.u32(35);
  v.rx.bit_rate = s.u32(39);
  v.rx.level = s.s16(43);
  return v;
}

}  // namespace

modem_values read_modem_status(std::uint8_t model, std::span<const std::uint8_t> status) {
  const status_bytes s(status);
  switch (model) {
    case model_mdx30:
      return read_mdx30(s);
    case model_mdx50:
      return read_mdx50(s);
    // Takes every code other than the two above, not just model_mdx80.
    default:
      return read_mdx80(s);
  }
}

}  // namespace editor
