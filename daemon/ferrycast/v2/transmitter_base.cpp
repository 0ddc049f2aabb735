/*
 * Sends one file through the engine, which reads it through an adapter over the derived class;
 * size() is asked first, so its failure opens no socket.
 */
#include "daemon/ferrycast/v2/transmitter_base.h"

namespace kvnd::ferrycast::v2::client {

void transmitter_base::put(std::string_view name) {
  const packet_geometry geometry = engine::client_geometry(size());
  transfer_socket socket(*this);
  storage from(*this);
  engine::observer nobody;
  engine::put(*this, parameters(), name, geometry, from, nobody);
}

void transmitter_base::storage::read(std::uint32_t offset, void* buffer, std::uint32_t length) {
  owner_.read(offset, buffer, length);
}

}  // namespace kvnd::ferrycast::v2::client
