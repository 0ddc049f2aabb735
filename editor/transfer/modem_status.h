#pragma once
// The modem status bytes of a tracking record, read per modem model into
// the values the tracking log's CSV shows. Byte positions count from the
// first status byte; multi-byte fields are big-endian.

#include <cstdint>
#include <optional>
#include <span>

namespace editor {

// The model codes a tracking record carries.
enum modem_model_code : std::uint8_t { model_mdx30 = 52, model_mdx50 = 58, model_mdx80 = 59 };

struct modem_direction {
  std::uint32_t frequency = 0;  // Hz
  // Hz, as the block carries it (MDX80 only); the others compute it from the
  // bit rate.
  std::optional<std::uint32_t> bandwidth;
  bool alarmed = false;
  // Table codes; none where the model's table has no entry for the index.
  std::optional<unsigned> fec_type;
  std::optional<unsigned> fec_rate;
  std::optional<unsigned> modulation;
  std::uint32_t bit_rate = 0;
  std::int32_t level = 0;  // Tx power or Rx EbNo, in the record's units
  bool on = false;         // Tx carrier enabled, or Rx locked
};

struct modem_values {
  modem_direction tx;
  modem_direction rx;
};

// io::underflow when the bytes are fewer than the model's layout needs.
modem_values read_modem_status(std::uint8_t model, std::span<const std::uint8_t> status);

}  // namespace editor
