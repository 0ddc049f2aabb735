#pragma once
// The converter profile as the modem's registration extra "C1": a code byte,
// presence flags, then the enabled blocks with big-endian fields.

#include <cstdint>
#include <span>
#include <vector>

#include "editor/document/converter_profile.h"

namespace editor {

// True when any part of the profile is enabled, so that the extra is sent.
bool has_converter_extra(const converter_profile& profile);

std::vector<std::uint8_t> encode_converter_extra(const converter_profile& profile);

// Overwrites the fields of every block the extra holds and enables it,
// disables every block it lacks; presence flags of 0 change nothing. An extra
// shorter than its flags announce fails with "invalid hex data".
void apply_converter_extra(converter_profile& profile, std::span<const std::uint8_t> extra);

}  // namespace editor
