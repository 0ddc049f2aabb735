#include "console/console.h"

#include <exception>

#include "console/chui/application.h"
#include "console/chui/curses_terminal.h"
#include "console/chui/signal_exit.h"
#include "console/main_window.h"
#include "console/status_thread.h"

namespace kvnd {

namespace {
constexpr chui::point screen_needed{80, 24};
}

int run_console(const std::function<std::unique_ptr<chui::window>()>& extra) {
  chui::signal_exit on_signal([] { chui::curses_terminal::restore(); });
  chui::curses_terminal terminal;
  // The terminal stands outside the try block, so it outlives the application, windows and poller:
  // they are already destroyed when show_fatal() draws on it.
  try {
    chui::application app(terminal);
    app.set_minimum_size(screen_needed, "The TARV console");
    main_window main;
    // Made last, stopped first: nothing is posted to windows that are gone.
    status_thread poller(app);
    const std::unique_ptr<chui::window> added = extra ? extra() : nullptr;
    return app.run();
  } catch (const std::exception& e) {
    terminal.show_fatal(e.what());
    return -1;
  }
}

}  // namespace kvnd
