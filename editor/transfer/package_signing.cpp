/*
 * Puts a signature into the manifest of an application package and rebuilds the package around it.
 * sign_application_file reads the file and hands its bytes to sign_application_package, which
 * unpacks them, hashes the files after the manifest, signs the manifest text together with those
 * digests, and packs everything again. The list of files keeps its order throughout, because the
 * manifest is recognised by being first. The package is held in memory as a whole, and the output
 * is written only after signing has succeeded.
 */
#include "editor/transfer/package_signing.h"

#include <lzma.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "common/io/replace_file.h"
#include "common/package/signature.h"
#include "editor/transfer/lzma_package.h"

namespace editor {

namespace {

using package_files = std::vector<std::pair<std::string, bytes>>;

[[noreturn]] void not_a_package() { throw local_file_error("not an application package"); }

// The bytes of the LZMA-alone container.
bytes decompress(const bytes& container) {
  lzma_stream stream = LZMA_STREAM_INIT;
  // UINT64_MAX sets no limit on the decoder's memory.
  if (lzma_alone_decoder(&stream, UINT64_MAX) != LZMA_OK) not_a_package();
  // Frees the decoder's memory on every way out, the throwing ones included. The deleter is
  // lzma_end, which leaves the stream object itself alone, so it may live on the stack.
  const std::unique_ptr<lzma_stream, decltype(&lzma_end)> owned(&stream, &lzma_end);
  bytes out;
  stream.next_in = container.data();
  stream.avail_in = container.size();
  for (;;) {
    const std::size_t had = out.size();
    out.resize(had + (1 << 16));
    stream.next_out = out.data() + had;
    stream.avail_out = 1 << 16;
    // All the input is there from the start, hence LZMA_FINISH in each round. Since each round
    // also offers fresh output space, a container cut short ends in an error code instead of
    // looping for ever.
    const lzma_ret result = lzma_code(&stream, LZMA_FINISH);
    out.resize(had + (1 << 16) - stream.avail_out);
    if (result == LZMA_STREAM_END) return out;
    if (result != LZMA_OK) not_a_package();
  }
}

std::uint32_t be32_at(const bytes& data, std::size_t& at) {
  // at never passes data.size(), so the subtraction cannot wrap; testing at + 4 against the size
  // would lack that guarantee.
  if (data.size() - at < 4) not_a_package();
  const std::uint32_t value = (std::uint32_t{data[at]} << 24) | (std::uint32_t{data[at + 1]} << 16) |
                              (std::uint32_t{data[at + 2]} << 8) | std::uint32_t{data[at + 3]};
  at += 4;
  return value;
}

// Reads the file count, then for each file a length and name and a length and data. Each length is
// checked against what is left before it is used, so a count or length that is too large fails as
// not a package.
package_files unpack(const bytes& stream) {
  std::size_t at = 0;
  const std::uint32_t count = be32_at(stream, at);
  package_files files;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t name_length = be32_at(stream, at);
    if (stream.size() - at < name_length) not_a_package();
    std::string name(stream.begin() + static_cast<std::ptrdiff_t>(at),
                     stream.begin() + static_cast<std::ptrdiff_t>(at + name_length));
    at += name_length;
    const std::uint32_t size = be32_at(stream, at);
    if (stream.size() - at < size) not_a_package();
    files.emplace_back(std::move(name), bytes(stream.begin() + static_cast<std::ptrdiff_t>(at),
                                              stream.begin() + static_cast<std::ptrdiff_t>(at + size)));
    at += size;
  }
  // Leftover bytes are refused; pack would otherwise drop them silently from the signed package.
  if (at != stream.size()) not_a_package();
  return files;
}

void append_be32(bytes& out, std::size_t value) {
  // Highest byte first: 258 is appended as 00 00 01 02.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The inverse of unpack: with unchanged files it gives back the same stream, byte for byte.
bytes pack(const package_files& files) {
  bytes out;
  append_be32(out, files.size());
  for (const auto& [name, data] : files) {
    append_be32(out, name.size());
    out.insert(out.end(), name.begin(), name.end());
    append_be32(out, data.size());
    out.insert(out.end(), data.begin(), data.end());
  }
  return out;
}

// Fills the progress parameter lzma::compress requires, for signing has no progress to show.
class no_progress final : public progress_view {
 public:
  void set_label(const std::string&) override {}
  void set_range(std::uint64_t) override {}
  void set_position(std::uint64_t) override {}
};

// The whole stream goes in as a single fragment. The encoder settings are those of lzma::compress,
// whatever the package was compressed with before.
bytes compress(bytes stream) {
  std::vector<std::unique_ptr<lzma::fragment>> content;
  content.push_back(std::make_unique<lzma::data_fragment>(std::move(stream)));
  no_progress progress;
  return lzma::compress(content, progress);
}

tarv::package::sha256_digest sha256(const bytes& data) {
  tarv::package::sha256_digest digest{};
  unsigned int size = 0;
  if (EVP_Digest(data.data(), data.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1 || size != digest.size()) {
    throw std::runtime_error("SHA-256 digest failed");
  }
  return digest;
}

using private_key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

private_key read_private_key(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw local_file_error("cannot read the private key file '" + path + "'");
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::string pem((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The BIO reads pem in place without copying it, so pem must outlive it; being declared first,
  // it is destroyed last.
  const std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())),
                                                      &BIO_free);
  private_key key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr, &EVP_PKEY_free);
  if (!key) throw local_file_error("'" + path + "' holds no PEM private key");
  // signature_of depends on this key type: its buffer has the 64 bytes of an Ed25519 signature,
  // and it names no digest.
  if (EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519) {
    throw local_file_error("'" + path + "' holds no Ed25519 private key");
  }
  return key;
}

// The key's signature of content, in base64.
std::string signature_of(const std::string& content, EVP_PKEY* key) {
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  unsigned char signature[64];
  std::size_t size = sizeof signature;
  // Ed25519 hashes the message itself: no digest of its own.
  if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key) != 1 ||
      EVP_DigestSign(context.get(), signature, &size, reinterpret_cast<const unsigned char*>(content.data()),
                     content.size()) != 1) {
    throw std::runtime_error("signing failed");
  }
  // Base64 makes 4 characters of every 3 bytes begun, and EVP_EncodeBlock adds a terminating zero.
  // For 64 bytes that is 4 * 22 + 1 = 89; the resize below cuts the zero off and leaves 88.
  std::string text(4 * ((size + 2) / 3) + 1, '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), signature, static_cast<int>(size));
  text.resize(static_cast<std::size_t>(written));
  return text;
}

}  // namespace

