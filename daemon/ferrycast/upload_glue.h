#pragma once
// Maps every transfer name of the file-transfer server onto the upload
// manager: a get reads the item the upload manager opens for the name, a
// put lands in a temporary file ("/tmp/<name>-XXXXXX") that the upload
// manager applies once every packet has arrived. "pack" is a package and
// "lzma" an LZMA-compressed one; the upload manager unpacks them first.
// Main thread only.

#include <cstdint>
#include <string>

#include "daemon/ferrycast/file_storage.h"
#include "daemon/ferrycast/v2/server_handler.h"
#include "daemon/upload/received_file.h"

namespace kvnd {

class ferrycast_upload_glue final : public ferrycast::v2::server::handler {
 public:
  // A put's temporary file. Deleted with the storage unless the put
  // completed and the file went on to the upload manager.
  class ofstream final : public ferrycast::ofstorage {
   public:
    explicit ofstream(received_file::created file);

    // Keeps the size the client announced.
    void reserve(std::uint32_t size) override { announced_ = size; }
    std::uint32_t announced() const { return announced_; }
    void opened_by(net::ipv4 client) override { client_ = client; }
    net::ipv4 client() const { return client_; }
    // The received file, closed; the storage has done its work.
    received_file take();

   private:
    received_file file_;
    std::uint32_t announced_ = 0;
    net::ipv4 client_;
  };

  // "invalid name" when no item matches the name or the item refuses.
  ref_ptr<ferrycast::istorage> open_input(const std::string& name) override;
  // "invalid file name" for a name with "/" or one too long for a path.
  ref_ptr<ferrycast::ostorage> open_output(const std::string& name) override;
  // Hands the received file, or a package to be unpacked, to the upload
  // manager, which applies it on its own thread. A package that cannot be
  // unpacked is reported as an event and nothing of it is applied.
  void complete(const std::string& name, ferrycast::ostorage& storage) override;
};

}  // namespace kvnd
