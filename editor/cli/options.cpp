/*
 * Turns the words after the program name into one options value, or throws usage_error with a text
 * for the operator. parse_options walks the words once, converting option values as it meets them
 * through the small parse functions and setting plain words aside. The first plain word is then
 * looked up in the command table, which also says how many arguments may follow. Checks that
 * depend on the command come last, because options may stand before it. A missing unit address is
 * not noticed here, since a document may still supply it.
 */
#include "editor/cli/options.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

#include "editor/lint/configuration_lint.h"
#include "editor/transfer/compliance.h"

namespace tarvcfg {

namespace {

// One row of the command table. The argument names serve twice: whether they are null sets the
// number of words allowed, and the first is quoted in the message when it is missing.
struct command_entry {
  std::string_view name;
  command what;
  const char* argument;                     // the argument's name, or nullptr when it takes none
  const char* optional_argument = nullptr;  // a second one that may follow
};

// The size has to follow the rows: with too large a number the spare entries would have an empty
// name and match an empty command word.
constexpr std::array<command_entry, 11> commands{{
    {"version", command::version, nullptr},
    {"upload", command::upload, "DOC"},
    {"download", command::download, "DOC"},
    {"app-upload", command::app_upload, "FILE"},
    {"events", command::events, "CSV"},
    {"track", command::track, "CSV"},
    {"clear-events", command::clear_events, nullptr},
    {"clear-track", command::clear_track, nullptr},
    {"lint", command::lint, "DOC"},
    {"compliance", command::compliance, "CSV", "KML"},
    {"sign", command::sign, "FILE"},
}};

net::ipv4 parse_address(const std::string& text) {
  const auto address = net::ipv4::parse(text);
  if (!address || address->is_any()) throw usage_error("--address wants an IPv4 address, not '" + text + "'");
  return *address;
}

std::uint32_t parse_rate(const std::string& text) {
  std::uint32_t rate = 0;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), rate);
  // The whole text must be consumed: 256k stops at the k and is refused, as are -1 and 4294967296,
  // which do not fit the type. Zero is refused because with_options uses rate 0 for --tcp.
  if (failure != std::errc() || end != text.data() + text.size() || rate == 0) {
    throw usage_error("--wan-rate wants a rate in kbit/s above 0, not '" + text + "'");
  }
  return rate;
}

double parse_elevation(const std::string& text) {
  double degrees = 0;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), degrees);
  // from_chars also accepts nan and inf. NaN compares false with both limits, so the range test
  // alone would let it through; -90 and 90 themselves are allowed.
  if (failure != std::errc() || end != text.data() + text.size() || !std::isfinite(degrees) || degrees < -90 ||
      degrees > 90) {
    throw usage_error("--min-elevation wants degrees from -90 to 90, not '" + text + "'");
  }
  return degrees;
}

int parse_band(const std::string& text) {
  const int band = editor::lint::band_of(text);
  // Zero is a valid band, so only a negative result means the text was not recognised.
  if (band < 0) throw usage_error("--acu-band wants C, X, Ku or Ka (or 0 to 3), not '" + text + "'");
  return band;
}

int parse_model(const std::string& text) {
  const int model = editor::lint::modem_model_of(text);
  if (model < 0) throw usage_error("--modem wants MDX30, MDX50 or MDX80, not '" + text + "'");
  return model;
}

// The option name is passed in because --from and --to share this function and the message has to
// name the right one.
std::uint32_t parse_time(const std::string& option, const std::string& text) {
  const auto seconds = editor::parse_utc_time(text);
  if (!seconds) {
    throw usage_error(option + " wants a UTC time like 2024-05-01, 2024-05-01T12:30 or @SECONDS, not '" + text + "'");
  }
  return *seconds;
}

