#pragma once
// The predicted schedule: for each handoff, bound transition, transmit
// mute (by the position) and its end, and loss of all coverage of a
// replayed voyage, what the unit's look-ahead foretold a given time before
// it, against when it happened.

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tools/replay/voyage_replay.h"

namespace replay {

struct schedule_row {
  happening actual;
  double asked = 0;                 // when the look-ahead was asked (after that tick)
  std::optional<double> predicted;  // when it said it would happen; nothing when it did not foretell it
  std::string otherwise;            // why not: "no course", "not foreseen", what it foretold instead
  bool course_changing = false;
};

// The times to ask the look-ahead at: lead seconds before each happening.
std::vector<double> asking_times(const std::vector<happening>& happened, double lead);

// happened and the forecasts taken at asking_times(happened, lead), in that
// order.
std::vector<schedule_row> compare(const std::vector<happening>& happened, const std::vector<forecast_taken>& forecasts,
                                  double lead);

// "handoff to [2(1)] Europe East", as the look-ahead says it.
std::string happening_text(const happening& h, const kvnd::service_area_table& areas);

// The table: what happened, when, when it was foretold, the difference.
void write_schedule(std::ostream& out, const std::vector<schedule_row>& rows, const kvnd::service_area_table& areas,
                    double lead, bool dated, double start);

}  // namespace replay
