// The one wait of the POSIX machine. Every call that can block (a key read,
// opening a document, reading it, writing output, waiting for a command) is
// made through blocking_call, so every one of them acts on signals while it
// waits (ends the pager, suspends it), goes on after a signal interrupts it,
// and ends the pager when its terminal goes away.
//
// A call on a descriptor that never keeps it waiting (a regular file, the
// null device) is made without the poll, which would only cost a system
// call there: signals are acted on just before it and just after it, and
// the terminal is looked at for a hang-up every so often on the way.
//
// Also the ways out that signals and a lost terminal take, since the waits
// are where they are taken.
#pragma once

#include <cerrno>

#include <poll.h>

// What a blocking call waits for before it is made.
struct wait_request {
    int fd = -1;                // made once this descriptor is ready; -1: made at once (open)
    short events = POLLIN;      // POLLIN or POLLOUT
    int timeout_ms = -1;        // gives up after this long without anything (-1: never)
    bool child = false;         // made again whenever a child may have ended (SIGCHLD)
    bool act = true;            // acts on signals; false while a command has the terminal,
                                // whose signals wait until it is over
    bool watch_terminal = true; // a hang-up of the terminal ends the pager
    bool until_redraw = false;  // returns call_redraw once the screen is to be drawn again
    bool never_blocks = false;  // fd never keeps the call waiting: no poll before it
                                // (descriptor_never_blocks says)
};

enum class wait_outcome {
    ready,     // make the call
    timed_out, // timeout_ms passed
    redraw,    // until_redraw, and the screen is to be drawn again
};

// The wait itself: acts on what the signal handlers recorded, then waits
// until the request's descriptor is ready, a signal comes (and is acted on,
// and the wait goes on), the time runs out or the terminal hangs up.
wait_outcome wait_ready(const wait_request& request);

// Acts on the signals recorded: ends the pager by a signal that ends it
// (the terminal put back first); suspends it on Ctrl-Z and takes the
// terminal again once it is continued.
void act_on_signals();

// On the way to a call that never waits: acts on what the signal handlers
// recorded and, when it has not been done for a while, looks at the
// terminal for a hang-up.
void before_unwaited_call(const wait_request& request);

// Whether calls on the descriptor never keep the caller waiting: a regular
// file, or the null device (told by its device number, whatever its name).
// Terminals, pipes, sockets, FIFOs and other devices can. Decided once for
// each descriptor, with fstat, until descriptor_forget: the descriptor was
// closed, or its number stands for something new.
bool descriptor_never_blocks(int fd);
void descriptor_forget(int fd);

inline constexpr long call_timed_out = -2;
inline constexpr long call_redraw = -3;

// Makes call (a system call's wrapper: -1 with errno on failure) once the
// request is ready, again whenever it fails with EINTR or EAGAIN. Its
// result, or call_timed_out or call_redraw when the wait ended so.
template <class Call> long blocking_call(const wait_request& request, Call call)
{
    for (;;) {
        if (request.never_blocks) {
            before_unwaited_call(request);
        } else {
            switch (wait_ready(request)) {
            case wait_outcome::timed_out:
                return call_timed_out;
            case wait_outcome::redraw:
                return call_redraw;
            case wait_outcome::ready:
                break;
            }
        }
        long result = static_cast<long>(call());
        int error = errno;
        // A signal that came during a long read or write of a file is acted
        // on now, not only at the next wait (which may be far off when the
        // next calls do not wait either).
        if (request.never_blocks && request.act)
            act_on_signals();
        if (result >= 0 || (error != EINTR && error != EAGAIN && error != EWOULDBLOCK)) {
            errno = error;
            return result;
        }
    }
}

// Takes the terminal into the pager's raw mode, waiting (stopped by the
// system) while the pager is in the background; a signal that ends the
// pager ends it meanwhile.
void take_terminal(bool fresh_snapshot);

// Ends the program as the signal ends it, so the shell sees 128 + n, once
// the terminal is put back.
[[noreturn]] void end_by_signal(int signal_number);

// The terminal hung up (or went away): nothing more is written to it, its
// mode is put back if it still can be, and the program ends as SIGHUP ends
// it, so the shell sees 129.
[[noreturn]] void end_terminal_lost();
