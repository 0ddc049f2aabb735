/*
 * Turns coastline text into vertex lists in millionths of a degree and hands them one segment at a
 * time to a callback. read_segments() parses an open stream; read_gshhg() runs gmt as a child
 * process and feeds its output through a pipe into that same parser. Failures are thrown, and by
 * then the callback may already have received segments, so a caller must not take them as complete
 * until the function returns.
 */
#include "tools/shoreline/coastline_source.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "common/posix/error.h"

extern char** environ;

namespace tarv::shoreline {

namespace {

// Rounded because a decimal such as 12.345678 may be stored slightly low, and cutting would then
// lose a millionth.
std::int32_t millionths(double degrees) { return static_cast<std::int32_t>(std::lround(degrees * 1e6)); }

// A directory made for one run and removed with what it holds.
struct scratch_directory {
  scratch_directory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarv-shoreline-XXXXXX").string();
    // mkdtemp writes the real name over the X's in place, so pattern holds the directory's path
    // afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) posix::throw_errno();
    path = pattern;
  }
  ~scratch_directory() {
    // The form that takes an error code does not throw for a failed removal, which would end the
    // program if it left a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::string path;
};

bool blank(const char* text) {
  for (; *text != '\0'; ++text) {
    if (*text != ' ' && *text != '\t' && *text != '\r' && *text != '\n') return false;
  }
  return true;
}

}  // namespace

void read_segments(std::FILE* in, const std::function<void(kvnd::geo::vertex_list&&)>& each) {
  kvnd::geo::vertex_list segment;
  // Empty segments are not passed on, so a leading ">" or two in a row cause no call. The list is
  // assigned anew because a moved-from one has no guaranteed content.
  auto flush = [&] {
    if (!segment.empty()) each(std::move(segment));
    segment = {};
  };
  // getline allocates and enlarges the text itself; the destructor frees it even when parsing or
  // the callback throws.
  struct line_buffer {
    char* text = nullptr;
    std::size_t capacity = 0;
    ~line_buffer() { std::free(text); }
  } buffer;
  for (std::size_t number = 1; ::getline(&buffer.text, &buffer.capacity, in) >= 0; ++number) {
    const char* line = buffer.text;
    if (line[0] == '>') {
      flush();
      continue;
    }
    char* end = nullptr;
    const double lon = std::strtod(line, &end);
    // strtod leaves end at its starting point when it finds no number. Text after the second
    // number is ignored.
    const bool read_lon = end != line;
    const char* after = end;
    const double lat = std::strtod(after, &end);
    if (!read_lon || end == after) {
      if (blank(line)) continue;
      throw std::runtime_error("line " + std::to_string(number) + ": expected 'longitude latitude'");
    }
    // Phrased as a negated range so that NaN, which strtod accepts, is refused as well.
    if (!(lon >= -180 && lon <= 180 && lat >= -90 && lat <= 90)) {
      throw std::runtime_error("line " + std::to_string(number) + ": position out of range");
    }
    segment.push_back({millionths(lon), millionths(lat)});
  }
  // getline returns -1 for an error as for the end of the file; checking first keeps a cut-off
  // segment from being delivered.
  if (std::ferror(in)) posix::throw_errno();
  flush();
}

char gshhg_resolution(const std::string& name) {
  static const std::pair<const char*, char> names[] = {
      {"full", 'f'}, {"high", 'h'}, {"intermediate", 'i'}, {"low", 'l'}, {"crude", 'c'}};
  for (const auto& [full_name, letter] : names) {
    if (name == full_name) return letter;
  }
  throw std::invalid_argument("unknown GSHHG resolution '" + name + "' (full, high, intermediate, low or crude)");
}

void read_gshhg(char resolution, const std::function<void(kvnd::geo::vertex_list&&)>& each) {
  // Shorelines only (-W), dumped as text (-M), six decimals as the unit's
  // millionths of a degree.
  std::vector<std::string> args{"gmt",
                                "coast",
                                "-Rd",
                                std::string("-D") + resolution,
                                "-W",
                                "-M",
                                "--FORMAT_FLOAT_OUT=%.6f",
                                "--IO_COL_SEPARATOR=space"};
  std::vector<char*> argv;
  // The pointers lead into the strings of args, which must stay unchanged until the spawn.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // gmt leaves its history file in GMT_TMPDIR, else in the working
  // directory: give it a directory of its own, removed afterwards.
  const scratch_directory scratch;
  std::string tmpdir = "GMT_TMPDIR=" + scratch.path;
  std::vector<char*> envp;
  // An inherited GMT_TMPDIR is dropped so that the child does not see two values for it.
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "GMT_TMPDIR=", 11) != 0) envp.push_back(*e);
  }
  envp.push_back(tmpdir.data());
  envp.push_back(nullptr);

  int pipe_ends[2];
  // O_CLOEXEC keeps both ends out of the child except for the copy made onto its standard output.
  posix::check(::pipe2(pipe_ends, O_CLOEXEC));
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
  pid_t pid = -1;
  // Returns the error number itself instead of setting errno. The parent's write end is closed
  // right after, or reading would not reach the end of the output.
  const int spawned = ::posix_spawnp(&pid, "gmt", &actions, nullptr, argv.data(), envp.data());
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_ends[1]);
  if (spawned != 0) {
    ::close(pipe_ends[0]);
    throw std::runtime_error("cannot run gmt coast (package gmt): " + std::string(std::strerror(spawned)));
  }
  std::FILE* out = ::fdopen(pipe_ends[0], "r");
  // Closes the read end before waiting, so a child still writing gets a broken pipe instead of
  // blocking forever on a full one.
  auto finish = [&] {
    if (out != nullptr) std::fclose(out);
    out = nullptr;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
  };
  try {
    if (out == nullptr) posix::throw_errno();
    read_segments(out, each);
  } catch (...) {
    ::kill(pid, SIGTERM);
    finish();
    throw;
  }
  const int status = finish();
  // Checked after reading because a child that fails early just looks like short or empty output.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error(std::string("gmt coast -D") + resolution +
                             " failed (is its GSHHG data installed? full resolution: package gmt-gshhg-full)");
  }
}

}  // namespace tarv::shoreline
