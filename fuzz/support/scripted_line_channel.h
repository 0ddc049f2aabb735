#pragma once
// The line devices' TCP channel without a socket: scripted_line_channel.cpp
// defines the members of kvnd::acu::line_device::socket_channel and is
// linked into the ACU fuzz programs in place of the real ones. A device
// configured with "tcp ADDRESS PORT" then reads its controller's replies
// from a script: every read takes the next scripted reply, up to and
// including the terminator it waits for (at most size - 1 bytes); a reply
// without that terminator, or none left, is a time-out.

#include <string>
#include <vector>

namespace fuzz::line_script {

void reset(std::vector<std::string> replies);
// The commands the device wrote.
const std::vector<std::string>& written();

}  // namespace fuzz::line_script
