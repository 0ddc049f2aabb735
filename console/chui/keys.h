#pragma once
// Key codes as the curses library reports them (the curses terminal checks
// that they agree), so that pages can name the keys they bind.

namespace chui::keys {

constexpr int tab = 9;
constexpr int enter = 10;
constexpr int carriage_return = 13;
constexpr int escape = 27;
constexpr int space = 32;
constexpr int erase = 127;  // what most terminals send for Backspace
constexpr int control_h = 8;
constexpr int down = 258;
constexpr int up = 259;
constexpr int left = 260;
constexpr int right = 261;
constexpr int home = 262;
constexpr int backspace = 263;
constexpr int f0 = 264;
constexpr int f5 = f0 + 5;    // 269
constexpr int f12 = f0 + 12;  // 276
constexpr int dc = 330;       // Delete
constexpr int npage = 338;    // PageDown
constexpr int ppage = 339;    // PageUp
constexpr int back_tab = 353;
constexpr int end = 360;

}  // namespace chui::keys
