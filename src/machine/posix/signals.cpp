#include "machine/posix/signals.h"

#include <cerrno>

#include <fcntl.h>
#include <ucontext.h>
#include <unistd.h>

#include "machine/posix/state.h"
#include "machine/posix/terminal.h"

namespace {

signal_state& record = posix.signals;

// Signals whose default is not to end the program, and the ones no handler
// can catch.
bool left_alone(int signal_number)
{
    switch (signal_number) {
    case SIGKILL:
    case SIGSTOP:
    case SIGTTIN:
    case SIGTTOU:
    case SIGURG:
        return true;
    default:
        return false;
    }
}

// A fault of the program itself, or a signal that says it cannot go on.
bool fault(int signal_number)
{
    switch (signal_number) {
    case SIGSEGV:
    case SIGBUS:
    case SIGILL:
    case SIGFPE:
    case SIGTRAP:
    case SIGSYS:
    case SIGABRT:
        return true;
    default:
        return false;
    }
}

void wake()
{
    char byte = 0;
    if (record.wake_fd >= 0 && write(record.wake_fd, &byte, 1) < 0) {
        // The pipe is full: a wake-up is already waiting.
    }
}

void set_action(int signal_number, void (*action)(int), int flags = 0)
{
    struct sigaction sa {};
    sa.sa_handler = action;
    sigemptyset(&sa.sa_mask);
    // No SA_RESTART: a blocking call returns EINTR and its wait acts.
    sa.sa_flags = flags;
    sigaction(signal_number, &sa, nullptr);
}

void unblock(int signal_number)
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal_number);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void record_ending(int signal_number)
{
    int saved_errno = errno;
    if (record.ending == 0)
        record.ending = signal_number;
    if (signal_number == SIGHUP)
        record.hang_up = 1;
    wake();
    errno = saved_errno;
}

void record_continue(int)
{
    int saved_errno = errno;
    record.continued = 1;
    wake();
    errno = saved_errno;
}

void record_resize(int)
{
    int saved_errno = errno;
    record.resized = 1;
    wake();
    errno = saved_errno;
}

// A child changed state: only the wait for it needs to look.
void record_child(int)
{
    int saved_errno = errno;
    wake();
    errno = saved_errno;
}

// Ctrl-Z. The stop itself is made pending here, at once, and kept blocked
// until the terminal has been put back; a SIGCONT from then on drops it.
// Stopping later by raising the signal anew would lose a continue that
// came first: the shell can report the job stopped (its other members stop
// at once) and the user type fg before the pager is ready to stop.
void record_stop(int signal_number, siginfo_t*, void* context)
{
    int saved_errno = errno;
    record.stopping = 1;
    record.continued = 0;
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(signal_number, &stop, nullptr);
    raise(signal_number); // pending: blocked while this handler runs
    sigaddset(&static_cast<ucontext_t*>(context)->uc_sigmask, signal_number); // and after it
    wake();
    errno = saved_errno;
}

// A fault. Sent by kill, or with no handler of a sanitizer's to take it, it
// ends the program by its default action (a core dump); a fault of the
// program goes on to the sanitizer's handler, which reports it.
void fault_handler(int signal_number, siginfo_t* info, void* context)
{
    terminal_restore();
    const struct sigaction& previous = record.previous[signal_number];
    bool sent = info == nullptr || info->si_code <= 0;
    bool has_handler = (previous.sa_flags & SA_SIGINFO) != 0
                           ? previous.sa_sigaction != nullptr
                           : previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN;
    if (!sent && has_handler) {
        sigaction(signal_number, &previous, nullptr);
        if ((previous.sa_flags & SA_SIGINFO) != 0)
            previous.sa_sigaction(signal_number, info, context);
        else
            previous.sa_handler(signal_number);
        return;
    }
    set_action(signal_number, SIG_DFL);
    raise(signal_number); // delivered as this handler returns
}

