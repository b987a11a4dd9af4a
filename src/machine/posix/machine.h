// Start and end of the POSIX machine: what main sets up before the pager
// runs, and the ways out that put the terminal back first.
#pragma once

// The locale, the equipment word, the signal handlers, the terminal in raw
// mode and the output handles. Never fails: without a terminal the pager
// finds no keyboard and says so itself.
void machine_start();

// The terminal hung up (or went away): nothing more is written to it, its
// mode is put back if it still can be, and the program ends as SIGHUP ends
// it, so the shell sees 129.
[[noreturn]] void end_terminal_lost();
