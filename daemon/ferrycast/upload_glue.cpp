#include "daemon/ferrycast/upload_glue.h"

#include <stdexcept>
#include <utility>

#include "daemon/upload/upload_manager.h"

namespace kvnd {

ferrycast_upload_glue::ofstream::ofstream(received_file::created file)
    : ofstorage(std::move(file.writing)), file_(std::move(file.file)) {}

received_file ferrycast_upload_glue::ofstream::take() {
  this->file().close();
  return std::move(file_);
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
  auto& upload = dynamic_cast<ofstream&>(storage);
  const upload_origin from{upload.client(), upload_outcome::file_transfer};
  received_file file = upload.take();
  if (name == "pack" || name == "lzma") {
    upload_manager::apply_package(from, name, std::move(file), upload.announced());
    return;
  }
  received_list files;
  files.push_back(std::move(file));
  upload_manager::apply(from, name, std::move(files));
}

}  // namespace kvnd