void install(int signal_number)
{
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    if (signal_number == SIGTSTP) {
        sa.sa_sigaction = record_stop;
        sa.sa_flags = SA_SIGINFO;
    } else if (fault(signal_number)) {
        sa.sa_sigaction = fault_handler;
        sa.sa_flags = SA_SIGINFO;
    } else if (signal_number == SIGCONT) {
        sa.sa_handler = record_continue;
    } else if (signal_number == SIGWINCH) {
        sa.sa_handler = record_resize;
    } else if (signal_number == SIGCHLD) {
        sa.sa_handler = record_child;
        sa.sa_flags = SA_NOCLDSTOP;
    } else {
        sa.sa_handler = record_ending;
    }
    // Some numbers cannot be had (the C library keeps a few real-time
    // signals for itself): they are simply not handled.
    if (sigaction(signal_number, &sa, nullptr) == 0)
        record.installed[signal_number] = true;
}

} // namespace

void signals_start()
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        record.wake_read.reset(fds[0]);
        record.wake_write.reset(fds[1]);
        record.wake_fd = fds[1];
    }
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
        struct sigaction old {};
        if (sigaction(signal_number, nullptr, &old) != 0)
            continue;
        bool ignored = (old.sa_flags & SA_SIGINFO) == 0 && old.sa_handler == SIG_IGN;
        // SIGCONT cannot be kept from continuing the pager, and ignoring it
        // only hides that it happened; an ignored SIGCHLD would hide the end
        // of a command. The pager takes both over, and for the same reasons
        // a command gets them at their defaults.
        bool taken_over = signal_number == SIGCONT || signal_number == SIGCHLD;
        record.ignored_at_start[signal_number] = ignored && !taken_over;
        if (left_alone(signal_number))
            continue;
        record.previous[signal_number] = old;
        if (ignored && !taken_over)
            continue;
        install(signal_number);
    }
    // A mask the pager was started with is kept (it is no command's: they
    // start with none), but not for the two taken over: blocked, they would
    // be as good as ignored, and the wait for a command would never see it
    // end.
    unblock(SIGCONT);
    unblock(SIGCHLD);
}

int signals_wake_fd()
{
    return record.wake_read.get();
}

void signals_drain_wake()
{
    char bytes[64];
    while (record.wake_read && read(record.wake_read.get(), bytes, sizeof bytes) > 0) {
    }
}

void signals_stop_now()
{
    unblock(SIGTSTP); // stops here, when the stop is still pending
    // Here once continued; at once when a continue came first, or when the
    // system discarded the stop (an orphaned process group cannot be
    // stopped from the terminal).
    if (record.installed[SIGTSTP])
        install(SIGTSTP);
}

void signals_hand_over()
{
    if (record.installed[SIGINT])
        set_action(SIGINT, SIG_IGN);
    if (record.installed[SIGQUIT])
        set_action(SIGQUIT, SIG_IGN);
    if (record.installed[SIGTSTP]) {
        set_action(SIGTSTP, SIG_DFL);
        // A Ctrl-Z that came just now stops the pager here, its terminal
        // already put back.
        record.stopping = 0;
        unblock(SIGTSTP);
    }
}

void signals_take_back()
{
    for (int signal_number : {SIGINT, SIGQUIT, SIGTSTP}) {
        if (record.installed[signal_number])
            install(signal_number);
    }
    // A stop and continue while the command ran is over: the terminal is
    // taken afresh after any command, and the line shown before it is gone.
    record.continued = 0;
}

sigset_t signals_for_child_default()
{
    // Every one, whatever the pager has made of it since: handled, ignored
    // for the command's sake (Ctrl-C, Ctrl-\), or left alone. The C
    // library's own signals are not in a full set.
    sigset_t set;
    sigfillset(&set);
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
        if (record.ignored_at_start[signal_number])
            sigdelset(&set, signal_number);
    }
    return set;
}

void signals_end_by(int signal_number)
{
    set_action(signal_number, SIG_DFL);
    unblock(signal_number);
    raise(signal_number);
    // Not reached for the signals handled here; the status says the same.
    _exit(128 + signal_number);
}
