// Signals. A handler only records that its signal came (a flag and a byte
// on a pipe that the key wait watches); ordinary code acts on it at the next
// key wait, read or write, or when a blocking call returns EINTR.
#pragma once

#include <csignal>

// Installs the handlers for SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE,
// SIGTSTP, SIGCONT and SIGWINCH. A signal ignored at start-up (nohup, a background
// job) stays ignored.
void signals_start();

// The end of the pipe the handlers write to: readable after any signal.
int signals_wake_fd();
void signals_drain_wake();

// Acts on what the handlers recorded. A signal that ends the pager ends it
// here; Ctrl-Z suspends it here and returns after it is continued, with the
// terminal taken again.
void signals_act(bool waiting_for_key);

// Whether the screen is to be drawn again since the last call: the window
// changed its size, or the pager was continued after a stop.
bool signals_take_redraw();

// Whether a signal that ends the pager is waiting to be acted on.
bool signals_ending();

// Around a command: while it runs, Ctrl-C and Ctrl-\ are for it alone and
// Ctrl-Z stops the pager along with it (so the pager cannot take the
// terminal back while the command still has it).
void signals_hand_over();
void signals_take_back();

// The signals a command is to find at their default action: every one the
// pager handles.
sigset_t signals_for_child_default();

// Ends the program by the signal's default action, so the shell sees 128+n,
// once the terminal is put back.
[[noreturn]] void end_by_signal(int signal_number);
