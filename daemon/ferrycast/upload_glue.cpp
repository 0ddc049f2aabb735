/*
 * Connects the file-transfer server to the upload manager. A get opens an item by name; a put
 * writes into a temporary file, which complete() takes back out of its storage, unpacks if the
 * name asks for it, and passes on for applying.
 */
#include "ferrycast/upload_glue.h"

#include <unistd.h>

#include <stdexcept>
#include <utility>

#include "core/event.h"
#include "io/buffered_file_input.h"
#include "upload/package.h"
#include "upload/socket_lzma_decoder_stream.h"
#include "upload/upload_manager.h"

namespace kvnd {

// The base is initialised first and takes the open file; disown() then hands over the path, so
// from here on this destructor has to unlink it.
ferrycast_upload_glue::ofstream::ofstream(received_file file)
    : ofstorage(std::move(file.file())), name_(file.name()), path_(file.disown()) {}

ferrycast_upload_glue::ofstream::~ofstream() {
  if (!path_.empty()) ::unlink(path_.c_str());
}

received_file ferrycast_upload_glue::ofstream::take() {
  file().seek(0);
  // Leaves path_ empty, so the destructor no longer unlinks a file that now belongs to the caller.
  return received_file(name_, std::exchange(path_, {}), std::move(file()));
}

ref_ptr<ferrycast::istorage> ferrycast_upload_glue::open_input(const std::string& name) {
  upload_manager* uploads = upload_manager::instance();
  if (uploads == nullptr) throw std::runtime_error("invalid name");
  return make_referenced<ferrycast::ifstorage>(uploads->open_for_reading(name));
}

ref_ptr<ferrycast::ostorage> ferrycast_upload_glue::open_output(const std::string& name) {
  return make_referenced<ofstream>(received_file::create(name));
}

void ferrycast_upload_glue::complete(const std::string& name, ferrycast::ostorage& storage) {
  // A storage that did not come from open_output() throws std::bad_cast here.
  auto& upload = dynamic_cast<ofstream&>(storage);
  received_file file = upload.take();
  received_list files;
  if (name == "pack" || name == "lzma") {
    io::binary::buffered_file_input in(file.file());
    try {
      if (name == "pack") {
        unpack(in, files);
      } else {
        unpack_lzma(upload.announced(), in, files);
      }
    } catch (const std::exception& failure) {
      // The client has already been told that every packet arrived: the
      // event log is the only place left to say that nothing was applied.
      log_event(severity::major, category::config, "Upload of \"" + name + "\" not applied: " + failure.what());
      // Skips apply(), so entries unpacked before the failure are dropped too.
      return;
    }
  } else {
    files.push_back(std::move(file));
  }
  upload_manager::apply(std::move(files));
}

}  // namespace kvnd
