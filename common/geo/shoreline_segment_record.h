#pragma once
// The segment record beside a shoreline database: the longest great-circle
// segment between consecutive vertices of the coastline the database was
// built from. The database measures to vertices only, so a position's
// distance to the coast it holds is never more than half that segment
// short of the vertex distance; the unit adds that half to its shoreline
// limits. A small text file whose name is the data file's with
// ".max-segment" appended, one "key value" a line, "#" comments:
//
//   max-segment-km 0.499981
//   data-bytes 95061234
//   source gmt coast -Df (GSHHG, full resolution), densified to 0.5 km
//
// data-bytes is the size of the data file it was written for, so that a
// record left beside another database is not believed. Keys it does not know
// are passed over.

#include <cstdint>
#include <optional>
#include <string>

namespace kvnd::geo {

struct shoreline_segment_record {
  double max_segment_km = 0;
  std::uint64_t data_bytes = 0;
  std::string source;  // where the coastline came from, in words

  friend bool operator==(const shoreline_segment_record&, const shoreline_segment_record&) = default;
};

// Where the record of the database with this data file lives.
std::string segment_record_path(const std::string& data_path);

std::string format_segment_record(const shoreline_segment_record& record);
// Fails with a runtime error naming `where` when a line is not "key value",
// max-segment-km is not a positive finite number or data-bytes not a count,
// or either is missing.
shoreline_segment_record parse_segment_record(const std::string& text, const std::string& where);

// The record beside the data file, if there is one; fails as above, and when
// the record was written for a data file of another size.
std::optional<shoreline_segment_record> read_segment_record(const std::string& data_path);

}  // namespace kvnd::geo