bytes sign_application_package(const bytes& package, const std::string& key_path) {
  // The key comes first, so a bad key is reported before any work on the package.
  const private_key key = read_private_key(key_path);
  // A package stream begins with its file count, whose first byte is 0 for
  // any real package; the LZMA container begins with its properties byte,
  // never 0 for the properties packages are made with.
  const bool compressed = !package.empty() && package.front() != 0;
  package_files files = unpack(compressed ? decompress(package) : package);
  if (files.empty() || files.front().first != "manifest") {
    throw local_file_error("the package's first file is not \"manifest\"");
  }
  std::map<std::string, tarv::package::sha256_digest> digests;
  // Starts at 1 because the manifest is not hashed here: its text enters the signed content
  // directly.
  for (std::size_t i = 1; i < files.size(); ++i) digests[files[i].first] = sha256(files[i].second);
  const std::string manifest(files.front().second.begin(), files.front().second.end());
  // The signature covers unsigned_text instead of the manifest as read, since a signature cannot
  // cover itself.
  const tarv::package::signed_manifest split = tarv::package::split_signature(manifest);
  const std::string signed_text = tarv::package::with_signature(
      manifest, signature_of(tarv::package::signed_content(split.unsigned_text, digests), key.get()));
  files.front().second.assign(signed_text.begin(), signed_text.end());
  bytes stream = pack(files);
  return compressed ? compress(std::move(stream)) : stream;
}

void sign_application_file(const std::string& path, const std::string& key_path, const std::string& output) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw local_file_error("cannot read the package file '" + path + "'");
  const bytes package((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const bytes signed_package = sign_application_package(package, key_path);
  // Only the write is wrapped, so failures to read or sign keep their own messages. The input is
  // already in memory by now, which lets output name the same file.
  try {
    io::replace_file(output,
                     std::string_view(reinterpret_cast<const char*>(signed_package.data()), signed_package.size()));
  } catch (const std::exception& failure) {
    throw local_file_error("cannot write '" + output + "': " + failure.what());
  }
}

}  // namespace editor
