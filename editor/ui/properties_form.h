#pragma once
// The communication settings as the Properties dialog shows and takes them,
// read from and written to the document's properties.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace editor {

class tarv_document;

struct properties_form {
  std::string address;  // dotted decimal; empty while no address is set
  bool tos_enable = true;
  bool wan_enable = true;
  std::string wan_rate = "256";  // kbit/s

  friend bool operator==(const properties_form&, const properties_form&) = default;
};

// The document's "address", "tos-enable", "wan-enable" and "wan-rate", each
// with its default when absent (none, 1, 1, 256).
properties_form read_properties_form(tarv_document& document);

// Writes the four properties (which does not make the document dirty).
// Fails with the message of unit_address() for an address that does not
// read; the document is then unchanged.
void write_properties_form(tarv_document& document, const properties_form& form);

// Four numbers from 0 to 255 joined by "."; empty is 0 (no address). Fails
// with "The TARV unit's IP address must be four numbers from 0 to 255
// separated by \".\"." otherwise.
std::uint32_t unit_address(std::string_view text);

// The digits at the start of the text as a decimal number, 0 without any
// (as the dialog's number field reads them), at most 2^31 - 1.
std::int64_t rate_value(std::string_view text);

}  // namespace editor
