#include "tools/sim/modem/modem.h"

#include <charconv>
#include <iomanip>
#include <sstream>
#include <stdexcept>

#include "common/mcmd/catalogue.h"

namespace modem_sim {

namespace {

namespace code = kvnd::multicommand::code;
constexpr std::uint8_t ok = 0;
constexpr std::uint8_t failed = 1;
constexpr std::uint8_t modulation_extra = 0xC0;
constexpr std::uint8_t mdx30_status_request = 3;
constexpr std::uint8_t mdx50_status_request = 0x60;

using bindings = std::initializer_list<kvnd::multicommand::handler_impl<modem>::binding>;

std::string on_off(bool on) { return on ? "on" : "off"; }

std::string text_of(const bytes& data) { return std::string(data.begin(), data.end()); }
}  // namespace

modem::modem(model kind, const file_store& files, behaviour& how, std::uint32_t area)
    : kind_(kind),
      files_(files),
      how_(how),
      area_(area),
      common_(*this, {{code::modem_read_current_area, &modem::current_area},
                      {code::modem_switch_transmission, &modem::transmit},
                      {code::modem_registration_extras, &modem::registration_extras},
                      {code::modem_end_programming, &modem::end_sequence},
                      {code::simulator_query, &modem::query},
                      {code::simulator_set, &modem::set}}),
      model_commands_(*this, kind == model::mdx80 ? bindings{{code::modem_read_status_mdx80, &modem::status},
                                                             {code::modem_program_mdx80, &modem::program}}
                                                  : bindings{{code::modem_read_status, &modem::status}}) {
  programmed_ = default_mdx80_programming(area);
  if (kind_ == model::mdx80) return;
  const auto stored = files_.read("config-active");
  apply_configuration(stored ? text_of(*stored) : default_configuration(kind_, area));
}

// The active configuration comes from memory; any other file comes from the store, where an empty
// one counts as missing.
bytes modem::file_for(const std::string& name) const {
  if (name == "config-active" && kind_ != model::mdx80) return bytes(active_.begin(), active_.end());
  auto stored = files_.read(name);
  if (!stored || stored->empty()) throw std::runtime_error("unexpected: no content available");
  return *stored;
}

void modem::check_acceptable(const std::string& name) const {
  if (!file_store::valid_name(name)) throw std::runtime_error("No storage");
}

void modem::received(const std::string& name, const bytes& data) {
  if (name == "config-both" && kind_ != model::mdx80) apply_configuration(text_of(data));
  files_.write(name, data);
}

void modem::apply_configuration(const std::string& text) {
  active_ = text;
  settings_ = parse_settings(active_);
  // area_ keeps its value when the setting is absent or is not a number throughout, such as "12x".
  if (const auto area = find_setting(settings_, area_key(kind_))) {
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(area->data(), area->data() + area->size(), value);
    if (ec == std::errc() && end == area->data() + area->size()) area_ = value;
  }
  // Replaces the whole set, so extras set earlier by command are gone.
  extras_ = extras_of(settings_);
  // Stored under the name the constructor reads, so the configuration outlasts a restart.
  files_.write("config-active", bytes(active_.begin(), active_.end()));
}

// Counts the command even when no answer will go out. On false the handlers return before touching
// any state, so a silent modem also ignores what it was told.
bool modem::answering(const request& rq, response& rs) {
  ++counts_[rq.code];
  how_.shape(rs);
  return rs.reply_wanted;
}

void modem::current_area(request& rq, response& rs) {
  if (!answering(rq, rs)) return;
  rs.out.write<std::uint32_t>(how_.area_zero() ? 0 : area_);
}

void modem::status(request& rq, response& rs) {
  if (!answering(rq, rs)) return;
  if (kind_ != model::mdx80) {
    const auto one = rq.payload.read<std::uint8_t>();
    const auto which = rq.payload.read<std::uint8_t>();
    const std::uint8_t expected = kind_ == model::mdx30 ? mdx30_status_request : mdx50_status_request;
    // For these models a 16-bit zero precedes the result byte, on failure too.
    rs.out.write<std::uint16_t>(0);
    if (one != 1 || which != expected) {
      rs.out.write<std::uint8_t>(failed);
      return;
    }
  }
  rs.out.write<std::uint8_t>(ok);
  const bytes status = status_bytes(kind_, link());
  rs.out.write_bytes(status.data(), status.size());
}

link_values modem::link() const {
  link_values v;
  if (kind_ == model::mdx80) {
    v = programmed_link(programmed_);
  } else {
    v = configured_link(kind_, settings_);
  }
  v.carrier = carrier();
  v.rx_locked = how_.rx_level() != 255;
  v.rx_level = how_.rx_level();
  return v;
}

bool modem::carrier() const {
  // The switch holds for its hold time only, so that a unit that stops
  // talking does not leave the modem transmitting; 0 holds for good.
  if (!transmit_enabled_) return false;
  return hold_seconds_ == 0 || std::chrono::steady_clock::now() - switched_ < std::chrono::seconds(hold_seconds_);
}

void modem::transmit(request& rq, response& rs) {
  if (!answering(rq, rs)) return;
  transmit_enabled_ = rq.payload.read<bool>();
  hold_seconds_ = rq.payload.read<std::uint16_t>();
  // Every command restarts the hold: with 30 seconds, a unit that repeats it every 20 keeps the
  // carrier on.
  switched_ = std::chrono::steady_clock::now();
  rs.out.write<std::uint8_t>(ok);
}

void modem::registration_extras(request& rq, response& rs) {
  if (!answering(rq, rs)) return;
  if (rq.payload.read<std::uint8_t>() != 1) {
    rs.out.write<std::uint8_t>(failed);
    return;
  }
  const auto count = rq.payload.read<std::uint8_t>();
  // Gathered locally first, so that a payload that fails to read part way leaves the pending
  // extras as they were.
  std::map<std::uint8_t, bytes> extras;
  for (unsigned i = 0; i < count; ++i) {
    const auto code = rq.payload.read<std::uint8_t>();
    // Filled with the code, then overwritten from the second byte on: code 0xC0 with data 05 06
    // becomes C0 05 06. Without data only the code remains, which end_sequence takes as a removal.
    bytes extra(1 + rq.payload.read<std::uint8_t>(), code);
    rq.payload.read_bytes(extra.data() + 1, extra.size() - 1);
    extras[code] = std::move(extra);
  }
  // Adds to what earlier commands left pending; a repeated code replaces its predecessor.
  for (auto& [code, extra] : extras) pending_extras_[code] = std::move(extra);
  rs.out.write<std::uint8_t>(ok);
}

void modem::program(request& rq, response& rs) {
  if (!answering(rq, rs)) return;
  const auto model_value = rq.payload.read<std::uint16_t>();
  const auto one = rq.payload.read<std::uint16_t>();
  mdx80_programming values{};
  for (std::uint32_t& value : values) value = rq.payload.read<std::uint32_t>();
  if (model_value != static_cast<std::uint16_t>(model::mdx80) || one != 1) {
    rs.out.write<std::uint8_t>(failed);
    return;
  }
  pending_programmed_ = values;
  program_pending_ = true;
  rs.out.write<std::uint8_t>(ok);
}

void modem::end_sequence(request& rq, response& rs) {
  if (!answering(rq, rs)) return;
  // A refused request leaves everything pending, so a later valid one still applies it.
  if (rq.payload.read<std::uint32_t>() != 1 || rq.payload.read<std::uint8_t>() != 0) {
    rs.out.write<std::uint8_t>(failed);
    return;
  }
  // An extra without data removes the extra.
  for (auto& [code, extra] : pending_extras_) {
    if (extra.size() == 1) {
      extras_.erase(code);
    } else {
      extras_[code] = std::move(extra);
    }
  }
  pending_extras_.clear();
  if (program_pending_) {
    programmed_ = pending_programmed_;
    area_ = programmed_[0];
    program_pending_ = false;
  }
  rs.out.write<std::uint8_t>(ok);
}

void modem::query(request& rq, response& rs) {
  const std::string key = rq.payload.read_text();
  // Looked up before anything is written, so an unknown key throws while the response is still
  // empty.
  const std::string value = value_of(key);
  rs.out.write<std::uint8_t>(ok);
  rs.out.write_text(value);
}

void modem::set(request& rq, response& rs) {
  const std::string key = rq.payload.read_text();
  how_.set(key, rq.payload.read_text());
  rs.out.write<std::uint8_t>(ok);
}

std::string modem::value_of(const std::string& key) const {
  std::ostringstream text;
  if (key == "area") {
    text << area_;
  } else if (key == "transmit") {
    text << on_off(transmit_enabled_);
  } else if (key == "hold") {
    text << hold_seconds_;
  } else if (key == "carrier") {
    text << on_off(carrier());
  } else if (key == "extras") {
    for (const auto& [code, extra] : extras_) text << encode_hex(extra) << "\n";
  } else if (key == "modulation") {
    // Code, 1, entry count, then per entry the bit rate (little-endian) and
    // four codes.
    const auto found = extras_.find(modulation_extra);
    if (found != extras_.end() && found->second.size() >= 3) {
      const bytes& table = found->second;
      for (std::size_t at = 3; at + 8 <= table.size(); at += 8) {
        const std::uint32_t rate =
            table[at] | table[at + 1] << 8 | table[at + 2] << 16 | static_cast<std::uint32_t>(table[at + 3]) << 24;
        text << rate << " " << +table[at + 4] << " " << +table[at + 5] << " " << +table[at + 6] << " " << +table[at + 7]
             << "\n";
      }
    }
  } else if (key == "programmed") {
    for (std::size_t i = 0; i < programmed_.size(); ++i) text << (i ? " " : "") << programmed_[i];
  } else if (key == "counts") {
    for (const auto& [code, count] : counts_) {
      text << std::hex << std::uppercase << std::setw(2) << std::setfill('0') << code << std::dec << "=" << count
           << "\n";
    }
  } else {
    throw std::runtime_error("unknown key: " + key);
  }
  return text.str();
}

}  // namespace modem_sim
