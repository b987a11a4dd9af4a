// The POSIX machine's state: everything mutable in the layer, in one place,
// as the pager's own state is in pager/pager.h. Each part belongs to one file
// of the layer (named beside it); the others only read it.
#pragma once

#include <csignal>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include <termios.h>

#include "machine/posix/key_decoder.h"
#include "machine/posix/screen_text.h"
#include "machine/posix/unique_fd.h"

// The controlling terminal and its two snapshots (terminal.cpp). Every end
// path puts the mode back itself, because exit() skips the destructors of
// the stack and a signal's default action skips everything; the destructor
// only covers the rest.
struct terminal_state {
    unique_fd fd;            // /dev/tty, close-on-exec; none when it could not be opened
    int open_error = 0;      // why it could not be opened (an errno value), or 0
    termios found{};         // the user's mode, put back whenever the pager lets go
    termios raw{};           // the pager's mode, derived from found
    bool have_modes = false; // found and raw hold snapshots
    bool lost = false;       // hung up: neither written nor set again

    terminal_state() = default;
    terminal_state(const terminal_state&) = delete;
    terminal_state& operator=(const terminal_state&) = delete;
    ~terminal_state();
};

// What the signal handlers recorded, for ordinary code to act on (signals.cpp
// installs the handlers, wait.cpp acts). The handlers write only the
// volatile fields and the pipe.
struct signal_state {
    volatile std::sig_atomic_t ending = 0;    // the first signal that ends the pager, or 0
    volatile std::sig_atomic_t hang_up = 0;   // SIGHUP came (whichever ending came first)
    volatile std::sig_atomic_t stopping = 0;  // SIGTSTP came; its stop is held pending
    volatile std::sig_atomic_t continued = 0; // SIGCONT came: the terminal is to be taken again
    volatile std::sig_atomic_t resized = 0;   // SIGWINCH came: the window changed its size
    volatile std::sig_atomic_t wake_fd = -1;  // the handlers' end of the wake pipe
    unique_fd wake_read;                      // readable after any signal: what the waits watch
    unique_fd wake_write;                     // owns wake_fd
    bool installed[NSIG] = {};                // a handler of ours is in place
    bool ignored_at_start[NSIG] = {};         // ignored when the pager started (nohup, a
                                              // background job): ignored for commands too
    struct sigaction previous[NSIG] = {};     // what was in place before it
};

// What the waits found out about the descriptors calls are made on
// (wait.cpp): whether each can keep a call waiting, by descriptor, decided
// once for each until it is closed; and when the terminal was last looked
// at for a hang-up on the way to a call that does not wait.
struct descriptor_state {
    enum class kind : std::uint8_t { undecided, can_block, never_blocks };
    std::vector<kind> kinds;              // indexed by descriptor
    std::int64_t terminal_looked_ms = -1; // on the monotonic clock; -1: not yet
};

// Standard output or standard error (output.cpp).
struct output_handle {
    bool terminal = false; // a terminal at start-up: written through the translator
    screen_text text;      // the translator, holding back what the next bytes decide, and
                           // leaving the newline's CR to a terminal that adds it (ONLCR)
};

// The whole layer's state.
struct posix_state {
    terminal_state terminal;      // the controlling terminal (terminal.cpp)
    signal_state signals;         // what the handlers recorded (signals.cpp, wait.cpp)
    descriptor_state descriptors; // which descriptors never block (wait.cpp)
    output_handle outputs[3];     // indexed by handle; 0 is unused (output.cpp)
    bool redraw_due = false;      // the window changed its size, or the terminal was taken again
                                  // after a stop and what the screen showed may be gone
                                  // (wait.cpp sets it, the key read takes it)
    key_decoder keys;             // the terminal's bytes becoming keys (keyboard.cpp)
    std::deque<std::uint16_t> keys_ahead; // keys looked at while the display crossed
                                          // text with nothing to show, not read yet
    std::uint16_t equipment = 0;          // the BIOS equipment word, made up from TERM (video.cpp)
    bool takes_escapes = true;            // TERM names a terminal that takes ANSI escape sequences:
                                          // not unset, empty or dumb (video.cpp, once at start-up)
    std::vector<std::string> environment_text; // the block dos_environment hands out, made
    std::vector<const char*> environment;      // again on each call so that it tells how the
                                               // system stands now (program_start.cpp)
    int last_error = 0; // the errno of the last service call that failed (files.cpp,
                        // output.cpp, keyboard.cpp)

    // How the output shows the bytes it holds back and sets the terminal's
    // attributes back, which a stop and the ways out do before the terminal
    // is put back: output_settle, set by machine_start (the output writes
    // through the waits, so the waits cannot call it by name). Null until then.
    void (*settle_output)() = nullptr;

    // What the locale says the terminal takes, and the code page a document's
    // text is shown in, on the terminal or not (output.cpp).
    screen_text::terminal terminal_takes = screen_text::terminal::ascii;
    std::uint16_t code_page = 437;
};

extern posix_state posix;
