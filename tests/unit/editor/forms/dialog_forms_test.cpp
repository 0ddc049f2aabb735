// What the editing dialogs show, take and check, without a window: the
// modem configuration pages and content lines, the converter texts and
// centre rule, the optional settings text, the switching table's
// computations, the region lists, and the world map's coastline and view.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>

#include "editor/document/tarv_document.h"
#include "editor/forms/converter_form.h"
#include "editor/forms/modem_config_form.h"
#include "editor/forms/optional_settings_form.h"
#include "editor/forms/region_lists.h"
#include "editor/forms/switching_table.h"
#include "editor/forms/world_map.h"
#include "tests/support/failure_of.h"

namespace {

using tarv::testing::failure_of;
using namespace editor;
using testing::ElementsAre;
using testing::HasSubstr;

// Calls the functions behind the editing dialogs directly and compares the texts they show, the
// values they read back and the findings they report. Values are held in base units (Hz, bit/s,
// hundredths of a dBm, millionths of a degree) and the texts in larger ones, so many checks
// concern scaling, rounding and what a malformed text turns into. The modem part goes through a
// document as well. The three constants are the modem types used as index into the configurations
// and as row type in the document.
constexpr int model30 = 0;
constexpr int model50 = 1;
constexpr int model80 = 2;

// Puts the first number into the top byte. The casts come before the shifts because 239 << 24 does
// not fit a signed int. The numbers must be 0 to 255, or they spill into their neighbours.
std::uint32_t address(int a, int b, int c, int d) {
  return static_cast<std::uint32_t>(a) << 24 | static_cast<std::uint32_t>(b) << 16 |
         static_cast<std::uint32_t>(c) << 8 | static_cast<std::uint32_t>(d);
}

// Builds a complete channel for the first two models. The frequencies and rates go through the
// page readers, so they are held in Hz and bit/s: 14250 becomes 14250000000. Code rate and
// modulation are table positions, such as 4 for 3/4 and 1 for QPSK.
modem_channel_config channel_14250_2048() {
  modem_channel_config c;
  c.enabled = true;
  c.stdma_group_id = 12;
  c.stdma_multicast = address(239, 1, 2, 3);
  c.network_id = 7;
  c.management_multicast = address(239, 9, 9, 9);
  c.tx_frequency = read_mega("14250");
  c.rx_frequency = read_mega("11700.5");
  c.tx_data_rate = read_kilo("2048");
  c.rx_data_rate = read_kilo("4096");
  c.tx_code_rate = 4;
  c.tx_modulation = 1;
  c.rx_code_rate = 5;
  c.rx_modulation = 3;
  return c;
}

// ---- modem configuration ----

TEST(modem_form, mdx30_writes_mhz_kbps_and_table_texts_mdx50_hz_bits_and_values) {
  const modem_channel_config c = channel_14250_2048();
  // The first model gets MHz, kbit/s and the table's text, without needless zeros, so 11700500000
  // Hz is written as 11700.5.
  EXPECT_EQ(write_modem_content(model30, c),
            "STDMA_GROUP_ID#0 = 12\n"
            "STDMA_MCAST_IP#0 = 239.1.2.3\n"
            "SK_NETWORK_ID#0 = 7\n"
            "MCAST_SKM_MGMT_IP_ADDR#0 = 239.9.9.9\n"
            "SKHS_TX_FREQ#0 = 14250\n"
            "SKHS_TX_DATA_RATE#0 = 2048\n"
            "SKHS_TX_CODE_RATE#0 = 3/4\n"
            "SKHS_TX_MODULATION#0 = QPSK\n"
            "SKHS_RX_FREQ#0 = 11700.5\n"
            "SKHS_RX_DATA_RATE#0 = 4096\n"
            "SKHS_RX_CODE_RATE#0 = 7/8\n"
            "SKHS_RX_MODULATION#0 = 8PSK\n");
  // The second model gets the same channel as plain Hz, bit/s and table positions.
  const std::string mdx50 = write_modem_content(model50, c);
  EXPECT_THAT(mdx50, HasSubstr("SKHS_TX_FREQ#0 = 14250000000\n"));
  EXPECT_THAT(mdx50, HasSubstr("SKHS_TX_DATA_RATE#0 = 2048000\n"));
  EXPECT_THAT(mdx50, HasSubstr("SKHS_TX_CODE_RATE#0 = 4\nSKHS_TX_MODULATION#0 = 1\n"));
  EXPECT_THAT(mdx50, HasSubstr("SKHS_RX_FREQ#0 = 11700500000\n"));
  // Each model reads back what it wrote.
  for (const int model : {model30, model50}) {
    // Parsing has to undo the scaling of the model that wrote the text; reading it under the other
    // model would be off by the unit factor.
    EXPECT_EQ(parse_modem_content(model, write_modem_content(model, c)), c) << model;
  }
}

TEST(modem_form, mdx80_content_and_its_gold_code) {
  modem_channel_config c;
  c.enabled = true;
  c.stdma_multicast = address(239, 1, 1, 1);
  c.management_multicast = address(239, 2, 2, 2);
  c.tx_lo = read_mega("13050");
  c.rx_frequency0 = read_mega("1450.25");
  c.rx_frequency1 = read_mega("1460");
  c.rx_symbol_rate0 = read_kilo("30000");
  c.rx_symbol_rate1 = read_kilo("15000.5");
  c.gold_code = read_integer("5");
  c.modcod = 7;
  c.esno_margin = 3;
  const std::string content = write_modem_content(model80, c);
  // The third model has two receive carriers and writes plain Hz and symbols per second, so
  // 15000.5 becomes 15000500. The receive oscillator was left unset and is still written, as 0.
  EXPECT_THAT(content, HasSubstr("MCAST_SKM_MGMT_IP_ADDR#0 = 239.2.2.2\n"
                                 "SKHS_TX_LO#0 = 13050000000\n"
                                 "SKHS_RX_LO#0 = 0\n"
                                 "SKHS_RX_FREQ0#0 = 1450250000\n"
                                 "SKHS_RX_SYMBOL_RATE0#0 = 30000000\n"
                                 "SKHS_RX_FREQ1#0 = 1460000000\n"
                                 "SKHS_RX_SYMBOL_RATE1#0 = 15000500\n"
                                 "SKHS_RX_GOLD_CODE#0 = 5\n"
                                 "SKHS_RX_MODCOD#0 = 7\n"
                                 "SKHS_RX_ESNO_MARGIN#0 = 3\n"));
  const modem_channel_config back = parse_modem_content(model80, content);
  EXPECT_EQ(back, c);
  EXPECT_EQ(integer_text(back.gold_code), "5");
}

TEST(modem_form, stored_mdx30_texts_select_by_any_case_and_unknown_texts_fail) {
  // The lines vary in their white space: a carriage return, leading and trailing blanks, and no
  // blanks around the equals sign. 14250.0000004 MHz is 14250000000.4 Hz and is rounded to whole
  // Hz.
  const auto c = parse_modem_content(model30,
                                     "SKHS_TX_CODE_RATE#0 = 3/4\r\n  SKHS_TX_MODULATION#0=qpsk  \n"
                                     "SKHS_TX_FREQ#0 = 14250.0000004\nSKHS_RX_DATA_RATE#0 = 9.6\n");
  EXPECT_EQ(c.tx_code_rate, 4);
  EXPECT_EQ(c.tx_modulation, 1);
  EXPECT_EQ(c.tx_frequency, 14250000000);
  EXPECT_EQ(c.rx_data_rate, 9600);
  // No line says so: a channel parsed from stored content counts as enabled.
  EXPECT_TRUE(c.enabled);
  // The text must be in the model's table; an unknown one fails instead of falling back to a
  // default entry.
  EXPECT_EQ(failure_of([] { parse_modem_content(model30, "SKHS_RX_MODULATION#0 = 32APSK\n"); }), "invalid selection");
  // MDX50 takes its values as numbers.
  EXPECT_EQ(parse_modem_content(model50, "SKHS_RX_CODE_RATE#0 = 8\n").rx_code_rate, 8);
  // Types 0 to 2 are known. The type is checked even when there is no content to parse.
  EXPECT_EQ(failure_of([] { parse_modem_content(3, ""); }), "unexpected modem type");
}

TEST(modem_form, too_many_or_too_long_lines_fail_and_unknown_settings_are_kept) {
  std::string many;
  for (int i = 0; i < 1001; ++i) many += "X=1\n";
  EXPECT_EQ(failure_of([&] { parse_modem_content(model50, many); }), "unexpected error occured");
  // Dropping the first four characters removes one line, and the remaining 1000 are accepted. An
  // empty text from failure_of means that nothing was thrown.
  EXPECT_EQ(failure_of([&] { parse_modem_content(model50, many.substr(4)); }), "");
  // The line has 257 characters, two for the name and the equals sign and 255 for the value.
  EXPECT_EQ(failure_of([] { parse_modem_content(model50, "A=" + std::string(255, 'x') + "\n"); }),
            "unexpected error occured");

  // The dialog does not edit them, but the unit takes them: OK keeps them.
  auto c = parse_modem_content(model50, "RX_FREQ#0=1452000000\nSTDMA_GROUP_ID#0 = 4\nno setting here\n");
  EXPECT_THAT(c.other_lines, ElementsAre("RX_FREQ#0=1452000000"));
  // The kept lines follow the known settings, in their original spelling without blanks.
  EXPECT_THAT(write_modem_content(model50, c), testing::EndsWith("SKHS_RX_MODULATION#0 = 0\nRX_FREQ#0=1452000000\n"));
}

TEST(modem_form, page_texts_and_what_they_read_back_as) {
  EXPECT_EQ(mega_text(14250000000), "14250.000");
  EXPECT_EQ(kilo_text(2048000), "2048.000");
  EXPECT_EQ(read_mega("14250.000"), 14250000000);
  // 0.0000005 MHz is half a Hz, which rounds up to 1.
  EXPECT_EQ(read_mega("0.0000005"), 1) << "rounded";
  // 2048.0004 kbit/s is 2048000.4 bit/s, which rounds down.
  EXPECT_EQ(read_kilo("2048.0004"), 2048000);
  // Text that does not start with a number reads as 0 instead of failing.
  EXPECT_EQ(read_mega("abc"), 0);
  EXPECT_EQ(read_integer(" -42x"), -42);
  EXPECT_EQ(address_text(address(10, 0, 0, 255)), "10.0.0.255");
  EXPECT_EQ(read_address("10.1.2.3"), address(10, 1, 2, 3));
  // An empty part of an address counts as 0 and a part above 255 is limited to 255, so typing
  // cannot produce a failure here.
  EXPECT_EQ(read_address("10.1..300"), address(10, 1, 0, 255));
  EXPECT_EQ(read_address(""), 0u);
  EXPECT_EQ(modem_list_text(model50), "MDX-50A");
  EXPECT_EQ(modem_page_caption(model80), "MDX80 Channel Configuration");
  ASSERT_EQ(modcod_texts().size(), 28u);
  EXPECT_EQ(modcod_texts().front(), "DVB-S2 QPSK 1/4");
  EXPECT_EQ(modcod_texts()[17], "DVB-S2 16-APSK 2/3");
  EXPECT_EQ(modcod_texts().back(), "DVB-S2 32-APSK 9/10");
  EXPECT_EQ(esno_margin_texts()[9], "4.5");
  EXPECT_EQ(code_rate_texts(model30)[6], "0.95");
  EXPECT_EQ(code_rate_texts(model50)[8], "17/18");
  EXPECT_EQ(modulation_texts(model50)[4], "16QAM");
}

TEST(modem_form, findings_per_enabled_model_under_one_heading_each) {
  modem_configs configs;
  configs[model30] = channel_14250_2048();
  // Two faults are planted in the first model: equal frequencies and equal multicast addresses.
  // The second model stays as built, so it must get no heading.
  configs[model30].rx_frequency = configs[model30].tx_frequency;
  configs[model30].management_multicast = configs[model30].stdma_multicast;
  configs[model50] = channel_14250_2048();  // fine
  configs[model80].enabled = true;          // both addresses 0.0.0.0; its frequencies are not compared
  EXPECT_THAT(validate_modem_configs(configs),
              ElementsAre("In the configuration page for the MDX30",
                          "    The SKM and STDMA multicast addresses cannot be the same!",
                          "    The transmit and receive frequencies cannot be the same!",
                          "In the configuration page for the MDX80",
                          "    The SKM and STDMA multicast addresses cannot be the same!"));
  EXPECT_EQ(findings_text({"a", "b"}), "a\nb");
  configs[model30].enabled = false;
  configs[model80].enabled = false;
  EXPECT_TRUE(validate_modem_configs(configs).empty()) << "disabled models are not checked";
}

TEST(modem_form, ok_replaces_the_rows_with_one_per_enabled_model) {
  tarv_document document;
  document.create_new();
  const std::int64_t id = document.add_service_area();
  const std::string old = "STDMA_GROUP_ID#0 = 1\n";
  // The document takes the content as bytes, so the characters are viewed as such without copying
  // them first.
  document.put_modem_config(id, model30, {reinterpret_cast<const std::uint8_t*>(old.data()), old.size()});
  // Type 7 belongs to none of the three pages. Its row must disappear too when the configurations
  // are stored.
  document.put_modem_config(id, 7, {reinterpret_cast<const std::uint8_t*>(old.data()), old.size()});
  // Gives the document a path, which the later calls of save without an argument rely on.
  document.save(std::string(::testing::TempDir()) + "/modem-form.tarv-config");

  modem_configs configs = load_modem_configs(document, id);
  EXPECT_TRUE(configs[model30].enabled);
  EXPECT_EQ(configs[model30].stdma_group_id, 1);
  EXPECT_FALSE(configs[model50].enabled);
  configs[model30].enabled = false;
  configs[model80].enabled = true;
  configs[model80].gold_code = 5;
  store_modem_configs(document, id, configs);
  std::vector<int> types;
  document.for_each_modem_config(id, [&](int type, std::span<const std::uint8_t>) { types.push_back(type); });
  // The row of the disabled model and the one of type 7 are gone; the enabled model has the single
  // row left.
  EXPECT_THAT(types, ElementsAre(model80));
  EXPECT_EQ(load_modem_configs(document, id)[model80].gold_code, 5);

  // Disabling every model leaves no row, and the document has changed.
  document.save();
  store_modem_configs(document, id, modem_configs{});
  EXPECT_TRUE(document.dirty());
  EXPECT_EQ(failure_of([&] { document.get_modem_config(id, model80); }),
            "modem config not found for specified service area");
  // With no row before and none after, OK changes nothing.
  document.save();
  // There is nothing to remove and nothing to add, so the document must stay unchanged; otherwise
  // a plain OK would ask the user to save.
  store_modem_configs(document, id, modem_configs{});
  EXPECT_FALSE(document.dirty());
}

// ---- converter ----

TEST(converter_form, frequency_texts_by_number_of_digits) {
  // The unit follows from the number of digits, with three decimals from 1000 Hz upwards.
  // 1234567890123 is shown as 1.235 THz. A value of sixteen digits is beyond the last unit and is
  // shown in plain Hz.
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0Hz"},
      {-5, "-5Hz"},
      {999, "999Hz"},
      {1000, "1.000KHz"},
      {999999, "999.999KHz"},
      {1000000, "1.000MHz"},
      {70000000, "70.000MHz"},
      {11850000000, "11.850GHz"},
      {14250000000, "14.250GHz"},
      {1234567890123, "1.235THz"},
      {999999999999999, "1000.000THz"},  // single precision
      {1000000000000000, "1000000000000000Hz"},
  };
  for (const auto& [hz, text] : cases) EXPECT_EQ(converter_frequency_text(hz), text) << hz;
}

