/*
 * Converts modem channel configurations between the struct a page edits, the page's texts and the
 * "key = value" content stored per model in the document. A table of keys for each model drives
 * both directions: every entry pairs the writer and the reader of one field. Loading parses the
 * stored rows into the slots of their models; storing deletes the rows and writes the enabled
 * slots back, so the presence of a row is what carries the enabled flag. Storing does not run the
 * page checks, so a caller that wants them must ask first.
 */
#include "editor/forms/modem_config_form.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <stdexcept>

#include "editor/document/tarv_document.h"
#include "editor/forms/form_numbers.h"

namespace editor {

namespace {

constexpr std::size_t longest_line = 256;
constexpr std::size_t most_lines = 1000;

// In the code rate and modulation tables the position is the stored value, so entries must not be
// reordered. The numbering differs between models: "2/3" is 3 here but 4 in the MDX50 table.
constexpr std::array<std::string_view, 8> mdx30_code_rates{"5/16", "21/44", "1/2", "2/3", "3/4", "7/8", "0.95", "1/1"};
constexpr std::array<std::string_view, 6> mdx30_modulations{"BPSK", "QPSK", "OQPSK", "8PSK", "16-QAM", "8-QAM"};
constexpr std::array<std::string_view, 9> mdx50_code_rates{"1/1", "1/2",   "3/4",  "7/8",  "2/3",
                                                           "5/6", "21/44", "5/16", "17/18"};
constexpr std::array<std::string_view, 6> mdx50_modulations{"BPSK", "QPSK", "OQPSK", "8PSK", "16QAM", "8QAM"};

// The DVB-S2 MODCODs 1 to 28.
constexpr std::array<std::string_view, 28> modcods{
    "DVB-S2 QPSK 1/4",    "DVB-S2 QPSK 1/3",    "DVB-S2 QPSK 2/5",     "DVB-S2 QPSK 1/2",    "DVB-S2 QPSK 3/5",
    "DVB-S2 QPSK 2/3",    "DVB-S2 QPSK 3/4",    "DVB-S2 QPSK 4/5",     "DVB-S2 QPSK 5/6",    "DVB-S2 QPSK 8/9",
    "DVB-S2 QPSK 9/10",   "DVB-S2 8-PSK 3/5",   "DVB-S2 8-PSK 2/3",    "DVB-S2 8-PSK 3/4",   "DVB-S2 8-PSK 5/6",
    "DVB-S2 8-PSK 8/9",   "DVB-S2 8-PSK 9/10",  "DVB-S2 16-APSK 2/3",  "DVB-S2 16-APSK 3/4", "DVB-S2 16-APSK 4/5",
    "DVB-S2 16-APSK 5/6", "DVB-S2 16-APSK 8/9", "DVB-S2 16-APSK 9/10", "DVB-S2 32-APSK 3/4", "DVB-S2 32-APSK 4/5",
    "DVB-S2 32-APSK 5/6", "DVB-S2 32-APSK 8/9", "DVB-S2 32-APSK 9/10"};

// The position is twice the margin, so "2.5" stands at 5.
constexpr std::array<std::string_view, 10> esno_margins{"0.0", "0.5", "1.0", "1.5", "2.0",
                                                        "2.5", "3.0", "3.5", "4.0", "4.5"};

// The three name tables are indexed by model without a bounds check of their own; their users call
// check_model first. The spellings differ on purpose of use: list, findings and caption each have
// their own.
constexpr std::array<std::string_view, modem_model_count> list_texts{"MDX-30", "MDX-50A", "MDX-80"};
constexpr std::array<std::string_view, modem_model_count> model_names{"MDX30", "MDX50A", "MDX80"};
constexpr std::array<std::string_view, modem_model_count> caption_names{"MDX30", "MDX50", "MDX80"};

void check_model(int model) {
  if (model < 0 || model >= modem_model_count) throw std::runtime_error("unexpected modem type");
}

// Twelve significant digits write whole numbers below 10^12 in full, without an exponent, so a
// frequency of 14250000000 Hz comes out digit for digit.
std::string number(double value) { return general_text(value, 12); }

// ---- the keys of each model, with how their values are written and read ----

// One key: its value written from a configuration, and a value read into it.
struct content_key {
  std::string_view key;
  std::function<std::string(const modem_channel_config&)> write;
  std::function<void(modem_channel_config&, std::string_view)> read;
};

using key_table = std::vector<content_key>;

std::int64_t scaled(std::string_view value, double factor) { return truncate64(leading_real(value) * factor); }

// A 64-bit field written as its value / divisor and read as value × divisor.
content_key real_key(std::string_view key, std::int64_t modem_channel_config::*field, double divisor) {
  // With a divisor of 1e6 a field of 1250500000 is written as "1250.5" and read back as 1250.5 ×
  // 10^6. The same divisor has to serve both directions, which is why one capture feeds both
  // functions.
  return {key,
          [field, divisor](const modem_channel_config& c) { return number(static_cast<double>(c.*field) / divisor); },
          [field, divisor](modem_channel_config& c, std::string_view v) { c.*field = scaled(v, divisor); }};
}

content_key integer_key(std::string_view key, std::int32_t modem_channel_config::*field) {
  return {key, [field](const modem_channel_config& c) { return std::to_string(c.*field); },
          [field](modem_channel_config& c, std::string_view v) { c.*field = leading_integer(v); }};
}

content_key address_key(std::string_view key, std::uint32_t modem_channel_config::*field) {
  return {key, [field](const modem_channel_config& c) { return address_text(c.*field); },
          [field](modem_channel_config& c, std::string_view v) { c.*field = read_address(v); }};
}

// A table value written as a number and read with atoi.
content_key value_key(std::string_view key, int modem_channel_config::*field) {
  return {key, [field](const modem_channel_config& c) { return number(c.*field); },
          [field](modem_channel_config& c, std::string_view v) { c.*field = leading_integer(v); }};
}

bool same_text(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

// A table value written as its text and read by its text, in any case.
content_key text_key(std::string_view key, int modem_channel_config::*field, std::span<const std::string_view> table) {
  // The functions keep only a view of the table, so the table must outlive them; the ones passed
  // in this code are constants with static lifetime.
  return {key,
          [field, table](const modem_channel_config& c) {
            // A value outside the table is written as an empty text instead of indexing past the
            // end.
            const int value = c.*field;
            return value >= 0 && static_cast<std::size_t>(value) < table.size() ? std::string(table[value])
                                                                                : std::string();
          },
          [field, table](modem_channel_config& c, std::string_view v) {
            const auto found =
                std::find_if(table.begin(), table.end(), [v](std::string_view t) { return same_text(t, v); });
            // This exception leaves parse_modem_content as well, so one unknown text gives up the
            // whole content rather than the single line.
            if (found == table.end()) throw std::runtime_error("invalid selection");
            c.*field = static_cast<int>(found - table.begin());
          }};
}

key_table common_keys() {
  using c = modem_channel_config;
  return {integer_key("STDMA_GROUP_ID#0", &c::stdma_group_id), address_key("STDMA_MCAST_IP#0", &c::stdma_multicast),
          integer_key("SK_NETWORK_ID#0", &c::network_id),
          address_key("MCAST_SKM_MGMT_IP_ADDR#0", &c::management_multicast)};
}

// Builds the keys in the order in which write_modem_content puts out the lines, the common ones
// first. The model is not checked here: everything other than MDX30 and MDX50 takes the last
// branch, so callers check it before.
key_table model_keys(int model) {
  using c = modem_channel_config;
  key_table keys = common_keys();
  if (model == mdx30) {
    keys.insert(
        keys.end(),
        {real_key("SKHS_TX_FREQ#0", &c::tx_frequency, 1e6), real_key("SKHS_TX_DATA_RATE#0", &c::tx_data_rate, 1e3),
         text_key("SKHS_TX_CODE_RATE#0", &c::tx_code_rate, mdx30_code_rates),
         text_key("SKHS_TX_MODULATION#0", &c::tx_modulation, mdx30_modulations),
         real_key("SKHS_RX_FREQ#0", &c::rx_frequency, 1e6), real_key("SKHS_RX_DATA_RATE#0", &c::rx_data_rate, 1e3),
         text_key("SKHS_RX_CODE_RATE#0", &c::rx_code_rate, mdx30_code_rates),
         text_key("SKHS_RX_MODULATION#0", &c::rx_modulation, mdx30_modulations)});
  } else if (model == mdx50) {
    // The same key names as for MDX30 but in other units and encodings: frequencies in Hz instead
    // of MHz, data rates in bit/s instead of Kbps, and table positions instead of texts. A code
    // rate of 2/3 is "4" here and "2/3" for MDX30, so content must be parsed with the model it was
    // written for.
    keys.insert(
        keys.end(),
        {real_key("SKHS_TX_FREQ#0", &c::tx_frequency, 1), real_key("SKHS_TX_DATA_RATE#0", &c::tx_data_rate, 1),
         value_key("SKHS_TX_CODE_RATE#0", &c::tx_code_rate), value_key("SKHS_TX_MODULATION#0", &c::tx_modulation),
         real_key("SKHS_RX_FREQ#0", &c::rx_frequency, 1), real_key("SKHS_RX_DATA_RATE#0", &c::rx_data_rate, 1),
         value_key("SKHS_RX_CODE_RATE#0", &c::rx_code_rate), value_key("SKHS_RX_MODULATION#0", &c::rx_modulation)});
  } else {
    keys.insert(
        keys.end(),
        {real_key("SKHS_TX_LO#0", &c::tx_lo, 1), real_key("SKHS_RX_LO#0", &c::rx_lo, 1),
         real_key("SKHS_RX_FREQ0#0", &c::rx_frequency0, 1), real_key("SKHS_RX_SYMBOL_RATE0#0", &c::rx_symbol_rate0, 1),
         real_key("SKHS_RX_FREQ1#0", &c::rx_frequency1, 1), real_key("SKHS_RX_SYMBOL_RATE1#0", &c::rx_symbol_rate1, 1),
         integer_key("SKHS_RX_GOLD_CODE#0", &c::gold_code), value_key("SKHS_RX_MODCOD#0", &c::modcod),
         value_key("SKHS_RX_ESNO_MARGIN#0", &c::esno_margin)});
  }
  return keys;
}

std::string_view trimmed(std::string_view text) {
  const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// The content's lines, each without its line end.
std::vector<std::string_view> content_lines(std::string_view content) {
  // The views point into the content and are valid only while it is.
  std::vector<std::string_view> lines;
  while (!content.empty()) {
    const std::size_t end = content.find('\n');
    std::string_view line = content.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The length is tested after the carriage return is gone, so 256 characters plus a CR LF pass.
    // The count is tested before the line is added, so the 1000th is accepted and the next one
    // fails.
    if (line.size() > longest_line || lines.size() == most_lines) throw std::runtime_error("unexpected error occured");
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    // When the content ends with a line feed nothing remains after this, and no empty last line is
    // added.
    content.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace

std::string_view modem_list_text(int model) {
  check_model(model);
  return list_texts[model];
}

std::string modem_page_caption(int model) {
  check_model(model);
  return std::string(caption_names[model]) + " Channel Configuration";
}

// No model check: anything but MDX30, MDX80 included, gets the MDX50 table. The same holds for
// modulation_texts.
std::span<const std::string_view> code_rate_texts(int model) {
  return model == mdx30 ? std::span<const std::string_view>(mdx30_code_rates) : mdx50_code_rates;
}

std::span<const std::string_view> modulation_texts(int model) {
  return model == mdx30 ? std::span<const std::string_view>(mdx30_modulations) : mdx50_modulations;
}

std::span<const std::string_view> modcod_texts() { return modcods; }
std::span<const std::string_view> esno_margin_texts() { return esno_margins; }

std::string mega_text(std::int64_t value) { return fixed_text(static_cast<double>(value) / 1e6, 3); }
std::string kilo_text(std::int64_t value) { return fixed_text(static_cast<double>(value) / 1e3, 3); }
std::string integer_text(std::int32_t value) { return std::to_string(value); }

std::string address_text(std::uint32_t address) {
  return std::to_string(address >> 24) + '.' + std::to_string((address >> 16) & 0xFF) + '.' +
         std::to_string((address >> 8) & 0xFF) + '.' + std::to_string(address & 0xFF);
}

// The added half turns truncation into rounding to the nearest for values that are not negative,
// so a product that lands just below a whole number is not one too small. "1250.5" gives
// 1250500000.5 and then 1250500000.
std::int64_t read_mega(std::string_view text) { return truncate64(leading_real(text) * 1e6 + 0.5); }
std::int64_t read_kilo(std::string_view text) { return truncate64(leading_real(text) * 1e3 + 0.5); }
std::int32_t read_integer(std::string_view text) { return leading_integer(text); }

// Takes one number per pass up to the next dot and shifts it in from the right. "10.1.300" gives
// 10, 1, 255 by clamping and 0 for the missing octet, that is 0x0A01FF00. Negative numbers become
// 0, and text after a fourth dot is ignored.
std::uint32_t read_address(std::string_view text) {
  std::uint32_t address = 0;
  for (int octet = 0; octet < 4; ++octet) {
    const std::size_t dot = text.find('.');
    const std::int32_t field = leading_integer(text.substr(0, dot));
    address = address << 8 | static_cast<std::uint32_t>(std::clamp(field, 0, 255));
    text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  }
  return address;
}

std::string write_modem_content(int model, const modem_channel_config& config) {
  check_model(model);
  std::string content;
  // The dialog's own keys come first and the kept lines follow unchanged. Since the kept lines
  // hold only keys outside this table, no setting of the dialog is written twice.
  for (const content_key& key : model_keys(model)) content += std::string(key.key) + " = " + key.write(config) + '\n';
  for (const std::string& line : config.other_lines) content += line + '\n';
  return content;
}

// Starts from a zeroed configuration, so a key that the content lacks leaves its field at 0. When
// a known key occurs more than once, the last line wins. Key names must match exactly in case,
// unlike the table texts.
modem_channel_config parse_modem_content(int model, std::string_view content) {
  check_model(model);
  const key_table keys = model_keys(model);
  modem_channel_config config;
  config.enabled = true;
  for (const std::string_view line : content_lines(content)) {
    const std::size_t equals = line.find('=');
    // Lines without an equals sign, blank ones among them, are dropped here and do not return when
    // the content is written again.
    if (equals == std::string_view::npos) continue;
    const std::string_view key = trimmed(line.substr(0, equals));
    const auto known = std::find_if(keys.begin(), keys.end(), [key](const content_key& k) { return k.key == key; });
    if (known == keys.end()) {
      // The line is copied, because the view refers to the caller's content and the configuration
      // outlives it. It is kept with its inner and outer blanks, only without its line end.
      config.other_lines.emplace_back(line);
    } else {
      known->read(config, trimmed(line.substr(equals + 1)));
    }
  }
  return config;
}

std::vector<std::string> check_modem_page(int model, const modem_channel_config& config) {
  check_model(model);
  std::vector<std::string> found;
  // Two addresses left at 0 count as the same, so an enabled page that was never filled in is held
  // back too.
  if (config.stdma_multicast == config.management_multicast) {
    found.emplace_back("The SKM and STDMA multicast addresses cannot be the same!");
  }
  // MDX80 content has no keys for these two fields; both stay 0 after parsing, and without the
  // exception every such page would be reported.
  if (model != mdx80 && config.tx_frequency == config.rx_frequency) {
    found.emplace_back("The transmit and receive frequencies cannot be the same!");
  }
  return found;
}

std::string_view modem_page_name(int model) {
  check_model(model);
  return model_names[model];
}

// Goes through the models in index order and skips disabled ones, whatever their fields hold. An
// enabled MDX30 slot with only zeros gives three lines: the heading for the page, then the
// multicast and the frequency finding.
std::vector<std::string> validate_modem_configs(const modem_configs& configs) {
  std::vector<std::string> findings;
  for (int model = 0; model < modem_model_count; ++model) {
    if (!configs[model].enabled) continue;
    const std::vector<std::string> found = check_modem_page(model, configs[model]);
    if (found.empty()) continue;
    // A heading is added only once a finding exists, so an empty result means that nothing was
    // found.
    findings.push_back("In the configuration page for the " + std::string(model_names[model]));
    for (const std::string& text : found) findings.push_back("    " + text);
  }
  return findings;
}

std::string findings_text(const std::vector<std::string>& findings) {
  std::string text;
  for (const std::string& line : findings) text += (text.empty() ? "" : "\n") + line;
  return text;
}

modem_configs load_modem_configs(tarv_document& document, std::int64_t id) {
  modem_configs configs;
  document.for_each_modem_config(id, [&configs](int type, std::span<const std::uint8_t> content) {
    if (type < 0 || type >= modem_model_count) return;  // a model this editor does not know
    // The type doubles as the array index, which the test above keeps in range. The slot is
    // replaced as a whole, and slots without a row stay disabled.
    configs[type] =
        parse_modem_content(type, std::string_view(reinterpret_cast<const char*>(content.data()), content.size()));
  });
  return configs;
}

// Disabled slots are not written, so their field values are gone after the next load. The order
// matters: look for rows, delete them, then write.
void store_modem_configs(tarv_document& document, std::int64_t id, const modem_configs& configs) {
  bool had_rows = false;
  // Must run before the delete, which removes the rows it looks for.
  document.for_each_modem_config(id, [&had_rows](int, std::span<const std::uint8_t>) { had_rows = true; });
  document.delete_modem_configs(id);
  // Taking rows away without writing one is a change to save too, else
  // closing without the save prompt would lose it; with no row before and
  // none after nothing changed.
  if (had_rows) document.mark_changed();
  for (int model = 0; model < modem_model_count; ++model) {
    if (!configs[model].enabled) continue;
    // The named string keeps the bytes alive while the span passed below refers to them.
    const std::string content = write_modem_content(model, configs[model]);
    document.put_modem_config(id, model, {reinterpret_cast<const std::uint8_t*>(content.data()), content.size()});
  }
}

}  // namespace editor
