/*
 * Turns document properties into communication settings, filling in defaults. settings_of only
 * reads, while read_settings may first open the dialog and insists on an address.
 */
#include "editor/transfer/communication_settings.h"

#include <stdexcept>

#include "editor/document/tarv_document.h"

namespace editor {

namespace {
constexpr std::int64_t default_rate = 256;
constexpr std::int64_t default_wide_area = 1;
constexpr std::int64_t default_marking = 1;

std::optional<net::ipv4> address_of(tarv_document& document) {
  const std::int64_t value = document.get_int_property("address", 0);
  if (value == 0) return std::nullopt;
  return net::ipv4(static_cast<std::uint32_t>(value));
}
}  // namespace

net::ipv4 communication_settings::unit() const {
  if (!address) throw std::runtime_error("property not found!");
  return *address;
}

communication_settings settings_of(tarv_document& document) {
  communication_settings settings;
  settings.address = address_of(document);
  const bool wide_area = document.get_int_property("wan-enable", default_wide_area) == 1;
  const std::int64_t rate = document.get_int_property("wan-rate", default_rate);
  // Zero doubles as the mark for wide-area mode being off, so a stored rate of 0 has the same
  // effect.
  settings.rate = wide_area ? static_cast<std::uint32_t>(rate) : 0;
  settings.mark_type_of_service = document.get_int_property("tos-enable", default_marking) == 1;
  return settings;
}

communication_settings read_settings(tarv_document& document, properties_dialog& dialog) {
  if (!address_of(document)) dialog.edit(document);
  // Read after the dialog, so that its edits count.
  communication_settings settings = settings_of(document);
  // Called only for its exception when the address is still missing.
  settings.unit();
  return settings;
}

}  // namespace editor
