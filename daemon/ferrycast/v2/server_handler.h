#pragma once
// What the server asks of the owner of a transfer's name: the content of a
// get, the storage of a put, and what to do with a put once every packet
// has arrived. Called on the main thread.

#include <string>

#include "daemon/core/referenced.h"
#include "daemon/ferrycast/storage.h"

namespace kvnd::ferrycast::v2::server {

class handler {
 public:
  virtual ~handler() = default;

  // For a get: the named content, or nothing.
  virtual ref_ptr<istorage> open_input(const std::string& name) = 0;
  // For a put: where the named file goes, or nothing.
  virtual ref_ptr<ostorage> open_output(const std::string& name) = 0;
  // A put has received every packet into storage.
  virtual void complete(const std::string& name, ostorage& storage) = 0;
};

}  // namespace kvnd::ferrycast::v2::server
