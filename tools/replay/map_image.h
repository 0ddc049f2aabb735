#pragma once
// The replayed voyage as a PNG map over the shipped coastline: the service
// bounds and coordinated areas, the track coloured by beam, the stretches
// with transmission inhibited marked in red, and a legend. Drawn offscreen
// with Qt's painter; a QGuiApplication must exist (for the fonts).

#include <string>
#include <vector>

#include "common/geo/coastline.h"
#include "common/geo/coordinated_area_file.h"
#include "tools/replay/replay_report.h"
#include "tools/replay/voyage_replay.h"

namespace replay {

using kvnd::geo::coast_segment;

struct map_request {
  std::string title;
  std::string period;  // the track's time span, as the timeline writes it
  int width = 1600;
  int height = 1000;
};

// The legend's rows below the title and the period, in order: the beams on
// the track (a solid line in the beam's colour), the areas whose service
// bounds are in the picture but not on the track (dashed), what the dashed
// edges are, the coordinated areas' boxes by whether they forbid
// transmission (those in the picture), the stretches with transmission
// inhibited and the handoff mark.
struct legend_entry {
  enum class mark { beam, bound_edge, coordinated_forbidden, coordinated_allowed, inhibited, handoff };
  mark kind;
  colour shade;  // of the line or the box
  std::string text;
};
std::vector<legend_entry> legend_entries(const map_request& request, const replay_result& result, voyage_replay& unit,
                                         const std::vector<kvnd::geo::coordinated_area_record>& coordinated);

// Fails with a runtime error when the file cannot be written.
void draw_map(const std::string& png_path, const map_request& request, const replay_result& result, voyage_replay& unit,
              const std::vector<coast_segment>& coastline,
              const std::vector<kvnd::geo::coordinated_area_record>& coordinated);

}  // namespace replay
