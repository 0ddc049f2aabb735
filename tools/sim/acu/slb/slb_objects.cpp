#include "tools/sim/acu/slb/slb_objects.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace tarv::sim {

namespace {

struct object {
  const char* name;  // of its state file
  const char* oid;
  const char* initial;  // nullptr: from the route
};

// In OID order.
constexpr std::array<object, 5> objects{{
    {"tracking-frequency", ".1.3.6.1.4.1.1489.318.1.1.1.1.1.1.1.1.0", "0.00"},
    {"polarization", ".1.3.6.1.4.1.1489.318.1.1.1.1.2.3.4.1.0", "0.00"},
    {"satellite-longitude", ".1.3.6.1.4.1.1489.318.1.1.1.1.4.1.0", "0.00"},
    {"position", ".1.3.6.1.4.1.1489.318.1.1.1.2.15.0", nullptr},
    {"heading", ".1.3.6.1.4.1.1489.318.1.1.2.35.0", nullptr},
}};

// Numbers are needed for the order because text would put ".15" before ".4". The empty part before
// the leading "." is skipped.
std::vector<unsigned long> components(const std::string& oid) {
  std::vector<unsigned long> numbers;
  std::istringstream parts(oid);
  for (std::string part; std::getline(parts, part, '.');) {
    if (!part.empty()) numbers.push_back(std::stoul(part));
  }
  return numbers;
}

const object* find(const std::string& oid) {
  // Compares text, so the OID must have its leading "." as in the table.
  const auto found = std::find_if(objects.begin(), objects.end(), [&](const object& o) { return oid == o.oid; });
  return found == objects.end() ? nullptr : &*found;
}

std::string formatted(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The value written last, else the initial one, else where the vessel is.
object_value value_of(const object& o, const std::string& state_dir, const fix& here) {
  std::ifstream stored(state_dir + "/" + o.name);
  // The file's existence decides: an empty one counts as an empty value that was written.
  if (stored) return {o.oid, "string", {std::istreambuf_iterator<char>(stored), std::istreambuf_iterator<char>()}};
  if (o.initial != nullptr) return {o.oid, "string", o.initial};
  // Only two objects have no initial value, and whatever is not the heading is formatted as the
  // position. Another object that follows the route needs its own branch here.
  if (std::string(o.name) == "heading") return {o.oid, "string", formatted("%.2f", here.heading)};
  return {o.oid, "string", formatted("%.6f", here.latitude) + "," + formatted("%.6f", here.longitude)};
}

}  // namespace

slb_objects::slb_objects(std::string state_dir, route vessel, std::function<double()> clock)
    : state_dir_(std::move(state_dir)), vessel_(std::move(vessel)), clock_(std::move(clock)) {}

std::optional<object_value> slb_objects::get(const std::string& oid) const {
  const object* o = find(oid);
  if (o == nullptr) return std::nullopt;
  return value_of(*o, state_dir_, vessel_.at(clock_()));
}

std::optional<object_value> slb_objects::get_next(const std::string& oid) const {
  const auto after = components(oid);
  for (const object& o : objects) {
    // Vectors compare number by number, and a prefix is smaller than what extends it, so a walk
    // from the common root starts at the first object. The first hit is the nearest only because
    // the table is sorted; after the last object there is none.
    if (components(o.oid) > after) return value_of(o, state_dir_, vessel_.at(clock_()));
  }
  return std::nullopt;
}

std::string slb_objects::set(const std::string& oid, const std::string& type, const std::string& value) {
  const object* o = find(oid);
  if (o == nullptr) return "not-writable";
  if (type != "string") return "wrong-type";
  // The temporary stream closes at the end of the statement, so the next get() reads the new
  // value.
  std::ofstream(state_dir_ + "/" + o->name, std::ios::trunc) << value;
  return "DONE";
}

}  // namespace tarv::sim
