#pragma once
// The console program: the terminal in screen mode, the main window, the
// status thread and the message loop, with the terminal restored on every
// way out. An exception that escapes the loop shows the "Fatal Exception"
// window and ends with -1.

#include <functional>
#include <memory>

namespace chui {
class window;
}

namespace kvnd {

// extra, when given, makes one more window of the caller's once everything
// stands; it lives until the message loop ends.
int run_console(const std::function<std::unique_ptr<chui::window>()>& extra = {});

}  // namespace kvnd
