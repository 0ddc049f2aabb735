#pragma once
// A small command-line reader for the simulators: "--name value",
// "--name=value" and "--flag", with a generated --help.

#include <functional>
#include <string>
#include <vector>

namespace tarv::sim {

class command_line {
 public:
  command_line(std::string program, std::string summary);

  // take may throw std::exception to reject the value.
  void option(std::string name, std::string value_name, std::string help, std::function<void(const std::string&)> take);
  void flag(std::string name, std::string help, std::function<void()> take);

  // Applies the arguments. --help prints the usage, --version the program's
  // name and version, each exiting with 0; a bad argument prints what is
  // wrong and exits with 2.
  void parse(int argc, char** argv) const;
  std::string usage() const;

 private:
  struct entry {
    std::string name;
    std::string value_name;  // empty for a flag
    std::string help;
    std::function<void(const std::string&)> take;
  };

  const entry* find(const std::string& name) const;

  std::string program_;
  std::string summary_;
  std::vector<entry> entries_;
};

// Conversions for option values; std::invalid_argument when not a number.
double number(const std::string& text);
unsigned whole_number(const std::string& text);

}  // namespace tarv::sim
