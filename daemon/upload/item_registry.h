#pragma once
// The named items that can be read out of the unit or written into it, each
// under a name pattern with the callback of the manager that owns it.
// Used on the main thread only.

#include <string>
#include <string_view>
#include <vector>

#include "common/io/file_stream.h"
#include "daemon/upload/item_stage.h"

namespace kvnd {

// One call of an item's callback.
struct item_transfer {
  // true: the item is being downloaded; false: a received file is applied.
  bool reading;
  // The requested name, which the item's pattern matched.
  const std::string& name;
  // Download: the callback may name an existing file to send. Upload: the
  // received temporary file.
  std::string path;
  // Download: the callback may instead supply an open file positioned at its
  // start. Upload: the received file, open at its start; the callback may
  // move it out to keep it, otherwise it is closed after the call.
  io::binary::file_stream file;
};

// Returns false to refuse the transfer.
using item_callback = bool (*)(void* context, item_transfer& transfer);

// Whether name matches pattern: the two agree up to a "*" or "?" in the
// pattern, which accepts any rest of the name (also none), or up to the end
// of both. "modem-config-*" matches "modem-config-3" and "modem-config-";
// "flash" matches only "flash".
bool name_matches(std::string_view name, std::string_view pattern);

class item_registry {
 public:
  struct entry {
    std::string pattern;
    item_callback callback;
    void* context;
    // Items of the service database take uploads as part of a set applied
    // whole (item_stage.h); without one, the callback applies an upload.
    stage_factory stage;
  };

  // False when the same pattern, callback and context are registered already.
  bool add(std::string pattern, item_callback callback, void* context, stage_factory stage = nullptr);
  // Whether an entry was removed.
  bool remove(const std::string& pattern, item_callback callback, void* context);
  // The first entry, in registration order, whose pattern matches name.
  const entry* find(std::string_view name) const;

 private:
  std::vector<entry> entries_;
};

}  // namespace kvnd
