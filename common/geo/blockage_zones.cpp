#include "common/geo/blockage_zones.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace kvnd::geo {

namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// A whole decimal number of degrees within [low, high]; nothing otherwise.
std::optional<double> degrees_in(std::string_view text, double low, double high) {
  text = trimmed(text);
  if (text.empty()) return std::nullopt;
  const std::string copy(text);
  char* end = nullptr;
  const double value = std::strtod(copy.c_str(), &end);
  if (end != copy.c_str() + copy.size() || !(value >= low && value <= high)) return std::nullopt;
  return value;
}

blockage_zone parse_zone(std::string_view part) {
  const std::string quoted = "'" + std::string(trimmed(part)) + "'";
  const auto bad = [&](const std::string& what) {
    return std::invalid_argument("blockage zone " + quoted + ": " + what);
  };
  std::string_view sector = part;
  blockage_zone zone;
  if (const auto at = part.find('@'); at != std::string_view::npos) {
    sector = part.substr(0, at);
    zone.ceiling = degrees_in(part.substr(at + 1), 0, 90);
    if (!zone.ceiling) throw bad("the elevation ceiling after '@' must be 0 to 90 degrees");
  }
  const auto dash = sector.find('-');
  if (dash == std::string_view::npos) throw bad("not FROM-TO or FROM-TO@CEILING in degrees");
  const auto from = degrees_in(sector.substr(0, dash), 0, 360);
  const auto to = degrees_in(sector.substr(dash + 1), 0, 360);
  if (!from || !to) throw bad("the relative azimuths must be 0 to 360 degrees");
  zone.from = *from;
  zone.to = *to;
  return zone;
}

std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

}  // namespace

std::vector<blockage_zone> parse_blockage_zones(std::string_view text) {
  std::vector<blockage_zone> zones;
  if (trimmed(text).empty()) return zones;
  for (;;) {
    const auto semicolon = text.find(';');
    zones.push_back(parse_zone(text.substr(0, semicolon)));
    if (zones.size() > most_blockage_zones) {
      throw std::invalid_argument("at most " + std::to_string(most_blockage_zones) + " blockage zones");
    }
    if (semicolon == std::string_view::npos) return zones;
    text.remove_prefix(semicolon + 1);
  }
}

std::string zone_text(const blockage_zone& zone) {
  std::string text = number(zone.from) + "-" + number(zone.to);
  if (zone.ceiling) text += "@" + number(*zone.ceiling);
  return text;
}

std::string zones_text(const std::vector<blockage_zone>& zones) {
  std::string text;
  for (const blockage_zone& z : zones) text += (text.empty() ? "" : ";") + zone_text(z);
  return text;
}

bool hides(const blockage_zone& zone, const look_angles& look) {
  if (zone.ceiling && !(look.elevation < *zone.ceiling)) return false;
  const double r = look.relative_azimuth;
  return zone.from <= zone.to ? r >= zone.from && r <= zone.to : r >= zone.from || r <= zone.to;
}

std::optional<blockage_zone> hiding_zone(const std::vector<blockage_zone>& zones, const look_angles& look) {
  for (const blockage_zone& z : zones) {
    if (hides(z, look)) return z;
  }
  return std::nullopt;
}

}  // namespace kvnd::geo
