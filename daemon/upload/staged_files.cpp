/*
 * Replaces a group of files through a sequence that a restart can resume: add() copies the new
 * content beside the old, commit() flushes those copies and then writes a journal naming them,
 * switch_in() renames them into place, and finish() flushes the renames before dropping the old
 * content and the journal. The journal divides the two outcomes: without it recover() throws the
 * next generation away, with it recover() repeats the renames. The steps must run in that order,
 * because each relies on what the one before it left on storage. The inside and outside lists and
 * the exchange flag carry the set from step to step.
 */
#include "daemon/upload/staged_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

#include "common/io/file_stream.h"
#include "common/io/replace_file.h"
#include "common/posix/error.h"

namespace kvnd {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view journal_header = "staged set 2";
constexpr std::string_view exchange_mode = "exchange";
constexpr std::string_view move_mode = "move";

std::string directory_of(const std::string& path) {
  const std::string dir = fs::path(path).parent_path().string();
  // A bare file name such as "areas" has no parent part; "." gives open() a directory it can take.
  return dir.empty() ? "." : dir;
}

// Flushes the file system that holds dir: every file written there, and
// the names in its directories, reach storage in one call instead of one
// flush a file.
void flush_file_system(const std::string& dir) {
  io::binary::file_stream at(dir, O_RDONLY | O_DIRECTORY);
  posix::check(::syncfs(at.fd()));
}

void flush_directory(const std::string& dir) {
  io::binary::file_stream at(dir, O_RDONLY | O_DIRECTORY);
  at.sync();
}

// O_TRUNC lets a second copy to the same destination replace a longer first one without leaving
// its tail.
void copy_file(const std::string& source, const std::string& destination) {
  io::binary::file_stream in(source, O_RDONLY);
  io::binary::file_stream out(destination, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  char block[64 * 1024];
  while (const std::size_t got = in.read_some(block, sizeof block)) out.write(block, got);
  out.close();
}

// A rename whose source is gone already (moved by an earlier run) is done.
void rename_if_there(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) < 0 && errno != ENOENT) posix::throw_errno();
}

// 0 stands for a path that cannot be examined, so a missing directory does not match a recorded
// inode.
ino_t inode_of(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// Whether the two directories were exchanged; false where the file system
// cannot exchange them.
bool exchange(const std::string& next, const std::string& dir) {
  if (::renameat2(AT_FDCWD, next.c_str(), AT_FDCWD, dir.c_str(), RENAME_EXCHANGE) == 0) return true;
  // These codes mean the exchange is not possible here, and the caller moves file by file instead;
  // other failures are thrown.
  if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP || errno == EXDEV) return false;
  posix::throw_errno();
}

void move_into(const std::string& next, const std::string& dir, const std::vector<std::string>& names) {
  for (const std::string& name : names) rename_if_there(next + "/" + name, dir + "/" + name);
}

// Where the generations and the journal of dir lie: beside it, or for a
// directory without a name of its own (".", "/") inside it.
std::string base_of(const std::string& dir) {
  // "/srv/db" gives "/srv/db", hence "/srv/db.next" beside it; "." gives "./configuration", hence
  // "./configuration.next" within it.
  const fs::path path = fs::path(dir).lexically_normal();
  if (!path.has_filename() || path.filename() == "." || path.filename() == "..") {
    return (path / "configuration").string();
  }
  return path.string();
}

// Same test as in base_of(): where it fails, the next generation lies inside dir, and a directory
// cannot trade places with its own descendant.
bool can_be_exchanged(const std::string& dir) {
  const fs::path path = fs::path(dir).lexically_normal();
  return path.has_filename() && path.filename() != "." && path.filename() != "..";
}

struct journal_content {
  bool exchange = true;
  // Inode of the next generation at commit. An inode follows its directory through a rename, so
  // finding it under the directory's own name proves that the exchange happened.
  ino_t next_inode = 0;
  std::vector<std::string> inside;
  std::vector<std::string> outside;
};

