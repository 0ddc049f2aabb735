/*
 * Talks to the satellite modem through request and reply transactions, and through file transfers
 * for the models programmed by file. A task builds its transaction from settings, awaits the
 * exchange, then reads the results in the order the commands were added. Programming starts from
 * the area's chunk in its configuration file: the MDX80 gets the values as commands, while for the
 * others the modem's own file is fetched, merged with them and sent back. Either way the area's
 * network identifier and multicast group also go to the management endpoint, if there is one.
 */
#include "daemon/handoff/modem_control.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "common/hinted_search.h"
#include "common/mcmd/catalogue.h"
#include "common/mcmd/transaction.h"
#include "daemon/core/event.h"
#include "daemon/core/own_thread.h"
#include "daemon/geo/map_manager.h"
#include "daemon/handoff/modem_config_merge.h"
#include "daemon/mcmd/endpoint.h"
#include "daemon/mcmd/exchange.h"

namespace kvnd {

namespace {

constexpr param::enum_text modem_type_texts[] = {{"MDX30", static_cast<int>(modem_model::mdx30)},
                                                 {"MDX50", static_cast<int>(modem_model::mdx50)},
                                                 {"MDX80", static_cast<int>(modem_model::mdx80)}};

namespace code = multicommand::code;

// Programming requests wait longer than polls.
constexpr std::chrono::milliseconds programming_wait{2000};
constexpr std::size_t config_buffer = 65536;
// The same extra that program_by_file writes as text starting "C001": this code is the byte C0,
// and update_modulation puts the byte 01 in front of the table.
constexpr std::uint8_t modulation_extra = 0xC0;

constexpr std::string_view extra_prefix = registration_extra_prefix;

// The switching table as extras carry it: the entry count, then per entry
// the bit rate (little-endian) and its four codes.
std::vector<std::uint8_t> table_bytes(const std::vector<geo::switching_entry>& table) {
  std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(table.size())};
  for (const auto& e : table) {
    // Low byte first: a bit rate of 1000000 (0x000F4240) goes out as 40 42 0F 00.
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(e.bit_rate >> shift));
    bytes.insert(bytes.end(), e.codes.begin(), e.codes.end());
  }
  return bytes;
}

std::uint32_t dotted_or_zero(const std::string& text) {
  const auto address = net::ipv4::parse(text);
  return address ? address->value() : 0;
}

// Parsed with 64 bits so that values up to 4294967295 survive where long has 32. Text without
// leading digits gives 0, and "-1" wraps to 4294967295.
std::uint32_t decimal(const std::string& text) {
  return static_cast<std::uint32_t>(std::strtoll(text.c_str(), nullptr, 10));
}

// The file gives hertz and the modem takes whole megahertz, rounded to the nearest: "10750000000"
// becomes 10750.
std::uint32_t megahertz(const std::string& text) {
  return static_cast<std::uint32_t>(std::llround(std::strtod(text.c_str(), nullptr) / 1e6));
}

void expect_success(io::packet::input_stream& result) { result.expect<unsigned char>(0); }

// An extra of an MDX80 chunk: its code and data.
struct coded_extra {
  std::uint8_t code;
  std::vector<std::uint8_t> data;
};

void write_extras(io::packet::output_stream& out, const std::vector<coded_extra>& extras) {
  out.write<std::uint8_t>(1);
  out.write<std::uint8_t>(static_cast<std::uint8_t>(extras.size()));
  for (const coded_extra& e : extras) {
    out.write<std::uint8_t>(e.code);
    // The length travels as one byte, so an extra's data must not exceed 255 bytes; the count
    // above has the same limit.
    out.write<std::uint8_t>(static_cast<std::uint8_t>(e.data.size()));
    out.write_bytes(e.data.data(), e.data.size());
  }
}

// Adds the closing command, so it comes after the payloads of all the others. It has a result of
// its own, which the callers include in the count they give send_programming.
void write_end_of_programming(multicommand::transaction& t) {
  t.add_command(code::modem_end_programming);
  t.payload().write<std::uint32_t>(1);
  t.payload().write<std::uint8_t>(0);
}

// Sends the request and requires status 0 in every result; a request that
// gets no reply fails with failure_text.
task<> send_programming(multicommand::transaction& t, unsigned commands, const char* failure_text) {
  bool answered = true;
  try {
    multicommand::exchange reply(t);
    co_await reply;
  } catch (const multicommand::timeout&) {
    answered = false;
  }
  if (!answered || !t.has_result()) throw std::runtime_error(failure_text);
  for (unsigned i = 0; i < commands; ++i) {
    // The first result is current as soon as the reply is in; only the later ones need a step
    // forward.
    if (i > 0) t.next_result();
    expect_success(t.result());
  }
}

}  // namespace

