/*
 * Turns the argument list into an options value, or throws usage_error with a text for the
 * operator. A single pass picks out the options wherever they stand and gathers the remaining
 * words. Afterwards the first word is looked up in the command table, and the second becomes the
 * argument if the command takes one. The table drives both the lookup and the word count, while
 * usage_text is separate and has to be kept in step by hand.
 */
#include "options.h"

#include <array>
#include <charconv>
#include <string_view>

namespace tarvcfg {

namespace {

struct command_entry {
  std::string_view name;
  command what;
  const char* argument;  // the argument's name, or nullptr when it takes none
};

// The array size is written out, so a ninth row needs the 8 raised as well. There is no row for
// help, which is reached through --help or -h.
constexpr std::array<command_entry, 8> commands{{
    {"version", command::version, nullptr},
    {"upload", command::upload, "DOC"},
    {"download", command::download, "DOC"},
    {"app-upload", command::app_upload, "FILE"},
    {"events", command::events, "CSV"},
    {"track", command::track, "CSV"},
    {"clear-events", command::clear_events, nullptr},
    {"clear-track", command::clear_track, nullptr},
}};

// Text that does not parse and the any address are refused alike, so an address that is set in
// options is never the any address.
net::ipv4 parse_address(const std::string& text) {
  const auto address = net::ipv4::parse(text);
  if (!address || address->is_any()) throw usage_error("--address wants an IPv4 address, not '" + text + "'");
  return *address;
}

std::uint32_t parse_rate(const std::string& text) {
  std::uint32_t rate = 0;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), rate);
  // from_chars stops at the first character that is not a digit, so the end check refuses 256k,
  // which would otherwise pass as 256. 4294967296 fails as out of range, and an empty text or -5
  // as no number.
  if (failure != std::errc() || end != text.data() + text.size() || rate == 0) {
    throw usage_error("--wan-rate wants a rate in kbit/s above 0, not '" + text + "'");
  }
  return rate;
}

}  // namespace

const char* const usage_text =
    "usage: tarvcfg [--address A] [--wan-rate K] [--tcp] COMMAND [ARG]\n"
    "\n"
    "Moves configurations, application code and logs between this computer and\n"
    "a TARV unit.\n"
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
    "\n"
    "options (also after the command):\n"
    "  --address A      the unit's IPv4 address; overrides the document's\n"
    "                   \"address\", needed where no document is given\n"
    "  --wan-rate K     the file transfer's rate in kbit/s (default: the\n"
    "                   document's \"wan-rate\", else 256)\n"
    "  --tcp            wide-area mode off: the TCP stream service and the log\n"
    "                   commands instead of the file transfer\n"
    "  --help           this text\n"
    "\n"
    "exit status: 0 done, 1 other failure, 2 wrong command line, 3 local file\n"
    "error, 4 no answer from the unit, 5 refused by the unit, 6 unexpected\n"
    "answer, 7 network error, 8 unit too old for the configuration, 9 cancelled\n";

bool takes_document(command what) { return what == command::upload || what == command::download; }

options parse_options(const std::vector<std::string>& arguments) {
  options parsed;
  std::vector<std::string> words;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    // Takes the value from behind the equals sign or from the next argument. In the second case it
    // advances i, so that the loop does not read the value again as a word: --wan-rate=512 and
    // --wan-rate 512 give the same result.
    auto value = [&](const std::string& option) -> std::string {
      const std::string prefix = option + "=";
      if (word.starts_with(prefix)) return word.substr(prefix.size());
      if (i + 1 == arguments.size()) throw usage_error(option + " wants a value");
      return arguments[++i];
    };
    // Help wins over whatever follows it and drops what was parsed so far, since a default options
    // value has command::help. An error earlier in the line is thrown first.
    if (word == "--help" || word == "-h") return options{};
    if (word == "--tcp") {
      parsed.tcp = true;
    } else if (word == "--address" || word.starts_with("--address=")) {
      parsed.address = parse_address(value("--address"));
    } else if (word == "--wan-rate" || word.starts_with("--wan-rate=")) {
      parsed.wan_rate = parse_rate(value("--wan-rate"));
    } else if (word.starts_with("--")) {
      throw usage_error("unknown option " + word);
    } else {
      words.push_back(word);
    }
  }
  if (words.empty()) throw usage_error("no command given");
  const command_entry* entry = nullptr;
  for (const command_entry& candidate : commands) {
    if (candidate.name == words[0]) entry = &candidate;
  }
  if (entry == nullptr) throw usage_error("unknown command " + words[0]);
  // The command itself counts as a word: upload needs 2 words, version needs 1.
  const std::size_t wanted = entry->argument != nullptr ? 2 : 1;
  if (words.size() < wanted) throw usage_error(std::string(entry->name) + " wants " + entry->argument);
  if (words.size() > wanted) throw usage_error("too many arguments for " + std::string(entry->name));
  parsed.what = entry->what;
  if (entry->argument != nullptr) parsed.argument = words[1];
  return parsed;
}

}  // namespace tarvcfg