TEST(converter_form, typed_frequencies_with_their_units) {
  // The unit may be in either case and may follow the number directly. A bare number is in Hz, and
  // a text without a number gives 0.
  const std::pair<const char*, std::int64_t> cases[] = {
      {"1.5 GHz", 1500000000},  {"1.5ghz", 1500000000}, {"70MHz", 70000000}, {"12 kHz", 12000},
      {"2 THz", 2000000000000}, {"999", 999},           {"abc", 0},          {"11.850GHz", 11850000000},
      {"-3 MHz", -3000000},
  };
  for (const auto& [text, hz] : cases) EXPECT_EQ(read_converter_frequency(text), hz) << text;
}

TEST(converter_form, types_and_the_centre_rule) {
  EXPECT_EQ(converter_type_of(1200000000), converter_type::l_band);
  EXPECT_EQ(converter_type_of(70000000), converter_type::if_70mhz);
  EXPECT_EQ(converter_type_of(140000000), converter_type::if_140mhz);
  // The type follows from an exact match of the IF reference, so one Hz off is already custom.
  EXPECT_EQ(converter_type_of(1200000001), converter_type::custom);
  EXPECT_EQ(converter_type_text(converter_type::if_70mhz), "70Mhz");
  EXPECT_EQ(converter_type_text(converter_type::if_140mhz), "140MHz");
  EXPECT_EQ(centre_label(converter_type::l_band), "Local Oscillator");
  EXPECT_EQ(centre_label(converter_type::if_140mhz), "Transponder Center");

  // The centre is the RF reference minus the IF reference: 13050 - 1200 = 11850 MHz.
  // rf_reference_for goes the other way and must return the 13050 that it came from.
  converter_side up{.flags = 0, .bandwidth = 500000000, .if_reference = 1200000000, .rf_reference = 13050000000};
  EXPECT_EQ(converter_frequency_text(centre_of(up)), "11.850GHz");
  EXPECT_EQ(rf_reference_for(up, 11850000000), 13050000000);
  // With the inversion flag the IF reference is added instead: 13050 + 1200 = 14250 MHz.
  up.flags = inversion_flag;
  EXPECT_EQ(converter_frequency_text(centre_of(up)), "14.250GHz");
  EXPECT_EQ(rf_reference_for(up, 14250000000), 13050000000);
  // At 70 MHz the rule no longer applies: the centre and the RF reference are the same number in
  // both directions, although the inversion flag is still set.
  up.if_reference = 70000000;
  EXPECT_EQ(centre_of(up), 13050000000) << "the centre is the RF reference";
  EXPECT_EQ(rf_reference_for(up, 12000000000), 12000000000);
}

