#pragma once
// A service area's modem configuration file: chunks of key=value settings,
// one for the frequency converter and one per modem model.

#include <sys/stat.h>

#include <cstdint>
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

// has_modem_chunk() for files that are asked about on every tick: each path's
// answer is kept with the file's device, inode, size and change times, and the
// file is read again only when one of them differs (a file stored anew is a
// new inode; one edited in place has new times). Costs one stat() a question.
class modem_chunk_cache {
 public:
  bool has_chunk(const std::string& path, int model);

 private:
  struct entry {
    struct stat file;
    int model;
    bool has;
  };
  std::unordered_map<std::string, entry> entries_;
};

// "SK_REG_EXTRA#..." keys name registration extras.
constexpr const char* registration_extra_prefix = "SK_REG_EXTRA#";

// Hexadecimal text, two digits a byte; "bad hex byte format" otherwise.
std::vector<std::uint8_t> decode_hex(const std::string& text);
// Upper-case digits, two a byte.
std::string encode_hex(const std::vector<std::uint8_t>& bytes);

}  // namespace kvnd
