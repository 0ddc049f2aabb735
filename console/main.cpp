// tarvc: the unit's local operator console.

#include "console.h"

int main() { return kvnd::run_console(); }
