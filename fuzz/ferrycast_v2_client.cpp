// The newer file-transfer protocol as the unit speaks it to an MDX50 modem,
// both ways: the open command's reply (command 38 or 39 over the command
// protocol), then the data channel (Start, data packets, Failures polls and
// FailuresRsp lists), with the modem's datagrams from the input over sockets
// in memory.
//
// Input: one byte (bit 0: put, else get; bits 1-7 the size of the file put,
// in 100-byte steps), then the script of the modem's datagrams.

#include <cstdint>
#include <exception>
#include <vector>

#include "daemon/ferrycast/transfer.h"
#include "fuzz/support/input.h"
#include "fuzz/support/memory_net.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::bytes_view input(data, size);
  const std::uint8_t choice = fuzz::take_byte(input);
  fuzz::memory_net::reset();
  fuzz::memory_net::script(input);

  kvnd::ferrycast::client_settings settings;
  // Waits on sockets in memory never sleep, so a long one costs nothing; a
  // wait of a millisecond would be over (in whole milliseconds) before the
  // open's first look for its reply.
  settings.v2.wait = std::chrono::seconds(1);
  settings.v2.rate = 0xFFFFFFFF;  // no pacing worth waiting for
  const net::ipv4 modem(10, 1, 1, 2);
  try {
    if ((choice & 1) != 0) {
      std::vector<std::uint8_t> file((choice >> 1) * 100u + 1);
      for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<std::uint8_t>(i);
      kvnd::ferrycast::put_file(1, modem, "config-both", file, settings);
    } else {
      std::vector<std::uint8_t> buffer(65536);
      const std::size_t got = kvnd::ferrycast::get_file(1, modem, "config-active", buffer, settings);
      if (got > buffer.size()) __builtin_trap();
    }
  } catch (const std::exception&) {
  }
  return 0;
}
