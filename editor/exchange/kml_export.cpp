/*
 * Writes one polygon as a KML file by joining fixed text fragments around the escaped names and
 * the coordinates. The fragments depend on each other: each opens or closes elements that its
 * neighbours complete, so their order in kml_text() and their tags must change together. The file
 * is opened only once the whole text exists.
 */
#include <fcntl.h>

#include <charconv>
#include <stdexcept>
#include <string>

#include "common/io/file_stream.h"
#include "editor/exchange/kml.h"

namespace editor {

namespace {

constexpr const char* document_start =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n"
    "<Document>\n";

// The first style's id is the one polygon_start names in its styleUrl; renaming one means renaming
// the other.
constexpr const char* styles =
    "<Style id=\"msn_ylw-pushpin_copy0\">\n"
    "\t<IconStyle>\n"
    "\t\t<scale>1.4</scale>\n"
    "\t\t<Icon>\n"
    "\t\t\t<href>ylw-pushpin.png</href>\n"
    "\t\t</Icon>\n"
    "\t\t<hotSpot x=\"20\" y=\"2\" xunits=\"pixels\" yunits=\"pixels\"/>\n"
    "\t</IconStyle>\n"
    "\t<LineStyle>\n"
    "\t\t<color>ffff00ff</color>\n"
    "\t\t<width>1</width>\n"
    "\t</LineStyle>\n"
    "\t<PolyStyle>\n"
    "\t\t<color>a3ffff20</color>\n"
    "\t</PolyStyle>\n"
    "</Style>\n"
    "<StyleMap id=\"msn_ylw-pushpin_copy13\">\n"
    "\t<Pair>\n"
    "\t\t<key>normal</key>\n"
    "\t\t<styleUrl>#sn_ylw-pushpin_copy8</styleUrl>\n"
    "\t</Pair>\n"
    "\t<Pair>\n"
    "\t\t<key>highlight</key>\n"
    "\t\t<styleUrl>#sh_ylw-pushpin_copy8</styleUrl>\n"
    "\t</Pair>\n"
    "</StyleMap>\n";

constexpr const char* polygon_start =
    "\t\t\t<styleUrl>#msn_ylw-pushpin_copy0</styleUrl>\n"
    "\t\t\t<Polygon>\n"
    "\t\t\t\t<extrude>1</extrude>\n"
    "\t\t\t\t<tessellate>1</tessellate>\n"
    "\t\t\t\t<outerBoundaryIs>\n"
    "\t\t\t\t\t<LinearRing>\n"
    "\t\t\t\t\t\t<coordinates>\n";

// Begins by closing the coordinates element that polygon_start leaves open, so only the ring's
// points may stand between the two.
constexpr const char* document_end =
    "</coordinates>\n"
    "\t\t\t\t\t</LinearRing>\t\t\t\t</outerBoundaryIs>\t\t\t</Polygon>\n"
    "\t\t</Placemark>\n"
    "</Document>\n"
    "</kml>\n";

// Names and paths may hold characters that XML reserves.
std::string escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    // Every character is looked at once, so an ampersand added here is not escaped again: "a<b&c"
    // becomes "a&lt;b&amp;c". Quotes stay, as the results are used only as element text, not in
    // attributes.
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Twelve significant digits in the shortest general form, whatever the
// process's locale.
std::string number(double value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 12);
  // to_chars writes no terminating zero, so the returned pointer marks the end. Sign, twelve
  // digits, point and exponent fit well within 32 characters.
  return std::string(text, result.ptr);
}

// The trailing blank separates this point from the next: 10.5 east, 50 north gives "10.5,50,0 ".
std::string coordinate(const polygon_point& p) { return number(p.longitude) + ',' + number(p.latitude) + ",0 "; }

std::string kml_text(const std::string& path, std::string_view name, std::span<const polygon_point> points) {
  std::string text = document_start;
  text += "<name>" + escaped(path) + "</name>\n";
  text += styles;
  text += "\t\t<Placemark>\n";
  text += "\t\t\t<name>" + escaped(name) + "</name>\n";
  text += polygon_start;
  for (const polygon_point& p : points) text += coordinate(p);
  // Closes the ring, so three points are written as four. front() needs at least one point, which
  // export_kml() has checked.
  text += coordinate(points.front());
  text += document_end;
  return text;
}

}  // namespace

void export_kml(const std::string& path, std::string_view name, std::span<const polygon_point> points) {
  // Refused before the file is opened, since opening truncates whatever is already there.
  if (points.empty()) throw std::invalid_argument("a polygon without points cannot be exported");
  const std::string text = kml_text(path, name, points);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw std::runtime_error("Error occured while creating file");
  io::binary::file_stream file(fd);
  file.write(text.data(), text.size());
  file.close();
}

}  // namespace editor