// One value a line, with a count before each list. Exchanging inode 77 with one inside file
// "areas" and nothing outside gives: staged set 2, exchange, 77, 1, areas, 0, end.
std::string journal_text(const journal_content& j) {
  std::ostringstream text;
  text << journal_header << '\n' << (j.exchange ? exchange_mode : move_mode) << '\n' << j.next_inode << '\n';
  text << j.inside.size() << '\n';
  for (const std::string& name : j.inside) text << name << '\n';
  text << j.outside.size() << '\n';
  for (const std::string& target : j.outside) text << target << '\n';
  text << "end\n";
  return text.str();
}

// into must arrive empty, since its size is compared with the count. Reading stops once the count
// is reached, which leaves the next list's count line in the stream.
bool read_lines(std::istream& in, std::vector<std::string>& into) {
  std::string line;
  std::size_t count = 0;
  if (!std::getline(in, line)) return false;
  std::istringstream(line) >> count;
  while (into.size() < count && std::getline(in, line)) into.push_back(line);
  return into.size() == count;
}

// The journal, when it reads whole.
std::optional<journal_content> read_journal(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  journal_content j;
  if (!std::getline(in, line) || line != journal_header || !std::getline(in, line)) return std::nullopt;
  if (line != exchange_mode && line != move_mode) return std::nullopt;
  j.exchange = line == exchange_mode;
  if (!std::getline(in, line)) return std::nullopt;
  std::istringstream(line) >> j.next_inode;
  if (!read_lines(in, j.inside) || !read_lines(in, j.outside)) return std::nullopt;
  // The closing line tells a complete journal from one cut off after its last name.
  if (!std::getline(in, line) || line != "end") return std::nullopt;
  return j;
}

