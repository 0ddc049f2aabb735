#include "common/io/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/io/file_stream.h"
#include "common/posix/error.h"

namespace io {

namespace {

template <class Fill>
void replace_with(const std::string& path, Fill&& fill) {
  // Same directory as the target, since rename cannot cross file systems.
  std::string temporary = path + ".XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) posix::throw_errno();
  binary::file_stream out(fd);
  try {
    // The mask can be read only by setting it, so it is put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // mkostemp creates the file with mode 0600; a mask of 022 makes it 0644.
    posix::check(::fchmod(fd, 0666 & ~mask));
    fill(out);
    out.sync();
    out.close();
    posix::check(::rename(temporary.c_str(), path.c_str()));
  } catch (...) {
    ::unlink(temporary.c_str());
    throw;
  }
}

}  // namespace

void replace_file(const std::string& path, std::string_view content) {
  replace_with(path, [&](binary::file_stream& out) { out.write(content.data(), content.size()); });
}

void replace_file_from(const std::string& path, const std::string& source) {
  binary::file_stream in(source, O_RDONLY);
  replace_with(path, [&](binary::file_stream& out) {
    char block[1024];
    while (const std::size_t got = in.read_some(block, sizeof block)) out.write(block, got);
  });
}

}  // namespace io
