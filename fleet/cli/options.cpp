/*
 * Turns the argument list into an options object, then fills in from the configuration file what
 * the command line left out. The sets of names below decide which options take a value, which are
 * flags and which the file may set. parse_options() has to run first, because
 * read_configuration_file() looks at the command and at the values already present. The accessors
 * read the result later, and number() checks its text only when a command asks for it.
 */
#include "fleet/cli/options.h"

#include <fstream>

namespace fleet::cli {

namespace {

// Options with a value; "unit", "route", "acu-band" and "modem" may repeat.
const std::set<std::string> with_value = {
    "store",           "config",       "vessel",       "group",           "link",
    "interval",        "unit",         "wait",         "since",           "until",
    "severity",        "count",        "by",           "parallel",        "attempts",
    "retry-delay",     "wan-rate",     "route",        "min-elevation",   "acu-band",
    "modem",           "from",         "to",           "alarm-interval",  "concurrency",
    "share",           "listen",       "retention",    "config-check",    "lan-wait",
    "lan-attempts",    "wan-wait",     "wan-attempts", "longest-backoff", "http",
    "tls-certificate", "tls-key",      "web-root",     "leaflet",         "coastline",
    "web-files",       "behind-proxy", "role",
};
// Flags take no value and are kept apart from the values. None of them is in service_settings, so
// the configuration file cannot set one.
const std::set<std::string> flag_names = {"json", "all",  "whole",          "ignore-findings", "no-wait",
                                          "once", "help", "no-acknowledge", "version"};
// What the configuration file may set: the store, for every command, and
// the service's settings, for the commands that run it.
const std::set<std::string> service_settings = {
    "store",           "interval", "alarm-interval", "concurrency", "share",        "listen",          "retention",
    "config-check",    "lan-wait", "lan-attempts",   "wan-wait",    "wan-attempts", "longest-backoff", "http",
    "tls-certificate", "tls-key",  "web-root",       "leaflet",     "coastline",    "web-files",       "behind-proxy",
};
// For other commands the file supplies the store alone.
const std::set<std::string> service_commands = {"run", "collect", "web"};

// Strips the carriage return too, so files with Windows line ends read the same. Text of nothing
// but blanks becomes empty.
std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

}  // namespace

// The last one given wins: "--group a --group b" yields "b". An empty text is still a value, as
// "--group=" shows; only an absent option gives nullopt.
std::optional<std::string> options::value(const std::string& name) const {
  const auto it = values.find(name);
  if (it == values.end() || it->second.empty()) return std::nullopt;
  return it->second.back();
}

// Keeps the order of the command line; an option that was not given yields an empty list.
std::vector<std::string> options::all(const std::string& name) const {
  const auto it = values.find(name);
  return it == values.end() ? std::vector<std::string>{} : it->second;
}

// An absent option is nullopt, so the caller picks the default. The sign is not checked here: "-5"
// is a whole number, and callers that need a positive one test for it themselves.
std::optional<long long> options::number(const std::string& name) const {
  const auto v = value(name);
  if (!v) return std::nullopt;
  std::size_t used = 0;
  long long n = 0;
  try {
    n = std::stoll(*v, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  // stoll stops at the first character it cannot use, so the length has to match as well: "12x"
  // uses 2 of 3 characters and is refused. Text without digits or out of range throws, which
  // leaves used at 0.
  if (used == 0 || used != v->size()) throw usage_error("--" + name + " wants a whole number, not \"" + *v + "\"");
  return n;
}

// The first argument that is not an option is the command and later ones are its words, wherever
// options stand between them. A lone "--" or a single-dash argument such as "-x" is no option here
// and is taken as a command or word.
options parse_options(const std::vector<std::string>& arguments) {
  options o;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    if (arg.size() > 2 && arg.starts_with("--")) {
      std::string name = arg.substr(2);
      std::optional<std::string> inline_value;
      // Only the first "=" splits, so "--store=a=b" gives the name "store" and the value "a=b".
      if (const auto equals = name.find('='); equals != std::string::npos) {
        inline_value = name.substr(equals + 1);
        name.resize(equals);
      }
      if (with_value.contains(name)) {
        if (!inline_value && i + 1 >= arguments.size()) throw usage_error("missing value after --" + name);
        // Without "=", the next argument is taken whatever it looks like: "--group --json" sets
        // the group to "--json" and no flag. Advancing i here keeps the loop from reading the
        // value again as an argument.
        o.values[name].push_back(inline_value ? *inline_value : arguments[++i]);
      } else if (flag_names.contains(name) && !inline_value) {
        o.flags.insert(name);
      } else {
        throw usage_error("unknown option --" + name);
      }
    } else if (o.command.empty()) {
      o.command = arg;
    } else {
      o.words.push_back(arg);
    }
  }
  return o;
}

void read_configuration_file(options& o, const std::string& path, bool named) {
  std::ifstream in(path);
  if (!in) {
    if (named) throw usage_error("cannot read the configuration file " + path);
    return;
  }
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    line = trimmed(line);
    if (line.empty() || line.front() == '#') continue;
    const auto equals = line.find('=');
    const std::string name = equals == std::string::npos ? line : trimmed(line.substr(0, equals));
    // Names are checked whichever command runs, before the skip below, so a misspelt setting is
    // reported even by commands that would not use it.
    if (equals == std::string::npos || !service_settings.contains(name)) {
      throw usage_error(path + ": line " + std::to_string(number) + ": not a setting: " + line);
    }
    // Elsewhere "interval" is a unit's own (add), not the service's.
    if (name != "store" && !service_commands.contains(o.command)) continue;
    // Command line values are already in the map and therefore stay. For the same reason the first
    // of two lines for one setting wins in the file, while on the command line the last one does.
    if (!o.values.contains(name)) o.values[name].push_back(trimmed(line.substr(equals + 1)));
  }
}

// The header's extern declaration is what makes this const pointer visible to other sources. The
// defaults in brackets are plain text, not taken from the settings, so a changed default has to be
// changed here as well; the 400 days of retention also stand in prune_command().
const char* const usage_text =
    "usage: tarv-fleet [--store LOCATION] [--config FILE] [--json] COMMAND [ARG...]\n"
    "\n"
    "Watches and updates a fleet of TARV units over their own protocols.\n"
    "\n"
    "Inventory:\n"
    "  init                          create the store, or bring its schema up to date\n"
    "  add NAME ADDRESS [--vessel V] [--group G] [--link lan|wan] [--interval S]\n"
    "  remove NAME\n"
    "  import FILE                   units from a CSV file: name,vessel,group,address,link[,interval]\n"
    "  scan [--wait S] [--group G]   find the units on the LAN and add the new ones\n"
    "  units [--group G]\n"
    "Watching:\n"
    "  status [--group G] [NAME...]  every unit at a glance, and the count per state\n"
    "  unit NAME                     one unit: state, alarms, events, decisions, the last day's track\n"
    "  alarms [--all] [--unit NAME]  open alarms (--all: cleared ones too)\n"
    "  ack ID [--by NAME]            acknowledge an alarm\n"
    "  events [--unit NAME] [--since T] [--until T] [--severity S] [--count N]\n"
    "Batches (--group G and/or --unit NAME, repeatable):\n"
    "  push DOC [--whole] [--ignore-findings] [--parallel N] [--attempts N] [--retry-delay S]\n"
    "       [--wan-rate K] [--no-wait] [--route R] [--min-elevation D] [--acu-band B] [--modem M]\n"
    "                                check the configuration, then send it (only what changed)\n"
    "  fetch DIR [--parallel N] [--attempts N] [--retry-delay S] [--no-wait]\n"
    "                                every unit's event and tracking logs into DIR/NAME/*.csv\n"
    "  batches                       the newest batches\n"
    "  batch ID                      a batch's report\n"
    "  compliance --from T --to T DIR  per unit DIR/NAME.csv and .kml for the period\n"
    "Service:\n"
    "  collect [--once]              poll the units (--once: each once, then end)\n"
    "  run                           the service: collector, batches for returning units,\n"
    "                                and with --listen ADDRESS the registration listener\n"
    "  prune [--retention DAYS]      remove history older than the retention\n"
    "  web --http ADDRESS:PORT       the web page alone (run --http serves it beside the service)\n"
    "Users of the web page (the password from standard input):\n"
    "  user add NAME [--role viewer|operator|admin]\n"
    "  user password NAME | user role NAME --role R | user remove NAME | user list\n"
    "\n"
    "Service settings (also in the configuration file, /etc/tarv-fleet.conf):\n"
    "  --interval S (60) --alarm-interval S (15) --longest-backoff S (900)\n"
    "  --concurrency N (256) --share K/N --retention DAYS (400) --config-check S (3600)\n"
    "  --lan-wait MS (400) --lan-attempts N (3) --wan-wait MS (2500) --wan-attempts N (4)\n"
    "  --listen ADDRESS --no-acknowledge\n"
    "Web page settings (also in the configuration file):\n"
    "  --http ADDRESS:PORT --tls-certificate FILE --tls-key FILE --behind-proxy yes|no\n"
    "  --web-root DIR --leaflet DIR --coastline FILE --web-files DIR\n"
    "\n"
    "Times are UTC: 2024-05-01, 2024-05-01T12:30, \"2024-05-01 12:30:15\" or @SECONDS.\n"
    "Exit status: 0 done, 1 failed, 2 wrong arguments, 3 a local file, 4 the store,\n"
    "5 some units of a batch failed, 6 some units wait to be back, 9 interrupted,\n"
    "10 the configuration check found something.\n";

}  // namespace fleet::cli