// The options that only some commands take.
void check_command_options(const options& parsed) {
  // Each option is judged by the value it left behind. The elevation is a std::optional, so
  // --min-elevation 0 still counts as given.
  const bool lint_options = !parsed.routes.empty() || parsed.minimum_elevation || !parsed.antenna_bands.empty() ||
                            !parsed.modem_models.empty();
  if (lint_options && parsed.what != command::lint) {
    throw usage_error("--route, --min-elevation, --acu-band and --modem go with lint");
  }
  if ((parsed.from || parsed.to) && parsed.what != command::compliance) {
    throw usage_error("--from and --to go with compliance");
  }
  if ((!parsed.key.empty() || !parsed.output.empty()) && parsed.what != command::sign) {
    throw usage_error("--key and --output go with sign");
  }
  if (parsed.what == command::sign && parsed.key.empty()) throw usage_error("sign wants --key");
  if (parsed.what == command::compliance) {
    if (!parsed.from || !parsed.to) throw usage_error("compliance wants --from and --to");
    // Equal times pass; only a reversed period is refused.
    if (*parsed.from > *parsed.to) throw usage_error("--from is after --to");
  }
}

}  // namespace

// The defaults and exit statuses are plain text here, so a change to them in the code, such as the
// numbers in failure.h, has to be repeated by hand.
const char* const usage_text =
    "usage: tarvcfg [OPTIONS] COMMAND [ARG...]\n"
    "\n"
    "Moves configurations, application code and logs between this computer and\n"
    "a TARV unit, checks configurations, and exports a period's track.\n"
    "\n"
    "commands:\n"
    "  version          the unit's configuration protocol version\n"
    "  upload DOC       send the configuration of the document DOC to the unit\n"
    "  download DOC     replace the configuration of DOC with the unit's (a new\n"
    "                   document is made when DOC does not exist)\n"
    "  app-upload FILE  send the application package FILE (.app) to the unit\n"
    "  events CSV       save the unit's event log in the file CSV\n"
    "  track CSV        save the unit's tracking log in the file CSV\n"
    "  clear-events     empty the unit's event log\n"
    "  clear-track      empty the unit's tracking log\n"
    "  lint DOC         check the configuration DOC (a document, or a directory\n"
    "                   of the unit's files) before it goes to a unit: polygons\n"
    "                   of fewer than three points or that cross themselves,\n"
    "                   gaps along --route, satellites too low over a bound,\n"
    "                   bands no antenna band matches, missing modem\n"
    "                   configurations, identifiers used twice\n"
    "  compliance CSV [KML]\n"
    "                   the unit's position, satellite and transmit state from\n"
    "                   --from to --to (UTC), from its tracking and event logs,\n"
    "                   as CSV and KML (KML: CSV with .kml); marks the stretches\n"
    "                   with transmission inhibited and those of more than 20\n"
    "                   minutes without a position\n"
    "  sign FILE        sign the application package FILE (.app) with the\n"
    "                   Ed25519 private key --key, for units that take only\n"
    "                   signed packages (APPLICATION-KEY); FILE is replaced\n"
    "                   unless --output is given\n"
    "\n"
    "options (also after the command):\n"
    "  --address A      the unit's IPv4 address; overrides the document's\n"
    "                   \"address\", needed where no document is given\n"
    "  --wan-rate K     the file transfer's rate in kbit/s (default: the\n"
    "                   document's \"wan-rate\", else 256)\n"
    "  --tcp            wide-area mode off: the TCP stream service and the log\n"
    "                   commands instead of the file transfer\n"
    "  --route R        lint: a route as \"lat,lon;lat,lon;...\" in degrees (may\n"
    "                   be given again)\n"
    "  --min-elevation D  lint: lowest satellite elevation in degrees (5)\n"
    "  --acu-band B     lint: an antenna band, C, X, Ku or Ka (may be given\n"
    "                   again; default Ku)\n"
    "  --modem M        lint: a modem model, MDX30, MDX50 or MDX80 (may be given\n"
    "                   again; default: every model the configuration has)\n"
    "  --from T, --to T compliance: the period, UTC: 2024-05-01, 2024-05-01T12:30,\n"
    "                   \"2024-05-01 12:30:15\" or @SECONDS\n"
    "  --key K          sign: the PEM file of the Ed25519 private key\n"
    "  --output OUT     sign: write the signed package to OUT\n"
    "  --help           this text\n"
    "  --version        this program's version\n"
    "\n"
    "exit status: 0 done, 1 other failure, 2 wrong command line, 3 local file\n"
    "error, 4 no answer from the unit, 5 refused by the unit (or not applied by\n"
    "it), 6 unexpected answer, 7 network error, 8 unit too old for the\n"
    "configuration, 9 cancelled, 10 lint found something\n";

