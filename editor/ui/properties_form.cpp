#include "editor/ui/properties_form.h"

#include <algorithm>
#include <stdexcept>

#include "common/net/address.h"
#include "editor/document/tarv_document.h"

namespace editor {

namespace {

constexpr std::int64_t default_rate = 256;
constexpr std::int64_t default_wan_enable = 1;
constexpr std::int64_t default_tos_enable = 1;
constexpr std::int64_t largest_rate = 0x7FFFFFFF;

}  // namespace

properties_form read_properties_form(tarv_document& document) {
  properties_form form;
  // 0 stands for no address and leaves the form's text empty, which unit_address turns back into
  // 0.
  const std::int64_t address = document.get_int_property("address", 0);
  if (address != 0) form.address = net::ipv4(static_cast<std::uint32_t>(address)).to_string();
  // A stored value other than 1 reads as off.
  form.tos_enable = document.get_int_property("tos-enable", default_tos_enable) == 1;
  form.wan_enable = document.get_int_property("wan-enable", default_wan_enable) == 1;
  form.wan_rate = std::to_string(document.get_int_property("wan-rate", default_rate));
  return form;
}

void write_properties_form(tarv_document& document, const properties_form& form) {
  // This is the step that can reject the form's input, so it runs before the first property is
  // written.
  const std::uint32_t address = unit_address(form.address);
  document.put_int_property("address", address);
  document.put_int_property("wan-rate", rate_value(form.wan_rate));
  document.put_int_property("wan-enable", form.wan_enable ? 1 : 0);
  document.put_int_property("tos-enable", form.tos_enable ? 1 : 0);
}

std::uint32_t unit_address(std::string_view text) {
  if (text.empty()) return 0;
  const auto address = net::ipv4::parse(text);
  if (!address) {
    throw std::runtime_error("The TARV unit's IP address must be four numbers from 0 to 255 separated by \".\".");
  }
  return address->value();
}

std::int64_t rate_value(std::string_view text) {
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') break;
    // Capping at each digit keeps value * 10 + 9 well within 64 bits, however long the text.
    // "512k" gives 512.
    value = std::min(value * 10 + (c - '0'), largest_rate);
  }
  return value;
}

}  // namespace editor
