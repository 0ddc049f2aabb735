#pragma once
// Transfer items as the daemon's managers register them, for tests of the
// ways files reach the upload manager: "config-*" downloads the file of its
// name from a directory and records every file applied to it (on the main
// thread, where items live); "generated" hands over an open file;
// "refusing" refuses everything. settled() says when the uploads handed
// over have been applied.

#include <fcntl.h>

#include <ostream>
#include <string>
#include <vector>

#include "common/io/file_stream.h"
#include "daemon/upload/item_registration.h"
#include "daemon/upload/upload_manager.h"
#include "tests/support/bytes.h"
#include "tests/support/scratch_dir.h"

namespace tarv::testing {

struct applied {
  std::string name;
  bytes content;
  friend bool operator==(const applied&, const applied&) = default;
  friend std::ostream& operator<<(std::ostream& out, const applied& a) {
    return out << a.name << " (" << a.content.size() << " bytes)";
  }
};

class recording_items {
 public:
  explicit recording_items(const scratch_dir& dir) : dir_(dir) {}

  bool config(kvnd::item_transfer& t) {
    if (t.reading) {
      t.path = dir_.file(t.name);
      return true;
    }
    bytes content(static_cast<std::size_t>(t.file.size()));
    t.file.read(content.data(), content.size());
    received.push_back({t.name, content});
    if (read_file(t.path) != std::string(content.begin(), content.end())) received.push_back({"path differs", {}});
    return true;
  }
  bool generated(kvnd::item_transfer& t) {
    if (!t.reading) return false;
    t.file = io::binary::file_stream(dir_.file("generated"), O_RDONLY);
    return true;
  }
  bool refusing(kvnd::item_transfer&) { return false; }

  std::vector<applied> received;

 private:
  const scratch_dir& dir_;
  kvnd::item_registration config_ = kvnd::item_registration::bind<&recording_items::config>("config-*", *this);
  kvnd::item_registration generated_ = kvnd::item_registration::bind<&recording_items::generated>("generated", *this);
  kvnd::item_registration refusing_ = kvnd::item_registration::bind<&recording_items::refusing>("refusing", *this);
};

// Whether every upload handed to uploads so far has been applied or refused
// (main thread).
inline bool settled(kvnd::upload_manager& uploads) {
  for (const kvnd::upload_outcome& o : uploads.outcomes().after(0)) {
    if (o.now == kvnd::upload_outcome::applying) return false;
  }
  return true;
}

}  // namespace tarv::testing
