#include "machine/posix/signals.h"

#include <cerrno>
#include <initializer_list>

#include <fcntl.h>
#include <unistd.h>

#include "machine/posix/output.h"
#include "machine/posix/terminal.h"
#include "machine/posix/unique_fd.h"

namespace {

constexpr int handled_signals[] = {SIGINT,  SIGQUIT, SIGTERM, SIGHUP,
                                   SIGPIPE, SIGTSTP, SIGCONT, SIGWINCH};
constexpr int handled_count = sizeof handled_signals / sizeof handled_signals[0];

bool installed[handled_count] = {}; // the handler is in place: not ignored at start-up

volatile std::sig_atomic_t ending_signal = 0;  // the first signal that ends the pager, or 0
volatile std::sig_atomic_t stop_requested = 0; // SIGTSTP came
volatile std::sig_atomic_t continued = 0;      // SIGCONT came
volatile std::sig_atomic_t redraw = 0;         // the screen is to be drawn again
volatile std::sig_atomic_t wake_write_fd = -1; // the handlers' end of the pipe

unique_fd wake_read;
unique_fd wake_write;

void record_signal(int signal_number)
{
    int saved_errno = errno;
    if (signal_number == SIGTSTP) {
        stop_requested = 1;
        continued = 0; // a continue from now on ends this stop
    } else if (signal_number == SIGCONT)
        continued = 1;
    else if (signal_number == SIGWINCH)
        redraw = 1;
    else if (ending_signal == 0)
        ending_signal = signal_number;
    char byte = 0;
    if (wake_write_fd >= 0 && write(wake_write_fd, &byte, 1) < 0) {
        // The pipe is full: a wake-up is already waiting.
    }
    errno = saved_errno;
}

int index_of(int signal_number)
{
    for (int i = 0; i < handled_count; ++i) {
        if (handled_signals[i] == signal_number)
            return i;
    }
    return -1;
}

void set_action(int signal_number, void (*action)(int))
{
    struct sigaction sa {};
    sa.sa_handler = action;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0; // no SA_RESTART: a blocking call returns EINTR and the flag is looked at
    sigaction(signal_number, &sa, nullptr);
}

bool is_installed(int signal_number)
{
    int i = index_of(signal_number);
    return i >= 0 && installed[i];
}

void unblock(int signal_number)
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal_number);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void resume()
{
    terminal_take(true);
    // While the pager was stopped, the shell wrote over its screen.
    redraw = 1;
}

void suspend()
{
    // The shell is not to take on a document's colours.
    output_settle();
    terminal_restore();
    // The rest of the job may have stopped at once while the pager was
    // putting the terminal back, and the pager was stopped too for doing it
    // from the background; a continue since then means the user has already
    // brought it back. Stopping now would stop it for good.
    if (continued)
        return;
    set_action(SIGTSTP, SIG_DFL);
    unblock(SIGTSTP);
    raise(SIGTSTP);
    // Here once continued; at once when the system discarded the stop (an
    // orphaned process group cannot be stopped from the terminal).
    set_action(SIGTSTP, record_signal);
}

} // namespace

void signals_start()
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        wake_read.reset(fds[0]);
        wake_write.reset(fds[1]);
        wake_write_fd = fds[1];
    }
    for (int i = 0; i < handled_count; ++i) {
        int signal_number = handled_signals[i];
        struct sigaction old {};
        sigaction(signal_number, nullptr, &old);
        // SIGCONT cannot be kept from continuing the pager; ignoring it only
        // hides that it happened.
        if (old.sa_handler == SIG_IGN && signal_number != SIGCONT)
            continue;
        set_action(signal_number, record_signal);
        installed[i] = true;
    }
}

int signals_wake_fd()
{
    return wake_read.get();
}

void signals_drain_wake()
{
    char bytes[64];
    while (wake_read && read(wake_read.get(), bytes, sizeof bytes) > 0) {
    }
}

void signals_act(bool)
{
    if (ending_signal != 0)
        end_by_signal(ending_signal);
    if (stop_requested) {
        stop_requested = 0;
        suspend();
        continued = 1;
        // kill ends a stopped job with SIGTERM and then SIGCONT: end here,
        // before taking the terminal from the background stops the pager again.
        if (ending_signal != 0)
            end_by_signal(ending_signal);
    }
    if (continued) {
        continued = 0;
        resume();
    }
}

bool signals_take_redraw()
{
    if (!redraw)
        return false;
    redraw = 0;
    return true;
}

bool signals_ending()
{
    return ending_signal != 0;
}

void signals_hand_over()
{
    if (is_installed(SIGINT))
        set_action(SIGINT, SIG_IGN);
    if (is_installed(SIGQUIT))
        set_action(SIGQUIT, SIG_IGN);
    if (is_installed(SIGTSTP))
        set_action(SIGTSTP, SIG_DFL);
}

void signals_take_back()
{
    for (int signal_number : {SIGINT, SIGQUIT, SIGTSTP}) {
        if (is_installed(signal_number))
            set_action(signal_number, record_signal);
    }
    // A stop and continue while the command ran is over: the terminal is
    // taken afresh after any command, and the line shown before it is gone.
    continued = 0;
}

sigset_t signals_for_child_default()
{
    sigset_t set;
    sigemptyset(&set);
    for (int i = 0; i < handled_count; ++i) {
        if (installed[i])
            sigaddset(&set, handled_signals[i]);
    }
    return set;
}

void end_by_signal(int signal_number)
{
    output_settle();
    terminal_restore();
    set_action(signal_number, SIG_DFL);
    unblock(signal_number);
    raise(signal_number);
    // Not reached for the signals handled here; the status says the same.
    _exit(128 + signal_number);
}
