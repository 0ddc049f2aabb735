#include "common/registration/unit_message.h"

#include <cstdio>
#include <stdexcept>

#include "common/io/error.h"
#include "common/io/input_stream.h"

namespace kvnd::registration {

namespace {

template <class T>
void expect_field(const char* name, T found, T wanted) {
  if (found == wanted) return;
  throw std::runtime_error(std::string(name) + " " + std::to_string(found) + ", expected " + std::to_string(wanted));
}

std::string hex(std::span<const std::uint8_t> bytes) {
  std::string text;
  char digits[3];
  for (std::uint8_t b : bytes) {
    std::snprintf(digits, sizeof digits, "%02x", b);
    text += digits;
  }
  return text;
}

}  // namespace

unit_message decode(std::span<const std::uint8_t> datagram) {
  io::packet::input_stream in(datagram);
  unit_message message;
  try {
    expect_field<unsigned>("version", in.read<std::uint8_t>(), 0);
    expect_field<unsigned>("type", in.read<std::uint8_t>(), 0x49);
    expect_field<unsigned>("code", in.read<std::uint16_t>(), 0x80);
    message.sequence = in.read<std::uint8_t>();
    const unsigned count = in.read<std::uint8_t>();
    for (unsigned i = 0; i < count; ++i) {
      const std::uint8_t tag = in.read<std::uint8_t>();
      const auto value = in.sub_stream(in.read<std::uint8_t>()).rest();
      message.items.emplace_back(tag, std::vector<std::uint8_t>(value.begin(), value.end()));
    }
  } catch (const io::underflow&) {
    throw std::runtime_error("cut short after " + std::to_string(datagram.size()) + " bytes");
  }
  if (in.remaining() != 0) throw std::runtime_error(std::to_string(in.remaining()) + " bytes after the last item");
  message.registration = !message.items.empty() && message.items.front().first == 0;
  return message;
}

std::string describe(const unit_message& message) {
  std::string text = message.registration ? "registration" : "status";
  text += " sequence " + std::to_string(message.sequence) + " items";
  for (const auto& [tag, value] : message.items) {
    const std::uint8_t t[] = {tag};
    text += " " + hex(t) + "=" + hex(value);
  }
  return text;
}

}  // namespace kvnd::registration
