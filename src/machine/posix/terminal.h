// The controlling terminal: where the keys come from and the screen
// sequences go, and the two modes it is kept in. The mode found is the
// user's, put back whenever the pager lets go of the terminal (the end, a
// suspension, a command); the raw one is the pager's own while it runs.
#pragma once

// Opens /dev/tty, once, at start-up. Without one there is no keyboard.
void terminal_open();

// The device, or -1 when there is none or it has been let go.
int terminal_fd();

// Whether the terminal hung up. From then on nothing is written to it and
// its mode is not touched again.
bool terminal_lost();
void terminal_mark_lost();

// Puts the terminal in the pager's raw mode. With fresh_snapshot the mode
// the terminal has now becomes the one to put back (the user may have run
// stty while the pager was stopped); without, the one found earlier stays.
// From the background this waits, stopped by the system, until the pager is
// brought to the foreground.
void terminal_take(bool fresh_snapshot);

// Puts back the mode found. Safe to call any number of times; does nothing
// once the terminal is lost or when the pager is not in the foreground.
void terminal_restore();

// Closes the device; the mode is left as it is.
void terminal_close();