// lint also names a DOC, but run_lint opens that itself, through open_configuration, because it
// may be a directory; so lint answers false here.
bool takes_document(command what) { return what == command::upload || what == command::download; }

// An option given twice keeps its last value, except --route, --acu-band and --modem, which
// collect theirs. The first error found ends the parsing.
options parse_options(const std::vector<std::string>& arguments) {
  options parsed;
  std::vector<std::string> words;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    // Reads the value from the same word after the equals sign, or else takes the next word and
    // advances i so that the loop does not see it again. The next word is taken whatever it looks
    // like: --key --tcp makes --tcp the key.
    auto value = [&](const std::string& option) -> std::string {
      const std::string prefix = option + "=";
      if (word.starts_with(prefix)) return word.substr(prefix.size());
      if (i + 1 == arguments.size()) throw usage_error(option + " wants a value");
      return arguments[++i];
    };
    // Wins over everything after it, even a wrong option, but not over an error in a word before
    // it. Default options carry the help command.
    if (word == "--help" || word == "-h") return options{};
    if (word == "--version") {
      options shown;
      shown.what = command::program_version;
      return shown;
    }
    if (word == "--tcp") {
      parsed.tcp = true;
    } else if (word == "--address" || word.starts_with("--address=")) {
      parsed.address = parse_address(value("--address"));
    } else if (word == "--wan-rate" || word.starts_with("--wan-rate=")) {
      parsed.wan_rate = parse_rate(value("--wan-rate"));
    } else if (word == "--route" || word.starts_with("--route=")) {
      parsed.routes.push_back(value("--route"));
    } else if (word == "--min-elevation" || word.starts_with("--min-elevation=")) {
      parsed.minimum_elevation = parse_elevation(value("--min-elevation"));
    } else if (word == "--acu-band" || word.starts_with("--acu-band=")) {
      parsed.antenna_bands.push_back(parse_band(value("--acu-band")));
    } else if (word == "--modem" || word.starts_with("--modem=")) {
      parsed.modem_models.push_back(parse_model(value("--modem")));
    } else if (word == "--from" || word.starts_with("--from=")) {
      parsed.from = parse_time("--from", value("--from"));
    } else if (word == "--to" || word.starts_with("--to=")) {
      parsed.to = parse_time("--to", value("--to"));
    } else if (word == "--key" || word.starts_with("--key=")) {
      parsed.key = value("--key");
      // --key= yields an empty text, which the later checks could not tell from an option that was
      // not given.
      if (parsed.key.empty()) throw usage_error("--key wants a file");
    } else if (word == "--output" || word.starts_with("--output=")) {
      parsed.output = value("--output");
      if (parsed.output.empty()) throw usage_error("--output wants a file");
    } else if (word.starts_with("--")) {
      throw usage_error("unknown option " + word);
    } else {
      // Words with a single dash land here too, apart from -h, and count as a command or argument.
      words.push_back(word);
    }
  }
  if (words.empty()) throw usage_error("no command given");
  const command_entry* entry = nullptr;
  for (const command_entry& candidate : commands) {
    if (candidate.name == words[0]) entry = &candidate;
  }
  if (entry == nullptr) throw usage_error("unknown command " + words[0]);
  // Both counts include the command word: version takes exactly 1, upload exactly 2, and
  // compliance 2 or 3.
  const std::size_t wanted = entry->argument != nullptr ? 2 : 1;
  const std::size_t most = wanted + (entry->optional_argument != nullptr ? 1 : 0);
  // words holds at least the command, so this can be true only when wanted is 2, and then argument
  // is not null.
  if (words.size() < wanted) throw usage_error(std::string(entry->name) + " wants " + entry->argument);
  if (words.size() > most) throw usage_error("too many arguments for " + std::string(entry->name));
  parsed.what = entry->what;
  if (entry->argument != nullptr) parsed.argument = words[1];
  if (words.size() > wanted) parsed.second_argument = words[wanted];
  check_command_options(parsed);
  return parsed;
}

}  // namespace tarvcfg