const param::enumeration modem_types = modem_type_texts;

int chunk_of(modem_model model) {
  switch (model) {
    case modem_model::mdx30:
      return mdx30_chunk;
    case modem_model::mdx50:
      return mdx50_chunk;
    case modem_model::mdx80:
      return mdx80_chunk;
    // Reached when a client has set a number that names no model, since settings keep such a value
    // as it is.
    default:
      throw std::runtime_error("Unsupported Modem");
  }
}

std::string modem_control::config_path(std::uint32_t area) const {
  // No separator is added, so config_root must end in one: "/data/" and area 7 give
  // "/data/modem-config-7".
  return settings.config_root + "modem-config-" + std::to_string(area);
}

unsigned modem_control::transfer_version() const { return settings.model == modem_model::mdx50 ? 1 : 0; }

// A timeout reaches the caller as it is, unlike in send_programming.
task<std::uint32_t> modem_control::read_current_area() {
  multicommand::transaction t(settings.address, settings.attempts, settings.wait, code::modem_read_current_area);
  multicommand::exchange reply(t);
  co_await reply;
  co_return t.result().read<std::uint32_t>();
}

// Every model but the MDX80 is asked with command 0x08; what the bytes mean
// is the model's business (hint_of).
task<std::vector<std::uint8_t>> modem_control::read_status() {
  // Kept in a local, so the reply is read by the rules of the model that was asked, even if
  // settings change during the wait.
  const modem_model model = settings.model;
  const bool mdx80_status = model == modem_model::mdx80;
  multicommand::transaction t(settings.address, settings.attempts, settings.wait,
                              mdx80_status ? code::modem_read_status_mdx80 : code::modem_read_status);
  // The counts fit the last byte hint_of looks at for each model: index 44 of 45, 29 of 30 and 25
  // of 26.
  std::size_t count = 45;
  if (!mdx80_status) {
    t.payload().write<std::uint8_t>(1);
    t.payload().write<std::uint8_t>(model == modem_model::mdx30 ? 3 : 0x60);
    count = model == modem_model::mdx30 ? 30 : 26;
  }
  multicommand::exchange reply(t);
  co_await reply;
  io::packet::input_stream& result = t.result();
  // Two bytes come before the result code in this reply; without the skip the first of them would
  // be taken for the code.
  if (!mdx80_status) result.skip(2);
  if (result.read<std::uint8_t>() != 0) throw std::runtime_error("Error occured while reading modem status!");
  std::vector<std::uint8_t> status(count);
  result.read_bytes(status.data(), count);
  co_return status;
}

receive_hint modem_control::hint_of(modem_model model, const std::vector<std::uint8_t>& status) {
  // A status shorter than expected reads as 0 beyond its end.
  auto at = [&](std::size_t i) { return i < status.size() ? status[i] : std::uint8_t{0}; };
  switch (model) {
    case modem_model::mdx30:
      return {(at(3) & 0x80) != 0, at(29)};
    case modem_model::mdx50:
      // 0xFF in this byte stands for no lock; any other value is the level itself, so 0x30 means
      // locked at level 48.
      return {at(25) != 0xFF, at(25)};
    case modem_model::mdx80:
      return {at(29) != 0, at(44)};
    default:
      throw std::runtime_error("Unsupported Modem");
  }
}

task<> modem_control::set_transmit(bool enable) {
  multicommand::transaction t(settings.address, settings.attempts, settings.wait, code::modem_switch_transmission);
  t.payload().write<bool>(enable);
  t.payload().write<std::uint16_t>(settings.hold_seconds);
  multicommand::exchange reply(t);
  co_await reply;
  expect_success(t.result());
}

std::optional<std::string> modem_control::refusal(std::uint32_t area) const {
  const std::uint64_t generation = chunks_.generation();
  // The kept answers hold for one model, one root and one generation of the chunk cache; when any
  // of these differs, they are all forgotten.
  if (generation != refusals_generation_ || settings.model != refusals_model_ ||
      settings.config_root != refusals_root_) {
    refusals_.clear();
    refusals_generation_ = generation;
    refusals_model_ = settings.model;
    refusals_root_ = settings.config_root;
  }
  const auto kept = hinted_lower_bound(refusals_, area, refusals_hint_, [](const auto& entry) { return entry.first; });
  if (kept != refusals_.end() && kept->first == area) return kept->second;
  std::optional<std::string> answer;
  try {
    if (!chunks_.has_chunk(config_path(area), chunk_of(settings.model))) {
      answer = "no " + model_name(settings.model) + " part in its modem configuration";
    }
  } catch (const std::runtime_error& failure) {
    // An unsupported model suits no area, nor does a file that does not read.
    answer = "modem " + model_name(settings.model) + ": " + failure.what();
  }
  refusals_.insert(kept, {area, answer});
  return answer;
}

