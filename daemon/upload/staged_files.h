#pragma once
// Files stored together, so that a stop at any moment (a kill, a power cut)
// leaves either all of them as they were or all of them new, and so that
// the moment they change costs the main thread one system call.
//
// The files of the service database's directory ("…/db") are replaced
// whole: a next generation of the directory is made beside it ("…/db.next":
// the set's files, and a hard link to every other file the directory holds),
// flushed to storage and named in a journal ("…/db.journal"), the moment the
// set becomes the unit's. The two directories are then exchanged in one
// rename (renameat2 RENAME_EXCHANGE), and the old generation goes. Files of
// the set elsewhere (a coordinated areas file kept outside the directory)
// are written beside their targets ("<target>.staged") and renamed over
// them at the same moment. Where the directory cannot be exchanged (a file
// system without the exchange, something in the directory that cannot be
// linked), the set's files are renamed into it one by one instead.
//
// A start that finds a journal finishes what it names; a next generation or
// staged files without one are removed. One set at a time.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kvnd {

class staged_files {
 public:
  // dir: the directory whose files the set replaces.
  explicit staged_files(std::string dir);
  staged_files(const staged_files&) = delete;
  staged_files& operator=(const staged_files&) = delete;
  // Removes what a set that was never committed wrote.
  ~staged_files();

  // Copies the file at source as the set's file for target, with
  // permissions 0666 less the process mask. A later file for the same
  // target replaces the earlier.
  void add(const std::string& source, const std::string& target);
  bool empty() const { return inside_.empty() && outside_.empty(); }

  // Completes the next generation, flushes it to storage and writes the
  // journal: from here on a restart finishes the set.
  void commit();
  // Puts the set in place: one rename of the directory, and one per file
  // kept elsewhere.
  void switch_in();
  // Flushes the switch to storage, removes the old generation and the
  // journal.
  void finish();

  // At start, before anything reads the directory: finishes a set whose
  // journal a stop left behind, removes a generation it left unfinished.
  // Returns the number of files of the set it finished.
  static std::size_t recover(const std::string& dir);

  static std::string staged_path(const std::string& target) { return target + ".staged"; }

 private:
  void discard() noexcept;

  std::string dir_;
  std::string next_;
  std::string journal_;
  bool exchange_ = true;              // the directory is exchanged whole
  std::vector<std::string> inside_;   // names of the set's files in dir_
  std::vector<std::string> outside_;  // targets of the set's files elsewhere
  bool started_ = false;              // next_ made
  bool committed_ = false;
};

// Removes from dir what interrupted stores left beside the files whose names
// ours() accepts: their staged copies ("<name>.staged") and the temporary
// files of io::replace_file ("<name>.XXXXXX"). Returns the names removed.
std::vector<std::string> remove_stale_temporaries(const std::string& dir,
                                                  const std::function<bool(std::string_view)>& ours);

}  // namespace kvnd
