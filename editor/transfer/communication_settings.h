#pragma once
// How the editor reaches a unit, read from the document's properties each
// time an operation starts.

#include <cstdint>
#include <optional>

#include "common/net/address.h"
#include "editor/transfer/transfer_ui.h"

namespace editor {

class tarv_document;

struct communication_settings {
  // The "address" property; none while it is absent or 0.
  std::optional<net::ipv4> address;
  // kbit/s of the file transfer ("wan-rate", 256); 0 when the wide-area mode
  // ("wan-enable", 1) is off, and then uploads and log downloads go over the
  // TCP stream service and the commands.
  std::uint32_t rate = 256;
  // "tos-enable" (1): the command client's and the TCP sessions' sockets
  // carry the type of service 0xC0.
  bool mark_type_of_service = true;

  // The unit's address; fails with "property not found!" when there is none.
  net::ipv4 unit() const;
  bool wide_area() const { return rate != 0; }
};

// The settings the document's properties hold, with their defaults.
communication_settings settings_of(tarv_document& document);

// As the operations start: when the document has no address the Properties
// dialog is shown first; an address still missing fails with "property not
// found!".
communication_settings read_settings(tarv_document& document, properties_dialog& dialog);

}  // namespace editor
