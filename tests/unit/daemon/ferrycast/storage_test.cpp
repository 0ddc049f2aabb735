// The server's storages on memory and on real files, and the upload glue's
// temporary file, which lives exactly as long as nobody has taken it.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "common/io/error.h"
#include "daemon/ferrycast/file_storage.h"
#include "daemon/ferrycast/memory_storage.h"
#include "daemon/ferrycast/upload_glue.h"
#include "tests/support/bytes.h"
#include "tests/support/scratch_dir.h"

namespace {

using namespace tarv::testing;
namespace fc = kvnd::ferrycast;

// Runs fn and gives back the message of what it threw, so a test compares text in one EXPECT_EQ. A
// call that unexpectedly succeeds yields "no failure", which then shows up in the mismatch. Only
// exceptions derived from std::exception are turned into text.
template <class Fn>
std::string failure_of(Fn&& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no failure";
}

TEST(memory_storage, reads_and_writes_within_its_bytes_only) {
  auto in = kvnd::make_referenced<fc::imstorage>(text("abcdef"));
  EXPECT_EQ(in->size(), 6u);
  char two[2];
  // The arguments are destination, length and offset. Offset 4 plus 2 bytes ends exactly at size 6
  // and is allowed; 5 + 2 = 7 is not, and offset 7 is already past the end.
  in->read(two, 2, 4);
  EXPECT_EQ(std::string(two, 2), "ef");
  EXPECT_EQ(failure_of([&] { in->read(two, 2, 5); }), "read past end of storage");
  EXPECT_EQ(failure_of([&] { in->read(two, 1, 7); }), "read past end of storage");

  auto out = kvnd::make_referenced<fc::omstorage>();
  out->reserve(5);
  // 3 + 2 = 5 just fits the reserved size, and the unwritten bytes 0 to 2 read as zero. One offset
  // further would end at 6.
  out->write("xy", 2, 3);
  EXPECT_EQ(out->bytes(), hex("00 00 00 78 79"));
  EXPECT_EQ(failure_of([&] { out->write("xy", 2, 4); }), "write past end of storage");
}

TEST(memory_storage, lives_while_a_reference_is_held) {
  kvnd::ref_ptr<fc::istorage> kept;
  {
    auto made = kvnd::make_referenced<fc::imstorage>(text("shared"));
    kept = made;
  }
  EXPECT_EQ(kept->size(), 6u);  // the copy's reference keeps it (the sanitizer build checks the release)
}

TEST(file_storage, writes_at_offsets_and_reads_them_back) {
  scratch_dir dir;
  // The old content is 26 characters, so any of it surviving past byte 8 would show in the
  // comparison below.
  const std::string path = dir.write("target", "old content that is longer");
  {
    fc::ofstorage out(path);
    out.reserve(8);
    // The second half goes first: position comes from the offset, not from the order of the
    // writes.
    out.write("5678", 4, 4);
    out.write("1234", 4, 0);
  }
  EXPECT_EQ(read_file(path), "12345678");

  fc::ifstorage in(io::binary::file_stream(path, O_RDONLY));
  EXPECT_EQ(in.size(), 8u);
  char piece[3];
  in.read(piece, 3, 5);
  EXPECT_EQ(std::string(piece, 3), "678");
  // Only 2 bytes remain at offset 6, so asking for 3 must throw rather than deliver a short read.
  EXPECT_THROW(in.read(piece, 3, 6), io::underflow);
}

TEST(file_storage, creates_its_file_for_everyone_to_read_and_write_less_the_umask) {
  scratch_dir dir;
  // The umask belongs to the whole process. It is zero only while the file is created and is
  // restored before the assertions, so a failing ASSERT cannot leave it changed.
  const mode_t before = ::umask(0);
  { fc::ofstorage out(dir.file("new")); }
  ::umask(before);
  struct stat status {};
  ASSERT_EQ(::stat(dir.file("new").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0666u);
}

// Counts the entries of /tmp made of name, a dash and six more characters, hence the length of
// name plus 7.
std::size_t files_named(const std::string& name) {
  std::size_t count = 0;
  for (const auto& item : std::filesystem::directory_iterator("/tmp")) {
    const std::string file = item.path().filename().string();
    if (file.starts_with(name + "-") && file.size() == name.size() + 7) ++count;
  }
  return count;
}

// The iteration itself holds a descriptor that is counted too, so only differences between two
// calls mean anything.
std::size_t open_descriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

TEST(upload_glue, an_upload_that_never_completes_deletes_its_temporary_file) {
  // The process id keeps parallel runs apart, as they share /tmp.
  const std::string name = "glue-abandoned-" + std::to_string(::getpid());
  kvnd::ferrycast_upload_glue glue;
  {
    kvnd::ref_ptr<fc::ostorage> storage = glue.open_output(name);
    storage->reserve(4);
    storage->write("data", 4, 0);
    EXPECT_EQ(files_named(name), 1u);
  }
  EXPECT_EQ(files_named(name), 0u);
}

TEST(upload_glue, a_taken_file_is_the_received_file_closed) {
  const std::string name = "glue-taken-" + std::to_string(::getpid());
  kvnd::ferrycast_upload_glue glue;
  kvnd::ref_ptr<fc::ostorage> storage = glue.open_output(name);
  storage->reserve(4);
  storage->write("data", 4, 0);
  storage->opened_by(net::ipv4(10, 1, 2, 3));
  auto& upload = dynamic_cast<kvnd::ferrycast_upload_glue::ofstream&>(*storage);
  EXPECT_EQ(upload.announced(), 4u);
  EXPECT_EQ(upload.client(), net::ipv4(10, 1, 2, 3));
  // Taken while the upload still has its file open, so that the closing in take() shows as exactly
  // one fewer.
  const std::size_t open_before = open_descriptors();
  {
    kvnd::received_file file = upload.take();
    EXPECT_EQ(open_descriptors(), open_before - 1) << "the taken file holds no descriptor";
    // The reference upload dangles from here on and must not be used again.
    storage = {};  // the storage goes; the file stays with whoever took it
    EXPECT_EQ(files_named(name), 1u);
    EXPECT_EQ(file.name(), name);
    char content[4];
    file.open().read(content, 4);
    EXPECT_EQ(std::string(content, 4), "data");
  }
  EXPECT_EQ(files_named(name), 0u);
}

TEST(upload_glue, refuses_names_that_are_no_plain_file_name) {
  kvnd::ferrycast_upload_glue glue;
  EXPECT_EQ(failure_of([&] { glue.open_output("a/b"); }), "invalid file name");
  // With the seven characters added to a temporary file's name, 249 becomes 256, one more than the
  // 255 Linux file systems commonly allow.
  EXPECT_EQ(failure_of([&] { glue.open_output(std::string(249, 'x')); }), "invalid file name");
  EXPECT_EQ(failure_of([&] { glue.open_input("anything"); }), "invalid name") << "no upload manager";
}

}  // namespace
