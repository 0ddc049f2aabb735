/*
 * Separates a manifest from its signature lines, puts a new signature line in front, and builds
 * the bytes a signature covers. Signing again replaces the earlier line, because with_signature
 * goes through split_signature, and the unsigned text stays the same either way.
 */
#include "common/package/signature.h"

namespace tarv::package {

signed_manifest split_signature(std::string_view manifest_text) {
  signed_manifest split;
  std::size_t at = 0;
  while (at < manifest_text.size()) {
    const std::size_t end = manifest_text.find('\n', at);
    // The line keeps its line feed, so unsigned_text repeats the other lines byte for byte.
    const std::size_t next = end == std::string_view::npos ? manifest_text.size() : end + 1;
    std::string_view line = manifest_text.substr(at, next - at);
    if (line.starts_with(signature_line_start)) {
      ++split.signature_lines;
      std::string_view value = line.substr(signature_line_start.size());
      while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.remove_suffix(1);
      // The first signature is kept, but each line is counted, so a caller can tell when there
      // were several.
      if (split.signature_lines == 1) split.signature = std::string(value);
    } else {
      split.unsigned_text += line;
    }
    at = next;
  }
  return split;
}

std::string with_signature(std::string_view manifest_text, std::string_view base64) {
  std::string text(signature_line_start);
  text += base64;
  text += '\n';
  text += split_signature(manifest_text).unsigned_text;
  return text;
}

std::string signed_content(std::string_view unsigned_text, const std::map<std::string, sha256_digest>& digests) {
  std::string content(signed_content_start);
  content += unsigned_text;
  for (const auto& [name, digest] : digests) {
    content += name;
    content += '\0';
    content.append(reinterpret_cast<const char*>(digest.data()), digest.size());
  }
  return content;
}

}  // namespace tarv::package
