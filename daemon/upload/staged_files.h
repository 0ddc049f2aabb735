#pragma once
// Files stored together, so that a stop at any moment (a kill, a power cut)
// leaves either all of them as they were or all of them new: each is first
// written beside its target ("<target>.staged"); once all are flushed to
// storage, a journal naming them is written (the moment the set becomes the
// unit's); then each is renamed over its target, and when the renames are
// flushed too the journal goes. A start that finds a journal finishes its
// renames; staged files without one are removed.
//
// One set at a time: the upload manager applies uploads one after another.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kvnd {

class staged_files {
 public:
  explicit staged_files(std::string journal) : journal_(std::move(journal)) {}
  staged_files(const staged_files&) = delete;
  staged_files& operator=(const staged_files&) = delete;
  // Removes the staged files of a set that was never committed.
  ~staged_files();

  // Copies the file at source beside target, with permissions 0666 less the
  // process mask. A later file for the same target replaces the earlier.
  void add(const std::string& source, const std::string& target);
  bool empty() const { return targets_.empty(); }
  const std::vector<std::string>& targets() const { return targets_; }

  // Flushes the staged files to storage and writes the journal: from here
  // on a restart finishes the set.
  void commit();
  // Renames every staged file over its target (cheap: the main thread does
  // it, so that the files change together with what the unit holds of them).
  void switch_in();
  // Flushes the renames to storage and removes the journal.
  void finish();

  // At start, before anything reads the targets: finishes the renames of a
  // journal that a stop left behind and removes it. Returns the targets it
  // moved.
  static std::vector<std::string> recover(const std::string& journal);

  static std::string staged_path(const std::string& target) { return target + ".staged"; }

 private:
  void discard() noexcept;

  std::string journal_;
  std::vector<std::string> targets_;
  bool committed_ = false;
};

// Removes from dir what interrupted stores left beside the files whose names
// ours() accepts: their staged copies ("<name>.staged") and the temporary
// files of io::replace_file ("<name>.XXXXXX"). Returns the names removed.
std::vector<std::string> remove_stale_temporaries(const std::string& dir,
                                                  const std::function<bool(std::string_view)>& ours);

}  // namespace kvnd
