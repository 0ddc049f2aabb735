#pragma once
// Failure of a lookup by key: "The <thing> identified by '<key>' was not found!".

#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

class not_found : public std::runtime_error {
 public:
  template <class Key>
  not_found(std::string_view thing, const Key& key) : std::runtime_error(describe(thing, key)) {}

 private:
  template <class Key>
  static std::string describe(std::string_view thing, const Key& key) {
    std::ostringstream text;
    text << "The " << thing << " identified by '" << +key << "' was not found!";
    return text.str();
  }
  static std::string describe(std::string_view thing, const std::string& key) {
    return "The " + std::string(thing) + " identified by '" + key + "' was not found!";
  }
};