TEST(converter_form, tdm_reference_power) {
  // The power is kept in hundredths of a dBm, so -2000 is -20.00 and a typed -12.5 is -1250. The
  // unit may be left out.
  EXPECT_EQ(tdm_power_text(-2000), "-20.00dBm");
  EXPECT_EQ(tdm_power_text(1234), "12.34dBm");
  EXPECT_EQ(read_tdm_power("-20.00dBm"), -2000);
  EXPECT_EQ(read_tdm_power("-12.5"), -1250);
  EXPECT_EQ(read_tdm_power("nothing"), 0);
}

// ---- optional settings ----

TEST(optional_settings_form, orbit_items_round_trip_by_flags) {
  // The position in the list is the flag value: 1 adds co, 2 turns 13 into 17, and 4 turns the
  // final 00 into 22. Flags 7 therefore give co1722.
  const char* items[] = {"lnbv=1300", "lnbv=co1300", "lnbv=1700", "lnbv=co1700",
                         "lnbv=1322", "lnbv=co1322", "lnbv=1722", "lnbv=co1722"};
  for (unsigned flags = 0; flags < 8; ++flags) {
    EXPECT_EQ(generated_item(acu_type::orbit, flags), items[flags]);
    EXPECT_EQ(read_optional_settings(items[flags]), (optional_settings{acu_type::orbit, flags, {}})) << items[flags];
  }
  // 18 V, tone on and co-polarization.
  const optional_settings orbit{acu_type::orbit, lnb_18_volts | lnb_tone_on | lnb_co_polarization, {}};
  EXPECT_EQ(optional_settings_result(orbit, ""), "lnbv=co1722");
  EXPECT_EQ(read_optional_settings("lnbv=co1722"), orbit);
  // The other items of the text stay; an unknown lnbv item leaves the flags 0.
  EXPECT_EQ(optional_settings_result(orbit, "speed=3;lnbv=1300;;mode=x"), "speed=3;mode=x;lnbv=co1722");
  // The name of the item alone decides the type, even if its value is not one of the eight.
  EXPECT_EQ(read_optional_settings("a=1;lnbv=2400;b"), (optional_settings{acu_type::orbit, 0, {}}));
}

