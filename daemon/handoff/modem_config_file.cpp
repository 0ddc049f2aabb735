#include "daemon/handoff/modem_config_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>

#include "common/posix/error.h"

namespace kvnd {

namespace {

// A line holds at most this many characters; a longer one is read on as
// the next line.
constexpr std::size_t max_line = 255;
// A chunk holds at most this many bytes, each line with one line end.
constexpr std::size_t max_chunk = 16383;

constexpr std::string_view chunk_header = "#ModemType:";

struct file_closer {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

std::string trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// The chunk type a header line opens, if it is one.
std::optional<int> chunk_type(const std::string& line) {
  if (!line.starts_with(chunk_header)) return std::nullopt;
  return static_cast<int>(std::strtol(line.c_str() + chunk_header.size(), nullptr, 10));
}

std::optional<modem_setting> setting_of(const std::string& line) {
  if (line.empty() || line[0] == '#') return std::nullopt;
  const auto equals = line.find('=');
  if (equals == std::string::npos) return std::nullopt;
  return modem_setting{trim(line.substr(0, equals)), trim(line.substr(equals + 1))};
}

// Calls each(line) for every line of the file; false when there is no file.
template <class Each>
bool for_each_line(const std::string& path, Each&& each) {
  std::unique_ptr<std::FILE, file_closer> file(std::fopen(path.c_str(), "r"));
  if (!file) {
    if (errno == ENOENT) return false;
    posix::throw_errno();
  }
  char buffer[max_line + 1];
  while (std::fgets(buffer, sizeof buffer, file.get()) != nullptr) {
    std::string line = buffer;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    each(line);
  }
  return true;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size && same_time(a.st_mtim, b.st_mtim) &&
         same_time(a.st_ctim, b.st_ctim);
}

}  // namespace

std::vector<modem_setting> read_modem_config(const std::string& path, int model) {
  std::vector<modem_setting> settings;
  std::optional<int> open;
  std::size_t chunk_bytes = 0;
  const bool found = for_each_line(path, [&](const std::string& line) {
    if (const auto type = chunk_type(line)) {
      open = type;
      chunk_bytes = 0;
      return;
    }
    if (!open) return;
    chunk_bytes += line.size() + 1;
    if (chunk_bytes > max_chunk) throw std::runtime_error("chunk buffer overrun");
    if (*open != converter_chunk && *open != model) return;
    if (auto setting = setting_of(line)) settings.push_back(std::move(*setting));
  });
  if (!found) throw posix::error(ENOENT);
  return settings;
}

void check_modem_config(const std::string& path) {
  bool chunk = false;
  std::size_t chunk_bytes = 0;
  const bool found = for_each_line(path, [&](const std::string& line) {
    if (chunk_type(line)) {
      chunk = true;
      chunk_bytes = 0;
    } else if (chunk) {
      chunk_bytes += line.size() + 1;
      if (chunk_bytes > max_chunk) throw std::runtime_error("chunk buffer overrun");
    }
  });
  if (!found) throw posix::error(ENOENT);
}

bool has_modem_chunk(const std::string& path, int model) {
  bool has = false;
  try {
    for_each_line(path, [&](const std::string& line) { has = has || chunk_type(line) == model; });
  } catch (const posix::error&) {
    return false;  // an unreadable file offers no configuration
  }
  return has;
}

bool modem_chunk_cache::has_chunk(const std::string& path, int model) {
  struct stat now {};
  if (::stat(path.c_str(), &now) != 0) {
    // Missing or unreadable: has_modem_chunk() says so, nothing to keep.
    entries_.erase(path);
    return has_modem_chunk(path, model);
  }
  const auto found = entries_.find(path);
  if (found != entries_.end() && found->second.model == model && same_file(found->second.file, now)) {
    return found->second.has;
  }
  // Stat first, read second: a change during the read leaves times that differ
  // from the kept ones, so the next question reads the file again.
  const bool has = has_modem_chunk(path, model);
  entries_.insert_or_assign(path, entry{now, model, has});
  return has;
}

std::vector<std::uint8_t> decode_hex(const std::string& text) {
  if (text.size() % 2 != 0) throw std::runtime_error("bad hex byte format");
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = hex_digit(text[i]);
    const int low = hex_digit(text[i + 1]);
    if (high < 0 || low < 0) throw std::runtime_error("bad hex byte format");
    bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
  }
  return bytes;
}

std::string encode_hex(const std::vector<std::uint8_t>& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (std::uint8_t b : bytes) {
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

}  // namespace kvnd
