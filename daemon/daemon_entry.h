#pragma once

namespace kvnd {

// tarvd's entry: prints the version block for the single argument
// "--version"; otherwise loads the configuration layers, builds, loads and
// starts the manager tree and runs the main work queue until a failure or
// kvnd::terminate ends it through the orderly shut-down. Returns the process
// exit status.
int daemon_main(int argc, char** argv);

}  // namespace kvnd
