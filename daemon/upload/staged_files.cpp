#include "upload/staged_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "io/file_stream.h"
#include "io/replace_file.h"
#include "posix/error.h"

namespace kvnd {

namespace {

constexpr std::string_view journal_header = "staged set 1";

std::string directory_of(const std::string& path) {
  const std::string dir = std::filesystem::path(path).parent_path().string();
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

std::set<std::string> directories_of(const std::vector<std::string>& paths) {
  std::set<std::string> dirs;
  for (const std::string& path : paths) dirs.insert(directory_of(path));
  return dirs;
}

void copy_file(const std::string& source, const std::string& destination) {
  io::binary::file_stream in(source, O_RDONLY);
  io::binary::file_stream out(destination, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  char block[64 * 1024];
  while (const std::size_t got = in.read_some(block, sizeof block)) out.write(block, got);
  out.close();
}

void rename_staged(const std::string& target) {
  if (::rename(staged_files::staged_path(target).c_str(), target.c_str()) < 0 && errno != ENOENT) {
    posix::throw_errno();
  }
}

// The journal's targets; nothing when it is missing or does not read whole.
std::vector<std::string> read_journal(const std::string& journal) {
  std::ifstream in(journal);
  std::string line;
  if (!std::getline(in, line) || line != journal_header) return {};
  std::size_t count = 0;
  if (!std::getline(in, line)) return {};
  std::istringstream(line) >> count;
  std::vector<std::string> targets;
  while (targets.size() < count && std::getline(in, line)) targets.push_back(line);
  if (targets.size() != count || !std::getline(in, line) || line != "end") return {};
  return targets;
}

bool is_temporary_suffix(std::string_view suffix) {
  if (suffix == "staged") return true;
  return suffix.size() == 6 &&
         std::all_of(suffix.begin(), suffix.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

}  // namespace

staged_files::~staged_files() { discard(); }

void staged_files::add(const std::string& source, const std::string& target) {
  copy_file(source, staged_path(target));
  if (std::find(targets_.begin(), targets_.end(), target) == targets_.end()) targets_.push_back(target);
}

void staged_files::commit() {
  for (const std::string& dir : directories_of(targets_)) flush_file_system(dir);
  std::string text = std::string(journal_header) + "\n" + std::to_string(targets_.size()) + "\n";
  for (const std::string& target : targets_) text += target + "\n";
  io::replace_file(journal_, text + "end\n");
  flush_directory(directory_of(journal_));
  committed_ = true;
}

void staged_files::switch_in() {
  for (const std::string& target : targets_) rename_staged(target);
}

void staged_files::finish() {
  for (const std::string& dir : directories_of(targets_)) flush_file_system(dir);
  posix::check(::unlink(journal_.c_str()));
  flush_directory(directory_of(journal_));
  targets_.clear();
}

void staged_files::discard() noexcept {
  if (committed_) return;  // the journal finishes them at the next start
  for (const std::string& target : targets_) ::unlink(staged_path(target).c_str());
  targets_.clear();
}

std::vector<std::string> staged_files::recover(const std::string& journal) {
  if (!std::filesystem::exists(journal)) return {};
  std::vector<std::string> moved = read_journal(journal);
  for (const std::string& target : moved) rename_staged(target);
  for (const std::string& dir : directories_of(moved)) flush_file_system(dir);
  posix::check(::unlink(journal.c_str()));
  flush_directory(directory_of(journal));
  return moved;
}

std::vector<std::string> remove_stale_temporaries(const std::string& dir,
                                                  const std::function<bool(std::string_view)>& ours) {
  std::vector<std::string> removed;
  std::error_code failed;
  for (const auto& entry : std::filesystem::directory_iterator(dir, failed)) {
    const std::string name = entry.path().filename().string();
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || !is_temporary_suffix(std::string_view(name).substr(dot + 1)) ||
        !ours(std::string_view(name).substr(0, dot))) {
      continue;
    }
    if (std::filesystem::remove(entry.path(), failed)) removed.push_back(name);
  }
  return removed;
}

}  // namespace kvnd