std::string model_name(modem_model model) {
  for (const param::enum_text& t : modem_type_texts) {
    if (t.value == static_cast<int>(model)) return std::string(t.text);
  }
  return "model " + std::to_string(static_cast<int>(model));
}

task<> modem_control::program(std::uint32_t area, std::uint32_t bound) {
  if (settings.model == modem_model::mdx80) {
    co_await program_by_commands(area);
  } else {
    // Called only for its exception: an unsupported model fails here, before any transfer starts.
    chunk_of(settings.model);
    co_await program_by_file(area, bound);
  }
}

task<> modem_control::program_by_file(std::uint32_t area, std::uint32_t bound) {
  // The transfers get copies of what they need: they run on threads of
  // their own.
  const unsigned version = transfer_version();
  const net::ipv4 peer = settings.address;
  const ferrycast::client_settings transfers = settings.transfers;
  on_own_thread fetch([version, peer, transfers] {
    std::vector<std::uint8_t> file(config_buffer);
    // get_file returns the length it received, and the buffer is cut to it so that no zero padding
    // reaches the merge.
    file.resize(ferrycast::get_file(version, peer, "config-active", file, transfers));
    return file;
  });
  // The area's file is read only after this wait, but before anything is sent, so a file that does
  // not read leaves the modem's configuration as it was.
  const std::vector<std::uint8_t> fetched = co_await fetch;

  // The area number is itself a setting, under a key that depends on the model.
  std::vector<modem_setting> plain{
      {settings.model == modem_model::mdx30 ? "SAT_ID#0" : "SERVICE_AREA_ID#0", std::to_string(area)}};
  std::vector<registration_extra> extras;
  for (modem_setting& s : read_modem_config(config_path(area), chunk_of(settings.model))) {
    if (s.key.starts_with(extra_prefix)) {
      // What follows the prefix is the extra's name: "SK_REG_EXTRA#C1=C1AB" gives the name "C1"
      // and the value "C1AB", which replaces a modem line whose value starts with C1.
      extras.push_back({s.key.substr(extra_prefix.size()), std::move(s.value)});
    } else {
      plain.push_back(std::move(s));
    }
  }
  // For a table with one entry, bit rate 1000000 and codes 1 to 4, the value is "C001", "01",
  // "40420F00" and "01020304" run together.
  if (const auto table = geography_.get_switching_table(area, bound)) {
    extras.push_back({"C001", "C001" + encode_hex(table_bytes(*table))});
  }
  // Has to come before the merge, which moves plain away.
  apply_management(plain);
  // An empty value makes the merge remove the extra. Without this, an area or bound that sets
  // neither would leave the modem with the ones it already had.
  for (const char* name : {"C001", "C1"}) {
    const bool present = std::any_of(extras.begin(), extras.end(), [&](const auto& e) { return e.name == name; });
    if (!present) extras.push_back({name, ""});
  }

  const merged_config merged =
      merge_modem_config(std::string_view(reinterpret_cast<const char*>(fetched.data()), fetched.size()),
                         std::move(plain), std::move(extras));
  for (const std::string& line : merged.dropped) {
    log_event(severity::major, category::modem, "Registration extra left out, the modem numbers ten: " + line);
  }
  // text is a copy owned by the callable, as the sending thread reads it while this task is
  // suspended.
  on_own_thread send([version, peer, transfers, text = merged.text] {
    ferrycast::put_file(version, peer, "config-both", {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()},
                        transfers);
  });
  co_await send;
}

