#pragma once
// The service bounds and coordinated areas records as the document stores
// them: read in any form the unit's files have had, always written as
// version 1.

#include <cstdint>
#include <span>
#include <vector>

#include "common/geo/coordinated_area_file.h"
#include "common/geo/service_bound_file.h"

namespace editor {

// Fails with "Underflow error occured while reading service bounds data" when
// the record ends early, and with "unexpected service bound file format" for
// a later version.
std::vector<kvnd::geo::bound_record> decode_service_bounds(std::span<const std::uint8_t> stored);
std::vector<std::uint8_t> encode_service_bounds(const std::vector<kvnd::geo::bound_record>& bounds);

// Fails with "Up-rev database formats are not supported." for a version
// above 1, and with io::underflow when the record ends early.
std::vector<kvnd::geo::coordinated_area_record> decode_coordinated_areas(std::span<const std::uint8_t> stored);
std::vector<std::uint8_t> encode_coordinated_areas(const std::vector<kvnd::geo::coordinated_area_record>& areas);

}  // namespace editor