TEST(optional_settings_form, seatel_and_none) {
  // The last digit is the flag value, 5 here. A final 9 is outside 0 to 7 and gives 0.
  EXPECT_EQ(read_optional_settings("x=1;rfselect=c0045"), (optional_settings{acu_type::seatel, 5, {}}));
  EXPECT_EQ(read_optional_settings("rfselect=c0049").flags, 0u);
  EXPECT_EQ(optional_settings_result({acu_type::seatel, 3, {}}, "x=1;rfselect=c0045"), "x=1;rfselect=c0043");
  EXPECT_EQ(read_optional_settings("whatever"), optional_settings{});
  // With type none the result is empty: the flags, the extensions and the items of the old text
  // are all dropped.
  EXPECT_EQ(optional_settings_result({acu_type::none, 7, "a=1"}, "lnbv=1300"), "");
}

TEST(optional_settings_form, vexa_lines_flags_and_extensions) {
  // The first three lines turn into the flags, 1 + 2 + 4 = 7. The rest is kept as extensions with
  // its blanks, so that the result can repeat the text exactly.
  const std::string text = "rxPol=Co\nlnbVolt=18\nlnbTone=On\nhandoffDelay=5\n  other_name = x\n";
  const optional_settings vexa = read_optional_settings(text);
  EXPECT_EQ(vexa.type, acu_type::vexa);
  EXPECT_EQ(vexa.flags, 7u);
  EXPECT_EQ(vexa.extensions, "handoffDelay=5\n  other_name = x\n");
  EXPECT_EQ(optional_settings_result(vexa, text), text);
  EXPECT_EQ(read_optional_settings("rxPol=Xpol\nlnbVolt=13\nlnbTone=Off\n").flags, 0u);
  EXPECT_EQ(generated_item(acu_type::vexa, lnb_18_volts), "rxPol=Xpol\nlnbVolt=18\nlnbTone=Off\n");
}