// Six letters or digits match an ordinary extension such as "backup" too, so the suffix alone does
// not decide: the caller also checks the name before it.
bool is_temporary_suffix(std::string_view suffix) {
  if (suffix == "staged") return true;
  return suffix.size() == 6 &&
         std::all_of(suffix.begin(), suffix.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

}  // namespace

// next_ and journal_ are built from the normalized dir_, so dir_ has to stay declared ahead of
// them.
staged_files::staged_files(std::string dir)
    : dir_(fs::path(dir).lexically_normal().string()),
      next_(base_of(dir_) + ".next"),
      journal_(base_of(dir_) + ".journal"),
      exchange_(can_be_exchanged(dir_)) {}

staged_files::~staged_files() { discard(); }

void staged_files::add(const std::string& source, const std::string& target) {
  // Compared as normalized text: for "/srv/db", the target "/srv/x/../db/areas" counts as inside.
  if (fs::path(directory_of(target)).lexically_normal() != fs::path(dir_)) {
    copy_file(source, staged_path(target));
    if (std::find(outside_.begin(), outside_.end(), target) == outside_.end()) outside_.push_back(target);
    return;
  }
  if (!started_) {
    // What an earlier run left unfinished goes first.
    fs::remove_all(next_);
    struct stat status {};
    posix::check(::stat(dir_.c_str(), &status));
    // mkdir() fails on an existing directory, hence the removal first. The new directory takes
    // over the old one's permission bits, less the process mask, because it may end up in its
    // place.
    posix::check(::mkdir(next_.c_str(), status.st_mode & 07777));
    started_ = true;
  }
  const std::string name = fs::path(target).filename().string();
  copy_file(source, next_ + "/" + name);
  if (std::find(inside_.begin(), inside_.end(), name) == inside_.end()) inside_.push_back(name);
}

void staged_files::commit() {
  journal_content j;
  if (started_) {
    // The rest of the directory comes along, as links: unchanged files keep
    // their content without a copy.
    for (const auto& entry : fs::directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      // The set's own copy is already in next_; linking the old file over it would fail and
      // wrongly give up the exchange.
      if (std::find(inside_.begin(), inside_.end(), name) != inside_.end()) continue;
      // Links made before the loop gives up stay in next_: move_into() passes over them, and
      // finish() removes them with the directory.
      if (!exchange_ || !entry.is_regular_file() || ::link(entry.path().c_str(), (next_ + "/" + name).c_str()) != 0) {
        exchange_ = false;  // the set's files are moved in one by one instead
        break;
      }
    }
    flush_file_system(dir_);
  }
  // Targets that share a directory cost one flush between them.
  std::set<std::string> elsewhere;
  for (const std::string& target : outside_) elsewhere.insert(directory_of(target));
  for (const std::string& dir : elsewhere) flush_file_system(dir);
  // Read after the loop above, which may have cleared exchange_.
  j.exchange = exchange_;
  j.next_inode = started_ ? inode_of(next_) : 0;
  j.inside = inside_;
  j.outside = outside_;
  // Written after the flushes: a journal that reached storage ahead of the files it names would
  // make a restart install incomplete content.
  io::replace_file(journal_, journal_text(j));
  flush_directory(directory_of(journal_));
  committed_ = true;
}

void staged_files::switch_in() {
  if (started_) {
    if (exchange_ && !exchange(next_, dir_)) exchange_ = false;
    if (!exchange_) move_into(next_, dir_, inside_);
  }
  for (const std::string& target : outside_) rename_if_there(staged_path(target), target);
}

void staged_files::finish() {
  // The renames must be on storage before the journal goes, or a power cut could undo them with
  // nothing left to repeat them.
  if (started_) flush_file_system(dir_);
  for (const std::string& target : outside_) flush_file_system(directory_of(target));
  // After the exchange the next generation's place holds the old one.
  fs::remove_all(next_);
  posix::check(::unlink(journal_.c_str()));
  flush_directory(directory_of(journal_));
  inside_.clear();
  outside_.clear();
  started_ = false;
}

// Runs from the destructor, so failures are ignored rather than thrown.
void staged_files::discard() noexcept {
  if (committed_) return;  // the journal finishes them at the next start
  std::error_code ignored;
  if (started_) fs::remove_all(next_, ignored);
  for (const std::string& target : outside_) ::unlink(staged_path(target).c_str());
}

std::size_t staged_files::recover(const std::string& dir_given) {
  const std::string dir = fs::path(dir_given).lexically_normal().string();
  const std::string next = base_of(dir) + ".next";
  const std::string journal = base_of(dir) + ".journal";
  if (!fs::exists(journal)) {
    fs::remove_all(next);  // never committed
    return 0;
  }
  const std::optional<journal_content> j = read_journal(journal);
  std::size_t finished = 0;
  if (j) {
    // Take a recorded inode of 77. If next has it, the exchange is still due; if dir has it, the
    // exchange was done, and a second one would bring the old files back.
    if (!j->inside.empty()) {
      if (!j->exchange) {
        move_into(next, dir, j->inside);
      } else if (inode_of(dir) != j->next_inode && inode_of(next) == j->next_inode && !exchange(next, dir)) {
        // Not exchanged yet (the directory is not the next generation), and
        // the file system no longer exchanges: moved in file by file.
        move_into(next, dir, j->inside);
      }
      // Needed even when nothing moved here: the earlier run may have stopped between its renames
      // and their flush.
      flush_file_system(dir);
    }
    for (const std::string& target : j->outside) rename_if_there(staged_path(target), target);
    for (const std::string& target : j->outside) flush_file_system(directory_of(target));
    // Counts what the journal names, including files the earlier run had already put in place.
    finished = j->inside.size() + j->outside.size();
  }
  // Reached with an unreadable journal as well: nothing is installed, the next generation and the
  // journal are removed, and 0 is returned.
  fs::remove_all(next);
  posix::check(::unlink(journal.c_str()));
  flush_directory(directory_of(journal));
  return finished;
}

std::vector<std::string> remove_stale_temporaries(const std::string& dir,
                                                  const std::function<bool(std::string_view)>& ours) {
  std::vector<std::string> removed;
  std::error_code failed;
  // A directory that cannot be opened yields an empty result instead of an exception.
  for (const auto& entry : fs::directory_iterator(dir, failed)) {
    const std::string name = entry.path().filename().string();
    // The last dot splits the name: "areas.cfg.staged" is judged by "staged", and ours() is asked
    // about "areas.cfg".
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || !is_temporary_suffix(std::string_view(name).substr(dot + 1)) ||
        !ours(std::string_view(name).substr(0, dot))) {
      continue;
    }
    if (fs::remove(entry.path(), failed)) removed.push_back(name);
  }
  return removed;
}

}  // namespace kvnd
