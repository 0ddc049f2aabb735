/*
 * Turns a stored options text into a controller type, flag bits and extension lines, and turns
 * those back into text. Reading picks the type by searching for marker substrings, then hands the
 * text to the parser of that type. Writing is the mirror image: generated_item spells out type and
 * flags, and optional_settings_result adds what has to survive beside it. For Orbit the flags are
 * the index into orbit_items, and for Seatel they are the digit after the marker, so both
 * directions share one numbering.
 */
#include "editor/forms/optional_settings_form.h"

#include <cctype>
#include <stdexcept>
#include <vector>

namespace editor {

namespace {

constexpr std::string_view orbit_key = "lnbv=";
constexpr std::string_view seatel_item = "rfselect=c004";
// The position is the flags value, so the order must match the bits: index 5 is 1 + 4,
// co-polarization with the tone on at 13 volts, hence "lnbv=co1322".
constexpr std::array<std::string_view, 8> orbit_items{"lnbv=1300", "lnbv=co1300", "lnbv=1700", "lnbv=co1700",
                                                      "lnbv=1322", "lnbv=co1322", "lnbv=1722", "lnbv=co1722"};

bool holds(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Gives one piece more than there are separators, so "a;" yields "a" and "", and an empty text
// yields one empty piece. The pieces are views into the text, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char at) {
  std::vector<std::string_view> pieces;
  while (true) {
    const std::size_t end = text.find(at);
    pieces.push_back(text.substr(0, end));
    if (end == std::string_view::npos) return pieces;
    text.remove_prefix(end + 1);
  }
}

// The lines of a text; the empty piece after a last line feed is no line.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines = split(text, '\n');
  // back() is valid even for an empty text, because split returns at least one piece; such a text
  // ends up with no lines.
  if (lines.back().empty()) lines.pop_back();
  for (std::string_view& line : lines) {
    // Lets text with CR LF line ends read like plain LF text.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  }
  return lines;
}

unsigned orbit_flags(std::string_view options) {
  // The caller must have found the key already: with npos as the start, substr would throw.
  std::string_view item = options.substr(options.find(orbit_key));
  // Cuts the item out of its neighbours, so "lnbv=co1700;a=1" compares as "lnbv=co1700" and gives
  // 3.
  item = item.substr(0, item.find_first_of("; \t\r\n"));
  for (unsigned flags = 0; flags < orbit_items.size(); ++flags) {
    if (orbit_items[flags] == item) return flags;
  }
  // An item outside the table reads as flags 0, the same as "lnbv=1300".
  return 0;
}

unsigned seatel_flags(std::string_view options) {
  const std::size_t after = options.find(seatel_item) + seatel_item.size();
  // Just one digit counts: "rfselect=c0045" gives 5, while a missing digit or an 8 gives 0.
  if (after < options.size() && options[after] >= '0' && options[after] <= '7') {
    return static_cast<unsigned>(options[after] - '0');
  }
  return 0;
}

void set(unsigned& flags, unsigned bit, bool on) { flags = on ? flags | bit : flags & ~bit; }

// Lines are taken in order, so a later line for the same flag overrides an earlier one. A flag
// without a line stays off.
optional_settings read_vexa(std::string_view options) {
  optional_settings settings{acu_type::vexa, 0, {}};
  for (const std::string_view line : lines_of(options)) {
    if (holds(line, "rxPol")) {
      if (holds(line, "Co")) {
        set(settings.flags, lnb_co_polarization, true);
      } else if (holds(line, "Xpol")) {
        set(settings.flags, lnb_co_polarization, false);
      }
    } else if (holds(line, "lnbVolt")) {
      if (holds(line, "18")) {
        set(settings.flags, lnb_18_volts, true);
      } else if (holds(line, "13")) {
        set(settings.flags, lnb_18_volts, false);
      }
    } else if (holds(line, "lnbTone")) {
      if (holds(line, "On")) {
        set(settings.flags, lnb_tone_on, true);
      } else if (holds(line, "Off")) {
        set(settings.flags, lnb_tone_on, false);
      }
    } else {
      // Blank lines are kept too, and the added line feed lets the extensions follow the generated
      // lines directly.
      settings.extensions.append(line).push_back('\n');
    }
  }
  return settings;
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\v'; }
// The cast matters because isalpha is undefined for a negative char, which a non-ASCII byte can
// be.
bool name_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_'; }
bool name_part(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// Blanks, a name, blanks: what may stand before the "=".
bool valid_name(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && blank(text[at])) ++at;
  // Refuses an empty or all-blank name and one that starts with a digit, such as "1x".
  if (at == text.size() || !name_start(text[at])) return false;
  while (at < text.size() && name_part(text[at])) ++at;
  while (at < text.size() && blank(text[at])) ++at;
  // Whatever is left over makes the name invalid, for example the second word of "a b".
  return at == text.size();
}

}  // namespace

std::string_view acu_type_text(acu_type type) {
  switch (type) {
    case acu_type::vexa:
      return "VEXA";
    case acu_type::seatel:
      return "Seatel ";
    case acu_type::orbit:
      return "Orbit AL-7103";
    case acu_type::none:
      break;
  }
  return "None";
}

optional_settings read_optional_settings(std::string_view options) {
  // The order decides when several markers occur: a text with both "lnbv=" and "rfselect=c004" is
  // an Orbit. The search is case-sensitive, so "lnbVolt=" does not match here.
  if (holds(options, orbit_key)) return {acu_type::orbit, orbit_flags(options), {}};
  if (holds(options, seatel_item)) return {acu_type::seatel, seatel_flags(options), {}};
  // Matches inside "rxPol", so a text that has just the voltage or tone line reads as none.
  if (holds(options, "xPol")) return read_vexa(options);
  return {};
}

std::string generated_item(acu_type type, unsigned flags) {
  // Keeps the index within the eight Orbit items and the Seatel value to one digit; 9 becomes 1.
  flags &= 7;
  switch (type) {
    case acu_type::vexa:
      // The names and values are those read_vexa looks for. Flags 3 give "rxPol=Co", "lnbVolt=18"
      // and "lnbTone=Off".
      return std::string((flags & lnb_co_polarization) != 0 ? "rxPol=Co\n" : "rxPol=Xpol\n") +
             ((flags & lnb_18_volts) != 0 ? "lnbVolt=18\n" : "lnbVolt=13\n") +
             ((flags & lnb_tone_on) != 0 ? "lnbTone=On\n" : "lnbTone=Off\n");
    case acu_type::seatel:
      return std::string(seatel_item) + std::to_string(flags);
    case acu_type::orbit:
      return std::string(orbit_items[flags]);
    case acu_type::none:
      break;
  }
  return {};
}

void check_vexa_extensions(std::string_view extensions) {
  int number = 0;
  for (const std::string_view line : lines_of(extensions)) {
    ++number;
    // Only a truly empty line ends the check; one made of spaces goes on and fails for its missing
    // "=".
    if (line.empty()) return;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      throw std::runtime_error("line " + std::to_string(number) + ": missing '=' in VEXA extension");
    }
    // The text after the first "=" is not examined, so a value may be empty or contain "=" itself.
    if (!valid_name(line.substr(0, equals))) {
      throw std::runtime_error("line " + std::to_string(number) + ": invalid parameter name in VEXA extension");
    }
  }
}

std::string optional_settings_result(const optional_settings& settings, std::string_view existing) {
  switch (settings.type) {
    case acu_type::vexa:
      // Throws before any text is built, so the caller gets no result from bad extensions.
      check_vexa_extensions(settings.extensions);
      return generated_item(settings.type, settings.flags) + settings.extensions;
    case acu_type::seatel:
    case acu_type::orbit: {
      std::string result;
      for (const std::string_view piece : split(existing, ';')) {
        // Drops old items of both controllers, whatever their value, so changing the type leaves
        // no stale one. "a=1;lnbv=1300;" with Seatel and flags 5 becomes "a=1;rfselect=c0045".
        if (piece.empty() || holds(piece, orbit_key) || holds(piece, "rfselect=")) continue;
        result.append(piece).push_back(';');
      }
      return result + generated_item(settings.type, settings.flags);
    }
    case acu_type::none:
      break;
  }
  return {};
}

}  // namespace editor
