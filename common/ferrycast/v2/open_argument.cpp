#include "common/ferrycast/v2/open_argument.h"

#include "common/ferrycast/v2/client_error.h"
#include "common/ferrycast/v2/codes.h"

namespace kvnd::ferrycast::v2::client {

void open_argument::check_name(const std::string& name) {
  // Checked before encoding starts: the fixed fields take 8 bytes, so a name of 1454 leaves 4 of
  // the buffer's 1466.
  if (name.size() > max_name) throw error(stage::initialize, fault::size, static_cast<std::uint32_t>(name.size()));
}

open_argument::open_argument(const put_argument& argument) {
  check_name(argument.name);
  io::packet::output_stream out(buffer_, sizeof buffer_);
  write(out, argument);
  size_ = out.written();
}

open_argument::open_argument(const get_argument& argument) {
  check_name(argument.name);
  io::packet::output_stream out(buffer_, sizeof buffer_);
  write(out, argument);
  size_ = out.written();
}

}  // namespace kvnd::ferrycast::v2::client
