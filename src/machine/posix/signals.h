// Signals. A handler only records that its signal came (in posix.signals,
// and a byte on a pipe that every wait watches); ordinary code acts on it in
// the waits (wait.h). The one exception is a fault (SIGSEGV, SIGBUS, SIGILL,
// SIGFPE, SIGTRAP, SIGSYS, SIGABRT): the program cannot go on to act on it,
// so its handler puts the terminal back itself and lets the signal end the
// program.
#pragma once

#include <csignal>

// Installs the handlers: for every catchable signal whose default action
// ends the program, and for SIGTSTP, SIGCONT, SIGWINCH and SIGCHLD. A signal ignored
// at start-up (nohup, a background job) stays ignored; SIGCONT and SIGCHLD
// are taken over all the same, since the waits need to see them, and
// unblocked too when the pager was started with them blocked.
void signals_start();

// The end of the pipe the handlers write to: readable after any signal.
int signals_wake_fd();
void signals_drain_wake();

// The stop that SIGTSTP's handler left pending happens now, unless a
// SIGCONT came since (the system drops a pending stop then, so a continue
// that comes before the stop can never be missed). Returns once the pager
// runs again.
void signals_stop_now();

// Around a command: while it runs, Ctrl-C and Ctrl-\ are for it alone and
// Ctrl-Z stops the pager along with it (so the pager cannot take the
// terminal back while the command still has it).
void signals_hand_over();
void signals_take_back();

// The signals a command is to find at their default action: every one but
// those ignored when the pager started (under nohup, SIGHUP; in a background
// job, SIGINT and SIGQUIT), which stay ignored for it as they did for the
// pager. SIGCONT and SIGCHLD go to their defaults even then: the pager took
// them over, and a command that starts commands of its own needs to see them
// end as much as the pager does.
sigset_t signals_for_child_default();

// Ends the program by the signal's default action, so the shell sees
// 128 + n. The caller has put the terminal back.
[[noreturn]] void signals_end_by(int signal_number);
