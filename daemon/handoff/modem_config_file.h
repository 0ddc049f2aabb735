#pragma once
// A service area's modem configuration file: chunks of key=value settings,
// one for the frequency converter and one per modem model.

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

namespace kvnd {

// Chunk types: the converter chunk applies to every model.
enum modem_chunk : int { converter_chunk = -1, mdx30_chunk = 0, mdx50_chunk = 1, mdx80_chunk = 2 };

struct modem_setting {
  std::string key;  // normally a name, "#" and an index
  std::string value;
  friend bool operator==(const modem_setting&, const modem_setting&) = default;
};

// The settings of the converter chunk and of the chunks of type model, in
// file order. Fails with "chunk buffer overrun" for a chunk over 16,383
// bytes, and with the system error when the file cannot be read.
std::vector<modem_setting> read_modem_config(const std::string& path, int model);

// Fails unless the file reads as a modem configuration: no chunk over
// 16,383 bytes ("chunk buffer overrun"). A file without any chunk (the
// editor's text for an area without modem rows is empty) reads as no
// settings: the area is then usable with no model.
void check_modem_config(const std::string& path);

// Whether the file has a chunk of type model (a missing file has none).
bool has_modem_chunk(const std::string& path, int model);

// has_modem_chunk() for files that are asked about on every tick: each
// path's answer is kept, and forgotten when the file's directory tells
// (inotify) of a change to the file, to the directory itself or of lost
// notifications. Notifications are taken at most once a holdoff (1 ms
// unless given) of the coarse monotonic clock: a change is seen by
// questions asked a holdoff and a step of that clock (clock_step(), the
// kernel's tick) or more after it, and a tick's questions about many areas
// cost one system call between them. Where no notification can be had (no inotify instance, a
// directory that cannot be watched), each question costs one stat() and
// the file is read again only when its device, inode, size or change times
// differ.
class modem_chunk_cache {
 public:
  explicit modem_chunk_cache(std::chrono::microseconds holdoff = std::chrono::milliseconds(1));
  modem_chunk_cache(const modem_chunk_cache&) = delete;
  modem_chunk_cache& operator=(const modem_chunk_cache&) = delete;
  ~modem_chunk_cache();

  bool has_chunk(const std::string& path, int model);
  // Changes whenever an answer kept here may have changed (on every call
  // without notifications), for callers that keep answers of their own.
  std::uint64_t generation();
  // The step of the clock that times the holdoff.
  static std::chrono::nanoseconds clock_step();

 private:
  struct entry {
    int model;
    bool has;
    bool notified;     // kept until a notification; otherwise checked by stat()
    struct stat file;  // when not notified
  };

  void take_notifications();
  void forget_directory(int watch);
  // The watch of the directory that holds path, added if need be; -1 when
  // it cannot be watched.
  int watch_of(const std::string& path);

  std::int64_t holdoff_ns_;
  std::int64_t taken_ns_ = std::numeric_limits<std::int64_t>::min() / 2;  // when notifications were taken
  int notify_ = -1;
  std::unordered_map<std::string, entry> entries_;
  std::unordered_map<std::string, int> watches_;                   // directory (with its '/') -> watch
  std::unordered_map<int, std::vector<std::string>> directories_;  // watch -> the directory's spellings
  std::uint64_t generation_ = 0;
};

// "SK_REG_EXTRA#..." keys name registration extras.
constexpr const char* registration_extra_prefix = "SK_REG_EXTRA#";

// Hexadecimal text, two digits a byte; "bad hex byte format" otherwise.
std::vector<std::uint8_t> decode_hex(const std::string& text);
// Upper-case digits, two a byte.
std::string encode_hex(const std::vector<std::uint8_t>& bytes);

}  // namespace kvnd
