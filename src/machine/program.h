// The program the machine runs: its entry, called by the machine once it is
// set up (machine/posix/main.cpp, or fake::run for the tests). It is defined
// above the seam, by the pager, and never returns: the program ends through
// dos_terminate, or the machine's own way out on a signal.
#pragma once

[[noreturn]] void pager_main(int argc, char** argv);
