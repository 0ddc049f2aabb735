/*
 * Builds a KML tree with pugixml from plain structures and saves it in one go. write() lays down
 * the name, then the styles, then the folders, whose placemarks refer back to the styles by id.
 * Since the tree is complete before saving starts, a placemark that is refused leaves no file
 * behind and an existing one untouched.
 */
#include "editor/exchange/kml_document.h"

#include <pugixml.hpp>

#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace editor::kml {

namespace {

std::string number(double value) {
  char text[32];
  // Fixed six decimals: 12.5 becomes "12.500000". In latitude the last digit is worth about 0.1 m.
  std::snprintf(text, sizeof text, "%.6f", value);
  return text;
}

std::string coordinates(const std::vector<polygon_point>& points) {
  std::string text;
  for (const polygon_point& p : points) {
    if (!text.empty()) text += ' ';
    // KML order is longitude, latitude, altitude, with blanks only between points: (10, 50) and
    // (11, 51) give "10.000000,50.000000,0 11.000000,51.000000,0".
    text += number(p.longitude) + "," + number(p.latitude) + ",0";
  }
  return text;
}

void add_text(pugi::xml_node parent, const char* name, const std::string& value) {
  // The value goes in raw; pugixml escapes reserved characters when it saves.
  parent.append_child(name).text().set(value.c_str());
}

void add_placemark(pugi::xml_node parent, const placemark& p) {
  // A line of one point does not count as a place, so such a placemark needs its point set.
  if (p.line.size() < 2 && !p.point) throw std::logic_error("a placemark without a place");
  pugi::xml_node mark = parent.append_child("Placemark");
  add_text(mark, "name", p.name);
  if (!p.description.empty()) add_text(mark, "description", p.description);
  // Either end may be missing, which leaves the span open on that side.
  if (p.begin || p.end) {
    pugi::xml_node span = mark.append_child("TimeSpan");
    if (p.begin) add_text(span, "begin", utc_time(*p.begin));
    if (p.end) add_text(span, "end", utc_time(*p.end));
  }
  // Refers to a Style id in the same document; whether that id exists is not checked.
  if (!p.style.empty()) add_text(mark, "styleUrl", "#" + p.style);
  if (!p.data.empty()) {
    pugi::xml_node extended = mark.append_child("ExtendedData");
    for (const auto& [name, value] : p.data) {
      pugi::xml_node data = extended.append_child("Data");
      data.append_attribute("name").set_value(name.c_str());
      add_text(data, "value", value);
    }
  }
  // A usable line wins when a placemark has both a line and a point.
  if (p.line.size() >= 2) {
    pugi::xml_node line = mark.append_child("LineString");
    add_text(line, "tessellate", "1");
    add_text(line, "coordinates", coordinates(p.line));
  } else {
    // The check at the top guarantees that the point is set here.
    add_text(mark.append_child("Point"), "coordinates", coordinates({*p.point}));
  }
}

}  // namespace

std::string utc_time(std::uint32_t seconds) {
  const std::time_t t = seconds;
  std::tm parts{};
  // Converts in UTC whatever the local time zone, as the "Z" in the format promises; 0 gives
  // "1970-01-01T00:00:00Z".
  gmtime_r(&t, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

void write(const document& doc, const std::string& path) {
  pugi::xml_document xml;
  pugi::xml_node declaration = xml.append_child(pugi::node_declaration);
  declaration.append_attribute("version").set_value("1.0");
  declaration.append_attribute("encoding").set_value("UTF-8");
  pugi::xml_node kml = xml.append_child("kml");
  kml.append_attribute("xmlns").set_value("http://www.opengis.net/kml/2.2");
  pugi::xml_node body = kml.append_child("Document");
  add_text(body, "name", doc.name);
  for (const line_style& s : doc.styles) {
    pugi::xml_node style = body.append_child("Style");
    style.append_attribute("id").set_value(s.id.c_str());
    add_text(style.append_child("IconStyle"), "color", s.color);
    pugi::xml_node line = style.append_child("LineStyle");
    add_text(line, "color", s.color);
    add_text(line, "width", number(s.width));
  }
  for (const folder& f : doc.folders) {
    pugi::xml_node node = body.append_child("Folder");
    add_text(node, "name", f.name);
    for (const placemark& p : f.placemarks) add_placemark(node, p);
  }
  if (!xml.save_file(path.c_str(), "  ", pugi::format_default, pugi::encoding_utf8)) {
    throw std::runtime_error("Error occured while creating file");
  }
}

}  // namespace editor::kml
