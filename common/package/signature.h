#pragma once
// Signatures of application packages. A unit that knows no signatures
// ignores manifest lines beginning with ";", so the signature travels as
// one such line of the manifest:
//
//   "; signature ed25519 " followed by the signature in base64
//
// The Ed25519 signature is over the signed content: the line
// "tarv application package signature 1" and a line feed, the manifest
// without its signature line (every other byte of it as it stands), then
// for each file the manifest names, in byte order of the names, the name,
// a zero byte and the 32 bytes of the SHA-256 of the file's contents. So a
// signature says which programs go where with which permissions, and cannot
// be moved to another package.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace tarv::package {

inline constexpr std::string_view signature_line_start = "; signature ed25519 ";
inline constexpr std::string_view signed_content_start = "tarv application package signature 1\n";

using sha256_digest = std::array<std::uint8_t, 32>;

// A manifest's text taken apart.
struct signed_manifest {
  std::string unsigned_text;  // the manifest without its signature lines
  std::string signature;      // base64, as the line carries it; empty without one
  int signature_lines = 0;    // how many lines began with signature_line_start
};

// Finds the signature lines of a manifest (each ends at its line feed, a
// carriage return before it is not part of the signature).
signed_manifest split_signature(std::string_view manifest_text);

// The manifest with the signature line first, followed by the manifest
// without any earlier signature line.
std::string with_signature(std::string_view manifest_text, std::string_view base64);

// The bytes that are signed. digests: the SHA-256 of each file, by name.
std::string signed_content(std::string_view unsigned_text, const std::map<std::string, sha256_digest>& digests);

}  // namespace tarv::package
