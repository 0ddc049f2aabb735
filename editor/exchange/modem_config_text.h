#pragma once
// The modem configuration file of one service area: chunks, each opened by a
// "#ModemType:" line. Type -1 carries the converter profile as the "C1"
// registration extra; the other types are the stored modem configurations.

#include <cstdint>
#include <istream>
#include <ostream>

#include "editor/document/tarv_document.h"

namespace editor {

void write_modem_config_text(tarv_document& document, std::int64_t id, std::ostream& out);

// Stores every chunk as it ends: the converter chunk as the profile of the
// service area (the default, disabled profile when it holds no "C1" extra),
// any other as the modem configuration of its type, keeping the other types.
// Fails with "chunk buffer overrun" for a chunk of more than 16,383 bytes and
// with "invalid hex data" for a malformed extra; chunks stored before a
// failure stay in the document.
void read_modem_config_text(tarv_document& document, std::int64_t id, std::istream& in);

}  // namespace editor
