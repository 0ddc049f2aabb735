#pragma once
// The console program: the terminal in screen mode, the main window, the
// status thread and the message loop, with the terminal restored on every
// way out. An exception that escapes the loop shows the "Fatal Exception"
// window and ends with -1.

#include <functional>

namespace kvnd {

// before_loop runs once everything stands, just before the message loop.
int run_console(const std::function<void()>& before_loop = {});

}  // namespace kvnd
