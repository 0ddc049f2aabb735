#include "daemon/upload/application_update.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

#include "common/package/signature.h"
#include "common/posix/error.h"
#include "daemon/core/system_actions.h"
#include "daemon/upload/manifest.h"
#include "daemon/upload/md5_digest.h"

namespace kvnd {

namespace {

constexpr const char* manifest_name = "manifest";

void check_files(const manifest& entries, received_list& files) {
  for (std::size_t i = 1; i < files.size(); ++i) {
    const auto entry = entries.find(files[i].name());
    if (entry == entries.end()) throw std::runtime_error("Extra files in application upload");
    io::binary::file_stream content = files[i].open();
    if (md5_hex(content) != entry->second.md5) {
      throw std::runtime_error("MD5 file checksum failed for application file");
    }
  }
  // The same file twice must not stand in for a missing one.
  const auto present = [&](const std::string& name) {
    for (std::size_t i = 1; i < files.size(); ++i) {
      if (files[i].name() == name) return true;
    }
    return false;
  };
  bool complete = files.size() - 1 == entries.size();
  for (const auto& [name, entry] : entries) complete = complete && present(name);
  if (!complete) throw std::runtime_error("Files missing in application upload");
}

void write_file(const received_file& file, const std::string& destination, mode_t mode) {
  if (::unlink(destination.c_str()) < 0 && errno != ENOENT) posix::throw_errno();
  io::binary::file_stream in = file.open();
  io::binary::file_stream out(destination, O_WRONLY | O_CREAT | O_TRUNC, mode);
  char block[1024];
  while (const std::size_t got = in.read_some(block, sizeof block)) out.write(block, got);
  out.close();
}

}  // namespace

bool is_application_package(const received_list& files) {
  return !files.empty() && files.front().name() == manifest_name;
}

manifest check_application(received_list& files) {
  manifest entries = read_manifest(files.front().path());
  check_files(entries, files);
  return entries;
}

package_signature check_signature(received_list& files, const manifest& entries, const application_key* key) {
  std::ifstream in(files.front().path(), std::ios::binary);
  if (!in) throw std::runtime_error("failed to open manifest");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const tarv::package::signed_manifest split = tarv::package::split_signature(text);
  if (key == nullptr)
    return split.signature_lines == 0 ? package_signature::not_signed : package_signature::not_checked;
  const auto refused = [](const std::string& reason) {
    return std::runtime_error("Application package refused: " + reason);
  };
  if (split.signature_lines == 0) throw refused("not signed");
  if (split.signature_lines > 1) throw refused("more than one signature");
  // check_application has matched the files to the manifest one to one.
  std::map<std::string, tarv::package::sha256_digest> digests;
  for (std::size_t i = 1; i < files.size(); ++i) {
    io::binary::file_stream content = files[i].open();
    digests[files[i].name()] = sha256_of(content);
  }
  if (digests.size() != entries.size()) throw refused("files do not match the manifest");
  if (!key->verifies(tarv::package::signed_content(split.unsigned_text, digests), split.signature)) {
    throw refused("signature not valid for APPLICATION-KEY");
  }
  return package_signature::valid;
}

void install_application(received_list& files, const manifest& entries, const std::string& root) {
  for (std::size_t i = 1; i < files.size(); ++i) {
    // at() throws for a name without an entry; check_files has already refused such names.
    const manifest_entry& entry = entries.at(files[i].name());
    const std::string destination = root + entry.directory + "/" + files[i].name();
    try {
      write_file(files[i], destination, entry.mode);
    } catch (const std::exception& failure) {
      throw std::runtime_error("unable to install application file '" + destination + "': " + failure.what());
    }
  }
}

void stop_replaced_programs() {
  for (const char* program : {"lcd", "tarvc"}) system_actions::stop_processes(program);
}

}  // namespace kvnd
