// The console with one more window that fails on its first timer: what an
// operator sees when something escapes the console's message loop.

#include <stdexcept>

#include "console/chui/application.h"
#include "console/chui/window.h"
#include "console/console.h"

namespace {

class failing : public chui::window {
 public:
  failing() : window(nullptr, "", 0, {}) { app().set_timer(this, 1, 500, false); }
  bool on_timer(unsigned) override { throw std::runtime_error("the probe failed on purpose"); }
};

}  // namespace

int main() {
  return kvnd::run_console([] { return std::make_unique<failing>(); });
}
