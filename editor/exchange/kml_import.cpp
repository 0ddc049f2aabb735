/*
 * Reads polygons from a KML file in two passes: a tree walk collects the Polygon elements, then
 * each one's coordinates text is split at white space and parsed point by point. The collected
 * nodes are handles into the loaded document, which has to outlive them.
 */
#include <pugixml.hpp>

#include <cctype>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "editor/document/leading_number.h"
#include "editor/exchange/kml.h"

namespace editor {

namespace {

constexpr const char* multiple_polygons = "Multiple polygons present in KML, only first will be used.";

bool is_element(const pugi::xml_node& node, const char* name) {
  return node.type() == pugi::node_element && std::strcmp(node.name(), name) == 0;
}

// Every "Polygon" element, parents before their descendants.
class polygon_collector : public pugi::xml_tree_walker {
 public:
  bool for_each(pugi::xml_node& node) override {
    if (is_element(node, "Polygon")) found.push_back(node);
    // Returning false would end the whole walk at this node.
    return true;
  }
  std::vector<pugi::xml_node> found;
};

// "longitude,latitude[,altitude]"; text after the numbers is ignored.
polygon_point parse_point(std::string_view piece) {
  double numbers[3] = {};
  int count = 0;
  while (count < 3) {
    const auto number = leading_number(piece);
    if (!number) break;
    numbers[count++] = number->value;
    // For "10.5,50,0" the first round stores 10.5 and drops it with its comma, leaving "50,0". A
    // missing comma ends the loop.
    piece.remove_prefix(number->end);
    if (!piece.starts_with(',')) break;
    piece.remove_prefix(1);
  }
  // The altitude is parsed but neither required nor kept.
  if (count < 2) throw std::runtime_error("invalid KML polygon");
  return {numbers[0], numbers[1]};
}

std::vector<polygon_point> parse_ring(std::string_view text) {
  std::vector<polygon_point> points;
  // isspace is undefined for negative values, which plain char can give for UTF-8 bytes, hence the
  // cast.
  const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  std::size_t start = 0;
  while (start < text.size()) {
    if (blank(text[start])) {
      ++start;
      continue;
    }
    std::size_t end = start;
    while (end < text.size() && !blank(text[end])) ++end;
    points.push_back(parse_point(text.substr(start, end - start)));
    start = end;
  }
  return points;
}

}  // namespace

void import_kml(const std::string& path, std::vector<polygon_point>& target, const kml_warning& warn) {
  pugi::xml_document document;
  if (!document.load_file(path.c_str())) return;
  polygon_collector polygons;
  document.traverse(polygons);

  bool first = true;
  for (const pugi::xml_node& polygon : polygons.found) {
    // Searches depth first, so the first coordinates element inside the polygon is taken and later
    // ones are not read.
    const pugi::xml_node coordinates =
        polygon.find_node([](const pugi::xml_node& node) { return is_element(node, "coordinates"); });
    // A polygon without coordinates is passed over and does not count as the first.
    if (!coordinates) continue;
    // Parsed before asking whether it is the first, so a malformed later polygon throws too.
    std::vector<polygon_point> points = parse_ring(coordinates.first_child().value());
    if (first) {
      target = std::move(points);
      first = false;
    } else if (warn) {
      warn(multiple_polygons);
    }
  }
}

}  // namespace editor
