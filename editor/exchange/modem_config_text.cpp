/*
 * Writes a service area's converter profile and modem configurations as one text of chunks and
 * reads it back. Each chunk starts with a header line carrying its type; the converter travels as
 * a chunk of its own with a hexadecimal extra line, the modem contents as they are. Reading
 * gathers lines into one open chunk and stores it when the next header or the end of the input
 * arrives.
 */
#include "editor/exchange/modem_config_text.h"

#include <cctype>
#include <charconv>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "editor/exchange/converter_extra.h"
#include "editor/exchange/hex_text.h"
#include "editor/exchange/text_lines.h"

namespace editor {

namespace {

constexpr std::string_view chunk_header = "#ModemType:";
constexpr std::string_view extra_key = "SK_REG_EXTRA#";
// Negative, so it cannot collide with the modem types, which count from 0.
constexpr int converter_chunk = -1;
constexpr std::size_t max_line = 256;
constexpr std::size_t max_chunk = 16383;

struct chunk {
  int type;
  std::string text;
};

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// The number after the header as atoi reads it: leading white space, a sign,
// digits; 0 when there are none.
int chunk_type(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  // from_chars takes a minus sign but no plus, so only the plus is removed: " +2" gives 2 and "-1"
  // gives the converter chunk.
  if (text.starts_with('+')) text.remove_prefix(1);
  int value = 0;  // stays 0 when no number is there or it is out of range
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// Starts from a default profile and applies each matching line in turn, so a later line builds on
// the earlier ones. Lines without "=" and other keys are ignored.
converter_profile converter_of(const std::string& text) {
  converter_profile profile;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string_view key = trimmed(std::string_view(line).substr(0, equals));
    const std::string_view value = trimmed(std::string_view(line).substr(equals + 1));
    // The value's own first byte is the code, so "C1" is tested there and stays part of the
    // hexadecimal text that is decoded.
    if (key.starts_with(extra_key) && value.starts_with("C1")) apply_converter_extra(profile, from_hex_text(value));
  }
  return profile;
}

void store(tarv_document& document, std::int64_t id, const chunk& c) {
  if (c.type == converter_chunk) {
    document.put_converter(id, converter_of(c.text));
  } else {
    // The bytes view points into the chunk's text and is valid only while the chunk lives.
    document.put_modem_config(id, c.type, {reinterpret_cast<const std::uint8_t*>(c.text.data()), c.text.size()});
  }
}

}  // namespace

void write_modem_config_text(tarv_document& document, std::int64_t id, std::ostream& out) {
  const converter_profile profile = document.get_converter(id);
  // With no block enabled the converter chunk is left out altogether.
  if (has_converter_extra(profile)) {
    out << chunk_header << converter_chunk << '\n'
        << extra_key << "C1=" << to_hex_text(encode_converter_extra(profile)) << '\n';
  }
  document.for_each_modem_config(id, [&](int type, std::span<const std::uint8_t> content) {
    out << chunk_header << type << '\n';
    out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
  });
}

void read_modem_config_text(tarv_document& document, std::int64_t id, std::istream& in) {
  std::optional<chunk> open;
  std::string line;
  for (;;) {
    const line_status status = read_line(in, line, max_line);
    if (status == line_status::end) break;
    if (status == line_status::too_long) throw std::runtime_error("modem configuration line too long");
    if (status == line_status::failed) throw std::runtime_error("unable to read modem configuration");
    if (line.starts_with(chunk_header)) {
      // A new header is what shows that the previous chunk is complete.
      if (open) store(document, id, *open);
      open = chunk{chunk_type(std::string_view(line).substr(chunk_header.size())), {}};
    } else if (open) {
      // Tested before appending: with 16000 characters gathered, a line of 381 just fits (16383)
      // and one of 382 throws.
      if (line.size() + open->text.size() + 2 > max_chunk) throw std::runtime_error("chunk buffer overrun");
      open->text += line;
      open->text += '\n';
    }
  }
  // No header follows the last chunk, so it is stored here; an input without headers stores
  // nothing.
  if (open) store(document, id, *open);
}

}  // namespace editor
