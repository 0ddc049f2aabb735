#pragma once
// How a configuration item takes a received file as part of a set that is
// applied whole. The upload manager asks the item's owner for a stage per
// received file (on the main thread), lets each stage read and check its
// file on its own thread, stores the accepted files together (written beside
// their targets, then renamed over them in one step on the main thread, so
// that a restart finds either the old set or the new one), and then lets
// each stage take what it read, on the main thread.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kvnd {

class item_stage;

// The stages of one upload, in the order their files arrived.
class staged_set {
 public:
  struct entry {
    std::string name;
    std::unique_ptr<item_stage> stage;
    bool accepted = false;  // read and checked without a failure
  };

  std::vector<entry>& entries() { return entries_; }
  const std::vector<entry>& entries() const { return entries_; }
  // The last accepted stage named name before position at (at = size():
  // in the whole set).
  const item_stage* accepted_before(std::size_t at, std::string_view name) const;
  // Whether a stage named name is accepted anywhere in the set.
  bool accepts(std::string_view name) const;

 private:
  std::vector<entry> entries_;
};

class item_stage {
 public:
  virtual ~item_stage() = default;

  // The upload manager's thread. Reads and checks the received file at
  // path; a failure refuses this item (its event says why) and the others
  // go on. set is the whole upload, at the position of this stage; stages
  // before it are prepared already.
  virtual void prepare(const std::string& path, const staged_set& set, std::size_t at) = 0;
  // The upload manager's thread, once every stage is prepared: what depends
  // on which of the others were accepted. Nothing by default.
  virtual void settle(const staged_set&) {}
  // Where the received file is stored; empty when the item keeps nothing of
  // it (the file is then dropped without a word).
  virtual std::string target() const = 0;
  // Main thread, once the files of the set are in place: takes what prepare
  // read.
  virtual void take() = 0;
};

// Makes the stage of an item for a received file of that name (main
// thread). May fail to refuse the file at once (with its event), or give
// none when the item takes nothing of it (without a word).
using stage_factory = std::unique_ptr<item_stage> (*)(void* context, const std::string& name);

}  // namespace kvnd
