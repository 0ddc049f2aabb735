#include "daemon/daemon_entry.h"

int main(int argc, char** argv) { return kvnd::daemon_main(argc, argv); }
