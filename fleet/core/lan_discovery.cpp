/*
 * Blocks the caller for wait_ms milliseconds while a callback gathers scan replies under a mutex
 * into one list, matched by hardware address.
 */
#include "fleet/core/lan_discovery.h"

#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "setip/core/lan_tool.h"
#include "setip/core/text.h"

namespace fleet::core {

std::vector<discovered> discover_units(int wait_ms) {
  // The mutex and the list are declared before the tool, so they are destroyed after it and its
  // callback never refers to dead objects.
  std::mutex lock;
  std::vector<discovered> found;
  const auto on_reply = [&](const setip::unit_reply& reply) {
    if (reply.address.is_any()) return;
    const std::lock_guard guard(lock);
    const std::string hardware = setip::hardware_text(reply.hardware);
    // A unit heard again keeps its place but takes the newer address and version.
    for (auto& f : found) {
      if (f.hardware == hardware) {
        f.address = reply.address.to_string();
        f.version = reply.version;
        return;
      }
    }
    found.push_back({hardware, reply.address.to_string(), reply.version});
  };
  setip::lan_tool tool(on_reply, [](const std::string&) {});
  if (!tool.listen_failure().empty()) throw std::runtime_error("cannot listen for units: " + tool.listen_failure());
  tool.scan();
  std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms));
  const std::lock_guard guard(lock);
  return found;
}

}  // namespace fleet::core
