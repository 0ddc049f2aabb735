/*
 * Holds a table of options and applies a program's arguments to it. option and flag add entries,
 * each with a callback; parse splits an argument into name and value, looks the name up and hands
 * the value to the callback, whose exceptions become error messages. usage builds the help from
 * the same table. All options must therefore be registered before parse is called.
 */
#include "tools/sim/acu/command_line.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "common/version/program_version.h"

namespace tarv::sim {

namespace {
constexpr std::size_t help_column = 29;
}  // namespace

command_line::command_line(std::string program, std::string summary)
    : program_(std::move(program)), summary_(std::move(summary)) {}

// An empty value_name marks a flag in both parse and usage, so an option that takes a value needs
// a non-empty one. With two entries of one name, find returns the first.
void command_line::option(std::string name, std::string value_name, std::string help,
                          std::function<void(const std::string&)> take) {
  entries_.push_back({std::move(name), std::move(value_name), std::move(help), std::move(take)});
}

// Wrapped to fit the callback type of options; the string passed in is ignored.
void command_line::flag(std::string name, std::string help, std::function<void()> take) {
  entries_.push_back({std::move(name), {}, std::move(help), [take = std::move(take)](const std::string&) { take(); }});
}

const command_line::entry* command_line::find(const std::string& name) const {
  for (const entry& e : entries_) {
    if (e.name == name) return &e;
  }
  return nullptr;
}

std::string command_line::usage() const {
  std::string text = "Usage: " + program_ + " [OPTION]...\n" + summary_ + "\n\nOptions:\n";
  for (const entry& e : entries_) {
    std::string head = "  --" + e.name + (e.value_name.empty() ? "" : " " + e.value_name);
    // "  --port PORT" has 13 characters and gets 16 spaces. A head of 29 or more puts its help on
    // the next line, at the same column.
    text += head +
            (head.size() < help_column ? std::string(help_column - head.size(), ' ')
                                       : "\n" + std::string(help_column, ' ')) +
            e.help + "\n";
  }
  // 8 and 11 are the lengths of the two heads, "  --help" and "  --version".
  text += "  --help" + std::string(help_column - 8, ' ') + "show this text\n";
  text += "  --version" + std::string(help_column - 11, ' ') + "show the program's version\n";
  return text;
}

// Options take effect from left to right as they are met, so --help after a bad argument is not
// reached.
void command_line::parse(int argc, char** argv) const {
  // Does not return, which is why the code after a failed check can rely on it, for instance on e
  // not being null.
  const auto fail = [&](const std::string& why) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", program_.c_str(), why.c_str(), program_.c_str());
    std::exit(2);
  };
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help") {
      std::fputs(usage().c_str(), stdout);
      std::exit(0);
    }
    if (arg == "--version") {
      std::printf("%s %s\n", program_.c_str(), tarv::program_version);
      std::exit(0);
    }
    if (arg.rfind("--", 0) != 0) fail("unexpected argument '" + arg + "'");
    std::string name = arg.substr(2), value;
    // Only the first '=' splits, so a value may contain more of them. "--name=" counts as giving
    // an empty value.
    const std::size_t equals = name.find('=');
    const bool inline_value = equals != std::string::npos;
    if (inline_value) {
      value = name.substr(equals + 1);
      name.resize(equals);
    }
    const entry* e = find(name);
    if (e == nullptr) fail("unknown option '--" + name + "'");
    if (e->value_name.empty() && inline_value) fail("--" + name + " takes no value");
    if (!e->value_name.empty() && !inline_value) {
      if (i + 1 >= argc) fail("--" + name + " needs " + e->value_name);
      // The next argument is taken whatever it looks like, so negative numbers work as values.
      value = argv[++i];
    }
    try {
      e->take(value);
    } catch (const std::exception& failure) {
      fail("--" + name + ": " + failure.what());
    }
  }
}

double number(const std::string& text) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // For empty text strtod stops at the terminator, just as after a complete number, so emptiness
  // needs its own test.
  if (text.empty() || *end != '\0') throw std::invalid_argument("not a number: '" + text + "'");
  return value;
}

unsigned whole_number(const std::string& text) {
  char* end = nullptr;
  const unsigned long value = std::strtoul(text.c_str(), &end, 10);
  // strtoul accepts a minus sign and wraps the result, so "-1" would come out as a huge number; it
  // is refused here.
  if (text.empty() || *end != '\0' || text[0] == '-') throw std::invalid_argument("not a whole number: '" + text + "'");
  return static_cast<unsigned>(value);
}

}  // namespace tarv::sim
