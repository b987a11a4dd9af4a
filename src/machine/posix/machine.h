// Start of the POSIX machine: what main sets up before the pager runs.
#pragma once

// The closed standard handles filled, the locale, the equipment word, the
// output handles, the terminal in raw mode and the signal handlers. Never
// fails: without a terminal the pager finds no keyboard and says so itself.
void machine_start();
