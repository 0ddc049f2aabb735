#include "tools/sim/acu/slb/pass_persist.h"

#include <string>

namespace tarv::sim {

namespace {

void answer(std::ostream& out, const std::optional<object_value>& found) {
  if (found) {
    out << found->oid << "\n" << found->type << "\n" << found->value << "\n";
  } else {
    out << "NONE\n";
  }
}

// "TYPE VALUE", the value of a string in double quotes.
std::pair<std::string, std::string> typed_value(const std::string& line) {
  // Only the first space separates, so the value may contain spaces; without one it is empty.
  const std::size_t space = line.find(' ');
  std::string type = line.substr(0, space);
  std::string value = space == std::string::npos ? std::string() : line.substr(space + 1);
  // Needs two characters, so a lone quote stays as it is.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  return {type, value};
}

}  // namespace

void serve_pass_persist(std::istream& in, std::ostream& out, slb_objects& objects, transcript& log) {
  for (std::string command; std::getline(in, command);) {
    std::string oid;
    if (command == "PING") {
      out << "PONG\n";
    } else if (command == "get" && std::getline(in, oid)) {
      log.write("get", oid);
      answer(out, objects.get(oid));
    } else if (command == "getnext" && std::getline(in, oid)) {
      log.write("getnext", oid);
      answer(out, objects.get_next(oid));
    } else if (command == "set" && std::getline(in, oid)) {
      std::string line;
      // Read even when the OID is unknown, or the value line would be taken for the next command.
      std::getline(in, line);
      const auto [type, value] = typed_value(line);
      log.write("set", oid + " " + value);
      out << objects.set(oid, type, value) << "\n";
    } else if (!command.empty()) {
      out << "NONE\n";
    }
    // snmpd waits for the answer, so one left in the buffer would stall both sides.
    out.flush();
  }
}

}  // namespace tarv::sim