TEST(optional_settings_form, vexa_extension_check) {
  // A name starts with a letter or an underscore and goes on with letters, digits or underscores.
  // Blanks may surround it but not split it, as in b c. Lines count from 1, and an empty line ends
  // the check.
  const std::pair<const char*, const char*> cases[] = {
      {" \t\vmy_Name_2 \t= any value at all", ""},
      {"_x=1\nlast=2", ""},
      {"1abc=2", "line 1: invalid parameter name in VEXA extension"},
      {"a=1\nno equals sign", "line 2: missing '=' in VEXA extension"},
      {"a=1\nb c=2", "line 2: invalid parameter name in VEXA extension"},
      {"=3", "line 1: invalid parameter name in VEXA extension"},
      {"a-b=3", "line 1: invalid parameter name in VEXA extension"},
      {"a=1\n\nnot checked after the empty line", ""},
      {"", ""},
  };
  for (const auto& [extensions, outcome] : cases) {
    EXPECT_EQ(failure_of([&] { check_vexa_extensions(extensions); }), outcome) << extensions;
  }
  // Building the result runs the same check, so a bad extension cannot get into the stored text.
  EXPECT_EQ(failure_of([] {
              optional_settings_result({acu_type::vexa, 0, "9lives=1"}, "");
            }),
            "line 1: invalid parameter name in VEXA extension");
}

// ---- switching table ----

switching_entry entry(std::uint32_t bit_rate, std::uint8_t modulation, std::uint8_t fec_rate,
                      std::uint8_t fec_type = 6) {
  // The four codes have fixed places: the marker, the modulation, the code rate and the code type.
  // Unless a test says otherwise the type is 6, which is shown as Turbo.
  return {bit_rate, {switching_code, modulation, fec_rate, fec_type}};
}

constexpr std::uint8_t qpsk = 1;
constexpr std::uint8_t psk8 = 3;
constexpr std::uint8_t rate_3_4 = 4;
constexpr std::uint8_t rate_7_8 = 5;

TEST(switching_table, bandwidth_and_its_inverse) {
  // Bandwidth is the bit rate divided by bits per symbol times code rate: 2048000 / (2 * 3/4) =
  // 1365333.3, cut to a whole number. With 8PSK and 7/8 the divisor is 2.625.
  EXPECT_EQ(calc_bandwidth_from_bitrate(2048000, entry(0, qpsk, rate_3_4).codes), 1365333u);
  EXPECT_EQ(calc_bandwidth_from_bitrate(2048000, entry(0, psk8, rate_7_8).codes), 780190u);
  EXPECT_EQ(calc_bandwidth_from_bitrate(1900000, entry(0, 0, 6).codes), 2000000u) << "BPSK 19/20";
  // The inverse multiplies: 1820444 * 1.5 = 2730666.
  EXPECT_EQ(calc_bitrate_from_bandwidth(1820444, entry(0, qpsk, rate_3_4).codes), 2730666u);
  // The result needs more than 32 bits although the bit rate fits, so the computation and its
  // result must be wider.
  EXPECT_EQ(calc_bandwidth_from_bitrate(4000000000u, entry(0, 0, 0).codes), 12800000000u) << "no overflow";

  // The codes must be exactly four bytes; three are too few, and the empty list below fails with
  // the same text in the other direction.
  const std::uint8_t three[] = {0xCA, 1, 4};
  EXPECT_EQ(failure_of([&] { calc_bandwidth_from_bitrate(1, three); }),
            "calc_bandwidth_from_bitrate () passed invalid parameters");
  EXPECT_EQ(failure_of([&] { calc_bitrate_from_bandwidth(1, {}); }),
            "calc_bandwidth_from_bitrate () passed invalid parameters");
  // An unknown modulation and an unknown code rate lead to the same failure.
  EXPECT_EQ(failure_of([] { calc_bandwidth_from_bitrate(1, entry(0, 6, 4).codes); }), "unknown coding rate");
  EXPECT_EQ(failure_of([] { calc_bitrate_from_bandwidth(1, entry(0, 1, 8).codes); }), "unknown coding rate");
}

