/*
 * Keeps a transfer socket open for the length of one get, while the engine runs the protocol and
 * stores through an adapter over the derived class's virtual functions.
 */
#include "daemon/ferrycast/v2/receiver_base.h"

namespace kvnd::ferrycast::v2::client {

std::uint32_t receiver_base::get(std::string_view name) {
  transfer_socket socket(*this);
  storage into(*this);
  engine::observer nobody;
  return engine::get(*this, parameters(), name, into, nobody);
}

void receiver_base::storage::reserve(std::uint32_t size) { owner_.reserve(size); }

void receiver_base::storage::write(std::uint32_t offset, const void* buffer, std::uint32_t length) {
  owner_.write(offset, buffer, length);
}

}  // namespace kvnd::ferrycast::v2::client