task<> modem_control::program_by_commands(std::uint32_t area) {
  // Positions 2 to 14 of the programming command, by key prefix.
  struct field {
    std::string_view key;
    std::uint32_t (*convert)(const std::string&);
  };
  // The order of this table is the order on the wire: entry i fills values[i + 1], after the area
  // in values[0]. Adding or moving an entry also means adjusting the size of values and the
  // indexes 12 and 13 used at the end.
  static const field fields[] = {
      {"STDMA_GROUP_ID", decimal},
      {"STDMA_MCAST_IP", dotted_or_zero},
      {"SKHS_TX_LO", megahertz},
      {"SKHS_RX_LO", megahertz},
      {"SKHS_RX_FREQ0", decimal},
      {"SKHS_RX_SYMBOL_RATE0", decimal},
      {"SKHS_RX_GOLD_CODE", decimal},
      {"SKHS_RX_FREQ1", decimal},
      {"SKHS_RX_SYMBOL_RATE1", decimal},
      {"SKHS_RX_MODCOD", decimal},
      {"SKHS_RX_ESNO_MARGIN", decimal},
      {"SK_NETWORK_ID", decimal},
      {"MCAST_SKM_MGMT_IP_ADDR", dotted_or_zero},
  };
  std::uint32_t values[14] = {area};
  std::vector<coded_extra> extras;
  // The converter chunk's settings come along with the model's, in file order, so a later line for
  // the same field overwrites an earlier one. Fields without a line stay 0.
  for (const modem_setting& s : read_modem_config(config_path(area), mdx80_chunk)) {
    if (s.key.starts_with("SK_REG_EXTRA")) {
      // An extra needs whole bytes and at least one, its code. A bad length costs only that extra,
      // whereas a character that is no hex digit makes decode_hex throw and ends the programming
      // before anything is sent.
      if (s.value.size() < 2 || s.value.size() % 2 != 0) {
        log_event(severity::major, category::system,
                  "unexpected line length:" + std::to_string(s.value.size()) + " ->" + s.value);
        continue;
      }
      std::vector<std::uint8_t> bytes = decode_hex(s.value);
      // "C1AB02" becomes code C1 with data AB 02; "C1" alone has empty data.
      extras.push_back({bytes.front(), std::vector<std::uint8_t>(bytes.begin() + 1, bytes.end())});
      continue;
    }
    for (std::size_t i = 0; i < std::size(fields); ++i) {
      // A prefix match, so the index after "#" in the key does not matter.
      if (s.key.starts_with(fields[i].key)) {
        values[i + 1] = fields[i].convert(s.value);
        break;
      }
    }
  }

  // The transaction opens with its first command, so extras, when there are any, go ahead of the
  // programming command. That makes three commands with extras and two without.
  multicommand::transaction t(settings.address, settings.attempts, programming_wait,
                              extras.empty() ? code::modem_program_mdx80 : code::modem_registration_extras);
  unsigned commands = 2;
  if (!extras.empty()) {
    write_extras(t.payload(), extras);
    t.add_command(code::modem_program_mdx80);
    ++commands;
  }
  t.payload().write<std::uint16_t>(static_cast<std::uint16_t>(modem_model::mdx80));
  t.payload().write<std::uint16_t>(1);
  for (std::uint32_t v : values) t.payload().write<std::uint32_t>(v);
  write_end_of_programming(t);
  co_await send_programming(t, commands, "Error occured while sending command to MDX80!");

  // Reached only once the modem has accepted every command, as send_programming throws otherwise.
  // Index 12 is SK_NETWORK_ID, cut to 16 bits, and 13 is MCAST_SKM_MGMT_IP_ADDR.
  if (management != nullptr) {
    management->set_multicast_group(net::ipv4(values[13]));
    management->set_network_id(static_cast<std::uint16_t>(values[12]));
  }
}

task<> modem_control::update_modulation(std::uint32_t area, std::uint32_t bound) {
  const auto table = geography_.get_switching_table(area, bound);
  if (!table) co_return;
  // With this byte, the count and 8 bytes an entry, a table of 31 entries makes 250 bytes, the
  // most that fits the one-byte length.
  std::vector<std::uint8_t> data{1};
  const std::vector<std::uint8_t> entries = table_bytes(*table);
  data.insert(data.end(), entries.begin(), entries.end());
  multicommand::transaction t(settings.address, settings.attempts, programming_wait, code::modem_registration_extras);
  write_extras(t.payload(), {{modulation_extra, data}});
  write_end_of_programming(t);
  co_await send_programming(t, 2, "Error occured while updating modem modulation table!");
}

void modem_control::apply_management(const std::vector<modem_setting>& settings_found) {
  if (management == nullptr) return;
  for (const modem_setting& s : settings_found) {
    // Here the whole key must match, index included, and a setting that is absent leaves the
    // endpoint's value alone.
    if (s.key == "MCAST_SKM_MGMT_IP_ADDR#0") {
      management->set_multicast_group(net::ipv4(dotted_or_zero(s.value)));
    } else if (s.key == "SK_NETWORK_ID#0") {
      management->set_network_id(static_cast<std::uint16_t>(decimal(s.value)));
    }
  }
}

}  // namespace kvnd
