/*
 * Merges a service area's settings into the configuration text of a modem in one pass over its
 * lines. A setting or extra that matches a line is used up by it, so what is left after the pass
 * is what the text lacked, and is appended. One counter numbers the extras of both stages, so
 * those found in the text come first.
 */
#include "daemon/handoff/modem_config_merge.h"

#include <algorithm>
#include <optional>

namespace kvnd {

namespace {

constexpr std::string_view extra_prefix = registration_extra_prefix;
constexpr int max_extras = 10;

std::string trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

std::optional<modem_setting> setting_of(std::string_view line) {
  if (line.empty() || line[0] == '#') return std::nullopt;
  const auto equals = line.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  return modem_setting{trim(line.substr(0, equals)), trim(line.substr(equals + 1))};
}

// Writes extra lines with consecutive numbers after "SK_REG_EXTRA#".
class extra_numbering {
 public:
  explicit extra_numbering(merged_config& out) : out_(out) {}

  void write(const std::string& value, const std::string& original) {
    // next_ stays at ten from here on, so each later extra lands in dropped as well.
    if (next_ == max_extras) {
      out_.dropped.push_back(original);
      return;
    }
    out_.text += std::string(extra_prefix) + std::to_string(next_++) + "=" + value + "\n";
  }

 private:
  merged_config& out_;
  int next_ = 0;
};

}  // namespace

merged_config merge_modem_config(std::string_view fetched, std::vector<modem_setting> settings,
                                 std::vector<registration_extra> extras) {
  merged_config out;
  extra_numbering numbering(out);
  while (!fetched.empty()) {
    const auto end = fetched.find('\n');
    // With no line end left, end is npos and substr takes the rest; that last line gains a line
    // end on output.
    const std::string_view line = fetched.substr(0, end);
    fetched.remove_prefix(end == std::string_view::npos ? fetched.size() : end + 1);

    const auto setting = setting_of(line);
    if (!setting || setting->key.find('#') == std::string::npos) {
      out.text.append(line);
      out.text += '\n';
      continue;
    }
    const bool is_extra = setting->key.starts_with(extra_prefix);
    std::optional<std::string> replacement;
    const auto plain =
        std::find_if(settings.begin(), settings.end(), [&](const modem_setting& s) { return s.key == setting->key; });
    // Taking the setting off the list keeps it from being appended below, and from changing a
    // second line with the same key.
    if (plain != settings.end()) {
      replacement = plain->value;
      settings.erase(plain);
    } else if (is_extra) {
      // The first name that fits wins: with C1 listed before C10, a value of C10AB goes to C1.
      const auto extra = std::find_if(extras.begin(), extras.end(),
                                      [&](const registration_extra& e) { return setting->value.starts_with(e.name); });
      if (extra != extras.end()) {
        replacement = extra->value;
        extras.erase(extra);
      }
    }
    // Skipped before numbering, so the extras that follow move up and leave no gap.
    if (replacement && replacement->empty()) continue;  // an emptied setting leaves the modem
    const std::string& value = replacement ? *replacement : setting->value;
    if (is_extra) {
      // Extras that nothing replaces are rewritten too: numbers 3 and 7 in the text come out as 0
      // and 1.
      numbering.write(value, std::string(line));
    } else if (replacement) {
      out.text += setting->key + "=" + value + "\n";
    } else {
      out.text.append(line);
      out.text += '\n';
    }
  }
  for (const modem_setting& s : settings) {
    if (!s.value.empty()) out.text += s.key + "=" + s.value + "\n";
  }
  for (const registration_extra& e : extras) {
    if (!e.value.empty()) numbering.write(e.value, e.name + "=" + e.value);
  }
  return out;
}

}  // namespace kvnd