TEST(switching_table, rows_show_rate_threshold_bandwidth_and_parameters) {
  std::vector<switching_entry> table{default_switching_entry(), entry(4096000, psk8, rate_3_4),
                                     entry(2048000, qpsk, rate_3_4), entry(8192000, psk8, 9, 2)};
  // Sorting has to come first, since a row's threshold depends on the row above it. The default
  // entry has bit rate 0 and becomes row 0.
  sort_switching_table(table);
  EXPECT_EQ(table[1].bit_rate, 2048000u);
  // The threshold is the bit rate that this row's bandwidth carries with the codes of the row
  // above. Here 2048000 / 1.5 is cut to 1365333, and 1365333 * 1.5 = 2047999.5 is cut to 2047999.
  EXPECT_THAT(switching_row_texts(table, 1),
              ElementsAre("2048.000Kbps", "2047.999Kbps", "1365.333KHz", "QPSK, 3/4, Turbo"))
      << "both computations truncate";
  // 4096000 / 2.25 gives 1820444, and with the QPSK 3/4 of the row above that is 2730666 bit/s.
  EXPECT_THAT(switching_row_texts(table, 2),
              ElementsAre("4096.000Kbps", "2730.666Kbps", "1820.444KHz", "8PSK, 3/4, Turbo"));
  // Code rate 9 is not in the table, so the row shows invalid in place of numbers and does not
  // throw.
  EXPECT_THAT(switching_row_texts(table, 3),
              ElementsAre("8192.000Kbps", "invalid", "invalid", "8PSK, N/A, Viterbi+RS"));
  EXPECT_EQ(switching_parameter_text(default_switching_entry().codes), "QPSK, 3/4, Turbo");
  EXPECT_EQ(switching_parameter_text(entry(0, 9, 1, 7).codes), "N/A, 21/44, N/A");
  const std::uint8_t five[] = {0xCA, 1, 4, 6, 0};
  EXPECT_EQ(failure_of([&] { switching_parameter_text(five); }), "invalid extra data");
}

TEST(switching_table, sorting_keeps_the_order_of_equal_bit_rates_and_kbps_texts) {
  // The modulation serves as a tag here: entries with equal bit rates must keep the order of their
  // tags, 1 before 4 at rate 0 and 1 before 3 at rate 500.
  std::vector<switching_entry> table{entry(0, 1, 4), entry(500, 1, 1), entry(100, 2, 2), entry(500, 3, 3),
                                     entry(0, 4, 4)};
  sort_switching_table(table);
  std::vector<std::uint8_t> modulations;
  for (const auto& e : table) modulations.push_back(e.codes[parameter_modulation]);
  EXPECT_THAT(modulations, ElementsAre(1, 4, 2, 1, 3));
  EXPECT_EQ(kbps_text(2048000), "2048.000Kbps");
  EXPECT_EQ(read_kbps("2048.000Kbps"), 2048000u);
  // 0.0004 kbit/s is 0.4 bit/s and rounds to 0, while 0.0005 rounds up to 1. A negative rate
  // becomes 0 because the value is unsigned.
  EXPECT_EQ(read_kbps("0.0004"), 0u);
  EXPECT_EQ(read_kbps("0.0005"), 1u);
  EXPECT_EQ(read_kbps("-5"), 0u);
}

// ---- region lists ----

TEST(region_lists, new_bounds_and_areas_take_the_next_identifier) {
  std::vector<bound_record> bounds;
  // The return value is the position of the new row, not its identifier; the two differ from the
  // first insertion on.
  EXPECT_EQ(insert_service_bound(bounds), 0u);
  EXPECT_EQ(bounds[0].id, 1u);
  EXPECT_EQ(bounds[0].name, "service-bound 1");
  EXPECT_TRUE(bounds[0].vertices.empty());
  // A new bound starts with one switching entry at bit rate 0, QPSK 3/4 with Turbo.
  EXPECT_THAT(bounds[0].switching, ElementsAre(entry(0, qpsk, rate_3_4, 6)));
  bounds.clear();
  insert_service_bound(bounds);
  EXPECT_EQ(bounds[0].id, 1u) << "removed and inserted again";
  // The next identifier continues from the existing 7 and not from the number of rows, which would
  // give 2.
  bounds[0].id = 7;
  insert_service_bound(bounds);
  EXPECT_EQ(bounds[1].name, "service-bound 8");
  EXPECT_THAT(bound_row_texts(bounds[1]), ElementsAre("service-bound 8", "0"));

  std::vector<coordinated_area_record> areas(1);
  areas[0].id = 4;
  areas[0].tx_enabled = 0;
  EXPECT_EQ(insert_coordinated_area(areas), 1u);
  EXPECT_EQ(areas[1].id, 5u);
  EXPECT_EQ(areas[1].tx_enabled, 1);
  EXPECT_EQ(areas[1].shoreline_km, 0.0);
  EXPECT_THAT(area_row_texts(areas[0]), ElementsAre("4", "0", "0"));
  EXPECT_EQ(kml_name(areas[0]), "coordinated-area 4");
}

TEST(region_lists, moves_and_area_cell_edits) {
  std::vector<int> rows{1, 2, 3};
  // A move past either end changes nothing and returns the old position; other moves return the
  // new one, so that the selection can follow the row.
  EXPECT_EQ(move_row(rows, 0, true), 0u);
  EXPECT_EQ(move_row(rows, 2, false), 2u);
  EXPECT_EQ(move_row(rows, 1, true), 0u);
  EXPECT_THAT(rows, ElementsAre(2, 1, 3));
  EXPECT_EQ(move_row(rows, 1, false), 2u);
  EXPECT_THAT(rows, ElementsAre(2, 3, 1));

  coordinated_area_record area;
  edit_area_cell(area, area_id_column, " 12 ");
  edit_area_cell(area, area_enabled_column, "0");
  edit_area_cell(area, area_shoreline_column, "12.5");
  EXPECT_EQ(area.id, 12u);
  EXPECT_EQ(area.tx_enabled, 0);
  EXPECT_EQ(area.shoreline_km, 12.5);
  EXPECT_THAT(area_row_texts(area), ElementsAre("12", "0", "12.5"));
  // The whole cell must be a valid value, so a unit behind the number fails as well. Identifiers
  // take no sign or fraction, and the enabled column rejects 2.
  for (const auto& [column, text] : std::vector<std::pair<int, const char*>>{{area_shoreline_column, "abc"},
                                                                             {area_shoreline_column, ""},
                                                                             {area_id_column, "1.5"},
                                                                             {area_id_column, "-1"},
                                                                             {area_enabled_column, "2"},
                                                                             {area_shoreline_column, "5 km"}}) {
    EXPECT_EQ(failure_of([&] { edit_area_cell(area, column, text); }), "unexpected input") << text;
  }
  EXPECT_EQ(area.shoreline_km, 12.5) << "a failed edit changes nothing";
}

