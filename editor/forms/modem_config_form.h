#pragma once
// The modem configurations of one service area as the modem configuration
// dialog edits them: one channel configuration per modem model, its tables,
// the page texts and what they read back as, the content lines the unit
// receives and their parsing, and the findings that keep the dialog open.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace editor {

class tarv_document;

constexpr int modem_model_count = 3;  // MDX30, MDX50, MDX80: the document's modem types 0, 1, 2

struct modem_channel_config {
  bool enabled = false;
  std::int32_t stdma_group_id = 0;
  std::uint32_t stdma_multicast = 0;  // IPv4, first octet most significant
  std::int32_t network_id = 0;
  std::uint32_t management_multicast = 0;

  // MDX30 and MDX50.
  std::int64_t tx_frequency = 0;  // Hz
  std::int64_t rx_frequency = 0;
  std::int64_t tx_data_rate = 0;  // bit/s
  std::int64_t rx_data_rate = 0;
  int tx_code_rate = 0;  // values of the model's tables
  int tx_modulation = 0;
  int rx_code_rate = 0;
  int rx_modulation = 0;

  // MDX80.
  std::int64_t tx_lo = 0;          // Hz
  std::int64_t rx_lo = 0;          // always 0 when written by the dialog
  std::int64_t rx_frequency0 = 0;  // Hz
  std::int64_t rx_frequency1 = 0;
  std::int64_t rx_symbol_rate0 = 0;  // symbols/s
  std::int64_t rx_symbol_rate1 = 0;
  std::int32_t gold_code = 0;
  int modcod = 0;       // 1 to 28
  int esno_margin = 0;  // 0 to 9, steps of 0.5 dB

  // Setting lines of a stored content whose keys the dialog does not edit;
  // written back after its own, so that OK keeps them.
  std::vector<std::string> other_lines;

  friend bool operator==(const modem_channel_config&, const modem_channel_config&) = default;
};

using modem_configs = std::array<modem_channel_config, modem_model_count>;

// "MDX-30", "MDX-50A", "MDX-80": the list of outbound types.
std::string_view modem_list_text(int model);
// "MDX30 Channel Configuration", ...
std::string modem_page_caption(int model);

// The drop-down lists, in value order: the MDX30 and MDX50 code rates and
// modulations, the MDX80 MODCODs (1 to 28 at positions 0 to 27) and Es/No
// margins.
std::span<const std::string_view> code_rate_texts(int model);
std::span<const std::string_view> modulation_texts(int model);
std::span<const std::string_view> modcod_texts();
std::span<const std::string_view> esno_margin_texts();

// Page texts: "%.3f" of MHz, Kbps or Ksps; "%d"; dotted decimal.
std::string mega_text(std::int64_t value);  // Hz as MHz
std::string kilo_text(std::int64_t value);  // bit/s as Kbps, symbols/s as Ksps
std::string integer_text(std::int32_t value);
std::string address_text(std::uint32_t address);
// Reading them back: MHz × 10^6 + 0.5 and Kbps × 1000 + 0.5, truncated;
// integers as atoi does; an address as the address field holds it (up to
// four numbers, each at most 255, missing ones 0).
std::int64_t read_mega(std::string_view text);
std::int64_t read_kilo(std::string_view text);
std::int32_t read_integer(std::string_view text);
std::uint32_t read_address(std::string_view text);

// The content lines of a model: "key = value" with a line feed each.
std::string write_modem_content(int model, const modem_channel_config& config);
// A stored content read into a model's configuration (marked enabled).
// Fails with "invalid selection" for an MDX30 code rate or modulation text
// that is not in its table, "unexpected error occured" for more than 1000
// lines or a line of more than 256 characters, "unexpected modem type" for a
// model outside the three.
modem_channel_config parse_modem_content(int model, std::string_view content);

// What keeps a model's page from being taken: "The SKM and STDMA multicast
// addresses cannot be the same!", and for MDX30 and MDX50 "The transmit and
// receive frequencies cannot be the same!". The modem configuration
// dialog's OK and the configuration check before an upload both ask it.
std::vector<std::string> check_modem_page(int model, const modem_channel_config& config);
// "MDX30", "MDX50A", "MDX80": the model as the findings name its page.
std::string_view modem_page_name(int model);

// The findings of every enabled model as the dialog shows them: a line "In
// the configuration page for the " and the page's name, then each finding
// indented; empty when all is well.
std::vector<std::string> validate_modem_configs(const modem_configs& configs);
// The findings as the box shows them, one per line.
std::string findings_text(const std::vector<std::string>& findings);

// Every model disabled with zero values, then the stored rows of the id.
modem_configs load_modem_configs(tarv_document& document, std::int64_t id);
// Replaces the rows of the id with one row per enabled model.
void store_modem_configs(tarv_document& document, std::int64_t id, const modem_configs& configs);

}  // namespace editor
