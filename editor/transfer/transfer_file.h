#pragma once
// The files of a transfer as the sessions move them: the name the unit keeps
// the file under, the name the progress window shows, and the data. A
// download file is told its size first and then receives the bytes in
// order; an upload file tells its size, rewinds, and hands out its bytes in
// order.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "editor/transfer/transfer_ui.h"

namespace editor {

// A file of the operator's computer that could not be read or written (as
// opposed to a failure of the unit or the network).
class local_file_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using bytes = std::vector<std::uint8_t>;

class transfer_file {
 public:
  transfer_file(std::string unit_name, std::string display_name)
      : unit_name_(std::move(unit_name)), display_name_(std::move(display_name)) {}
  virtual ~transfer_file() = default;

  const std::string& unit_name() const { return unit_name_; }
  const std::string& display_name() const { return display_name_; }

 private:
  std::string unit_name_;
  std::string display_name_;
};

class download_file : public transfer_file {
 public:
  using transfer_file::transfer_file;
  // Sizes the buffer; shows the display name and the range on progress.
  virtual void begin(std::uint32_t size, progress_view& progress) = 0;
  virtual void receive(std::span<const std::uint8_t> data) = 0;
};

class memory_download_file final : public download_file {
 public:
  using download_file::download_file;
  void begin(std::uint32_t size, progress_view& progress) override;
  void receive(std::span<const std::uint8_t> data) override;
  const bytes& data() const { return data_; }

 private:
  bytes data_;
};

class upload_file : public transfer_file {
 public:
  using transfer_file::transfer_file;
  virtual std::uint32_t size() = 0;
  virtual void rewind() = 0;
  // Up to into.size() of the next bytes; how many.
  virtual std::size_t read(std::span<std::uint8_t> into) = 0;
};

class memory_upload_file final : public upload_file {
 public:
  memory_upload_file(std::string unit_name, std::string display_name, bytes data)
      : upload_file(std::move(unit_name), std::move(display_name)), data_(std::move(data)) {}
  std::uint32_t size() override { return static_cast<std::uint32_t>(data_.size()); }
  void rewind() override { at_ = 0; }
  std::size_t read(std::span<std::uint8_t> into) override;
  std::span<const std::uint8_t> data() const { return data_; }

 private:
  bytes data_;
  std::size_t at_ = 0;
};

// A file on disk, read in sequence. Fails with "unable to open file" and
// "file to large!" (4 GiB or more) when made, "failed to read from file!"
// when read.
class file_upload_file final : public upload_file {
 public:
  file_upload_file(std::string unit_name, std::string display_name, const std::string& path);
  std::uint32_t size() override { return size_; }
  void rewind() override;
  std::size_t read(std::span<std::uint8_t> into) override;

 private:
  struct closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  std::unique_ptr<std::FILE, closer> file_;
  std::uint32_t size_ = 0;
};

using upload_list = std::vector<std::unique_ptr<upload_file>>;
using download_list = std::vector<std::unique_ptr<download_file>>;

}  // namespace editor