TEST(region_lists, points_in_degrees_and_their_cells) {
  // Vertices are whole millionths of a degree, longitude first, so 179500000 is 179.5. The second
  // one lies beyond 180 degrees west and must not be wrapped or rounded on the way there and back.
  const kvnd::geo::vertex_list vertices{{179500000, -17000000}, {-181000001, 45}};
  const auto points = polygon_points(vertices);
  EXPECT_EQ(points[0], (polygon_point{179.5, -17.0}));
  EXPECT_EQ(polygon_vertices(points), vertices) << "exact both ways";
  EXPECT_EQ(coordinate_text(-1.5), "-1.500000");
  EXPECT_EQ(read_coordinate(" 12.25 "), 12.25);
  EXPECT_EQ(failure_of([] { read_coordinate("east"); }), "unexpected input");
  // 3000 degrees would be 3000000000 millionths, more than the 2147483647 a signed 32-bit number
  // can hold.
  EXPECT_EQ(failure_of([] { read_coordinate("3000"); }), "unexpected input") << "beyond 32-bit millionths";
}

// ---- world map ----

std::vector<std::uint8_t> shipped_coastline() {
  // The macro is a string literal that is joined to the path. Binary mode keeps the compressed
  // bytes as they are. A file that cannot be opened gives an empty vector here and not an
  // exception.
  std::ifstream file(TARV_SOURCE_DIR "/data/coastline-low.txt.xz", std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(world_map, reads_the_shipped_coastline) {
  const coastline shore = read_coastline_xz(shipped_coastline());
  // These counts are properties of the shipped data and have to be updated together with it.
  EXPECT_EQ(shore.segment_count(), 12087u);
  EXPECT_EQ(shore.points.size(), 93261u);
  EXPECT_EQ(shore.segment(0).front(), (polygon_point{20.0, 80.40238}));
  std::size_t at_180 = 0;
  // Adds 1 for a point exactly on the antimeridian. The exact comparison is intended, as cut
  // pieces are expected to end precisely there.
  for (const auto& p : shore.points) at_180 += p.longitude == 180.0;
  EXPECT_EQ(at_180, 13u);

  EXPECT_EQ(failure_of([] { read_coastline_xz(std::vector<std::uint8_t>{1, 2, 3}); }), "corrupt coastline data");
  EXPECT_EQ(failure_of([] { read_coastline_text("> a\n1.0 x\n"); }), "corrupt coastline data");
  // The blank after the mark is optional, and a segment may consist of a single point.
  EXPECT_EQ(read_coastline_text("> one\n1 2\n3 4\n>two\n5 6\n").segment(1).size(), 1u);
}

TEST(world_map, cut_pieces_join_into_rings_of_land) {
  // A square cut in two at 10°E; an island across the antimeridian cut at
  // 180°; a band round the world (Antarctica's kind) in two pieces; a piece
  // that joins nothing; a closed ring as it is.
  const coastline shore = read_coastline_text(
      "> west half\n10 0\n0 0\n0 10\n10 10\n"
      "> east half\n10 10\n20 10\n20 0\n10 0\n"
      "> island, east side\n-180 -17\n-179 -17\n-179 -16\n-180 -16\n"
      "> island, west side\n180 -16\n179 -16\n179 -17\n180 -17\n"
      "> round the world, west\n0 -70\n-180 -72\n"
      "> round the world, east\n180 -72\n0 -70\n"
      "> loose end\n50 50\n51 51\n"
      "> lake\n30 30\n31 30\n31 31\n30 30\n");
  // Eight pieces give four rings. The ring that was already closed comes first although it is last
  // in the input, and the loose end is left out.
  const std::vector<ring> rings = land_rings(shore);
  ASSERT_EQ(rings.size(), 4u);
  EXPECT_THAT(rings[0],
              ElementsAre(polygon_point{30, 30}, polygon_point{31, 30}, polygon_point{31, 31}, polygon_point{30, 30}));
  // The point 10,10 at the cut occurs in both halves but once in the ring, and 10,0 is repeated at
  // the end to close it.
  EXPECT_THAT(rings[1],
              ElementsAre(polygon_point{10, 0}, polygon_point{0, 0}, polygon_point{0, 10}, polygon_point{10, 10},
                          polygon_point{20, 10}, polygon_point{20, 0}, polygon_point{10, 0}));
  // The west side goes on where the east side leaves off, past 180°E.
  EXPECT_THAT(rings[2], ElementsAre(polygon_point{-180, -17}, polygon_point{-179, -17}, polygon_point{-179, -16},
                                    polygon_point{-180, -16}, polygon_point{-181, -16}, polygon_point{-181, -17},
                                    polygon_point{-180, -17}));
  // Round the world and closed along the south pole.
  EXPECT_THAT(rings[3], ElementsAre(polygon_point{0, -70}, polygon_point{-180, -72}, polygon_point{-360, -70},
                                    polygon_point{-360, -90}, polygon_point{0, -90}, polygon_point{0, -70}));

  // The shipped data: every piece joins (10,191 rings as they are, 438
  // joined, and Antarctica).
  const std::vector<ring> land = land_rings(read_coastline_xz(shipped_coastline()));
  EXPECT_EQ(land.size(), 10191u + 438u + 1u);
  std::size_t points = 0;
  for (const ring& r : land) {
    // Stops the test before front and back are used on a ring that is too short.
    ASSERT_GE(r.size(), 3u);
    EXPECT_EQ(r.front(), r.back());
    points += r.size();
  }
  // 12087 - 10191 = 1896 pieces took part in joins, and a piece gives up at most one shared point.
  // Losing more points than that would mean that a piece was dropped.
  EXPECT_GT(points, 93261u - 1896u) << "no piece was left out";
}

TEST(world_map, view_converts_zooms_about_a_point_and_pans) {
  // The values are the centre longitude and latitude, the pixels per degree, and the width and
  // height. 720 pixels at 2 per degree show exactly 360 degrees. Screen y grows downwards, so
  // latitude 90 is at y 0.
  map_view view{0, 0, 2, 720, 360};
  EXPECT_DOUBLE_EQ(view.to_screen({0, 0}).x, 360);
  EXPECT_DOUBLE_EQ(view.to_screen({-180, 90}).x, 0);
  EXPECT_DOUBLE_EQ(view.to_screen({-180, 90}).y, 0);
  EXPECT_DOUBLE_EQ(view.to_geo({720, 360}).longitude, 180);
  EXPECT_DOUBLE_EQ(view.to_geo({720, 360}).latitude, -90);

  // The place under the pixel must stay there. Before zooming it is at longitude (100 - 360) / 2 =
  // -130 and latitude (180 - 50) / 2 = 65.
  zoom_about(view, {100, 50}, 4);
  EXPECT_DOUBLE_EQ(view.pixels_per_degree, 8);
  EXPECT_NEAR(view.to_geo({100, 50}).longitude, -130, 1e-9);
  EXPECT_NEAR(view.to_geo({100, 50}).latitude, 65, 1e-9);
  // The lower limit depends on the window: 720 pixels / 360 degrees = 2.
  zoom_about(view, {0, 0}, 1e-6);
  EXPECT_DOUBLE_EQ(view.pixels_per_degree, 2) << "never smaller than the world";
  zoom_about(view, {0, 0}, 1e9);
  EXPECT_DOUBLE_EQ(view.pixels_per_degree, most_pixels_per_degree);

  map_view panned{170, 0, 2, 720, 360};
  // 40 pixels at 2 per degree are 20 degrees, and 170 + 20 = 190 is brought back into range as
  // -170.
  pan_view(panned, -40, 0);  // the map follows the pointer to the left: the view moves east
  EXPECT_NEAR(panned.centre_longitude, -170, 1e-9) << "past the antimeridian, one world back";
  // 1000 pixels would be 500 degrees north; the centre stops at the pole, since latitude does not
  // wrap as longitude does.
  pan_view(panned, 0, 1000);
  EXPECT_DOUBLE_EQ(panned.centre_latitude, 90);
}

TEST(world_map, fits_a_box_and_copies_what_crosses_the_antimeridian) {
  // The box is 20 degrees wide and gets a quarter more as margin, hence 25. Its height would allow
  // 300 / 12.5 = 24 pixels per degree, so the width with its 16 decides.
  const map_view fitted = fit_view({170, -20, 190, -10}, 400, 300);
  EXPECT_DOUBLE_EQ(fitted.centre_longitude, 180);
  EXPECT_DOUBLE_EQ(fitted.centre_latitude, -15);
  EXPECT_DOUBLE_EQ(fitted.pixels_per_degree, 400 / 25.0);
  // West lies beyond east and south beyond north, which marks an empty box.
  EXPECT_DOUBLE_EQ(fit_view({1, 1, 0, 0}, 720, 360).pixels_per_degree, 2) << "nothing to show: the world";

  const map_view world{0, 0, 2, 720, 360};
  // The offsets are the shifts at which a shape is visible. At 0 the part from 170 to 180 shows at
  // the right edge, and at -360 the rest shows at the left edge, from -180 to -170.
  EXPECT_THAT(world_offsets(world, 170, 190), ElementsAre(-360, 0));
  EXPECT_THAT(world_offsets(world, -10, 10), ElementsAre(0));
  const map_view east{180, 0, 10, 200, 100};  // 170..190 on screen
  // Unshifted, the shape lies far west of the window; one world further east it covers 175 to 185
  // and is visible.
  EXPECT_THAT(world_offsets(east, -185, -175), ElementsAre(360));
  EXPECT_THAT(world_offsets(east, 10, 20), ElementsAre());

  EXPECT_EQ(bounding_box(std::vector<polygon_point>{{1, 2}, {-3, 4}, {5, -6}}).west, -3);
  EXPECT_TRUE(bounding_box({}).empty());
  // An empty box adds nothing to a union, so the result is the other box.
  EXPECT_EQ(united({}, {1, 2, 3, 4}).east, 3);
  // 45 degrees at 2 pixels per degree are 90 pixels, and 10 degrees at 10 are 100. At high zoom
  // the step falls below one degree: 5 minutes at 2000 are about 167 pixels.
  EXPECT_EQ(graticule_step(2), 45) << "one line about every 100 pixels";
  EXPECT_EQ(graticule_step(10), 10);
  EXPECT_EQ(graticule_step(2000), 5.0 / 60);
}

}  // namespace
