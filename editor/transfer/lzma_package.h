#pragma once
// The upload package "lzma": the package stream (file count, then per file
// its name and data, all lengths 32-bit big-endian) compressed in one pass
// into the LZMA-alone container: 5 property bytes, the uncompressed size as
// 64-bit little-endian, the stream without an end marker. The encoder runs
// with the properties of level 5 (dictionary 16 MiB, lc 3, lp 0, pb 2, 32
// fast bytes, binary-tree match finder with 4 hash bytes) on one thread.
//
// The content is made of fragments handed to the encoder in order, each
// giving its bytes where they are, so that no file is copied to build it.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "editor/transfer/transfer_file.h"
#include "editor/transfer/transfer_ui.h"

namespace editor::lzma {

class fragment {
 public:
  virtual ~fragment() = default;
  virtual std::uint64_t size() const = 0;
  // The fragment's bytes, in one or more pieces; empty at its end.
  virtual std::span<const std::uint8_t> next() = 0;
  // Whether its bytes count on the progress bar (a file's data does, the
  // headers around it do not).
  virtual bool shown() const { return false; }
};

// Bytes held by the fragment itself (a header).
class data_fragment final : public fragment {
 public:
  explicit data_fragment(bytes data) : data_(std::move(data)) {}
  std::uint64_t size() const override { return data_.size(); }
  std::span<const std::uint8_t> next() override;

 private:
  bytes data_;
  bool given_ = false;
};

// The container of the fragments' bytes, compressed in one pass. Fails with
// "compressor error". progress advances by the shown bytes taken.
bytes compress(std::span<const std::unique_ptr<fragment>> content, progress_view& progress);

}  // namespace editor::lzma

namespace editor {

// A memory upload file's data, fed to the encoder where it lies.
class upload_file_fragment final : public lzma::fragment {
 public:
  explicit upload_file_fragment(const memory_upload_file& file) : file_(file) {}
  std::uint64_t size() const override { return file_.data().size(); }
  std::span<const std::uint8_t> next() override;
  bool shown() const override { return true; }

 private:
  const memory_upload_file& file_;
  bool given_ = false;
};

// The package of the files, in list order. Sets the label "compressing" and
// the range to the files' summed sizes.
bytes make_upload_package(const std::vector<std::unique_ptr<memory_upload_file>>& files, progress_view& progress);

}  // namespace editor
