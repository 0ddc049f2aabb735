#pragma once
// The replayed voyage as a PNG map over the shipped coastline: the service
// bounds and coordinated areas, the track coloured by beam, the stretches
// with transmission inhibited marked in red, and a legend. Drawn offscreen
// with Qt's painter; a QGuiApplication must exist (for the fonts).

#include <string>
#include <vector>

#include "coastline.h"
#include "geo/coordinated_area_file.h"
#include "voyage_replay.h"

namespace replay {

struct map_request {
  std::string title;
  std::string period;  // the track's time span, as the timeline writes it
  int width = 1600;
  int height = 1000;
};

// Fails with a runtime error when the file cannot be written.
void draw_map(const std::string& png_path, const map_request& request, const replay_result& result,
              voyage_replay& unit, const std::vector<coast_segment>& coastline,
              const std::vector<kvnd::geo::coordinated_area_record>& coordinated);

}  // namespace replay
