// The controlling terminal: where the keys come from and the screen
// sequences go, and the two modes it is kept in. The mode found is the
// user's, put back whenever the pager lets go of the terminal (the end, a
// suspension, a command); the raw one is the pager's own while it runs.
//
// Nothing here waits for a signal or acts on one: the waits (wait.h) do.
#pragma once

#include <sys/types.h>

// Opens /dev/tty, once, at start-up. Without one there is no keyboard; why
// it could not be opened is kept.
void terminal_open();

// The device, or -1 when there is none or it has been let go.
int terminal_fd();

// Whether the terminal hung up. From then on nothing is written to it and
// its mode is not touched again.
bool terminal_lost();
void terminal_mark_lost();

// Whether the terminal has hung up by now (the window closed): looked at
// without waiting. A terminal already lost counts; none at all does not.
bool terminal_hung_up();

enum class take_result {
    taken,       // in the pager's raw mode now
    interrupted, // the system stopped the pager for trying from the background, and it has
                 // been continued since: try again, unless the pager is to end
    unusable,    // no terminal, lost, or it refused
};

// Puts the terminal in the pager's raw mode, once. With fresh_snapshot the
// mode the terminal has now becomes the one to put back (the user may have
// run stty while the pager was stopped); without, the one found earlier stays.
take_result terminal_take(bool fresh_snapshot);

// Puts back the mode found. Safe to call any number of times, and from a
// signal handler (it only sets the mode); does nothing once the terminal is
// lost or when the pager is not in the foreground.
void terminal_restore();

// Whether the pager's process group has the terminal.
bool terminal_in_foreground();

// After a command: a command interpreter that made its own process group the
// terminal's and ended without handing it back (killed by SIGKILL) left the
// pager in the background, where taking the terminal would stop it. The
// terminal goes back to the pager's group when that group had it before and
// the one that has it now is the command's own or gone.
void terminal_foreground_back(pid_t command, bool had_it);

// Whether the terminal on this descriptor makes CR LF of every LF written
// to it (its output processing, OPOST with ONLCR), as its mode stands. The
// pager never changes the output flags: how output is processed stays the
// user's, so what is found at start-up holds.
bool terminal_adds_cr(int fd);

// Closes the device; the mode is left as it is.
void terminal_close();
