#include "machine/posix/wait.h"

#include <csignal>
#include <ctime>

#include <sys/stat.h>

#include "machine/posix/signals.h"
#include "machine/posix/state.h"
#include "machine/posix/terminal.h"

namespace {

signal_state& record = posix.signals;

// Without a wake pipe (no descriptor was left for it at start-up) a signal
// that comes just before a wait is seen only at the next one: a wait for a
// command looks again this often.
constexpr int child_poll_ms = 100;

// Set once the pager is on its way out by a signal or a lost terminal. The
// ending's own writes (the colour reset, the text held back) then wait for
// the terminal without acting on the signal that is still recorded: acting
// would take the same way out again from inside the first, and the first's
// bytes, already taken from the translator, would never be written.
int leaving_by = 0;

// How long calls that do not wait go on without a look at the terminal: a
// document read to its end, or copied to a file, takes seconds when it is
// large, and a hang-up (with SIGHUP ignored, or not passed on by the shell)
// is to end the pager long before.
constexpr std::int64_t terminal_look_ms = 20;

void settle_output()
{
    if (posix.settle_output)
        posix.settle_output();
}

bool hung_up(short revents)
{
    return (revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

std::int64_t now_ms()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool is_null_device(const struct stat& info)
{
    // By its device number: the name a descriptor was opened by says nothing
    // (a link, a copy of the node elsewhere, standard output set up by the
    // shell).
    static const struct stat null_device = [] {
        struct stat found {};
        if (stat("/dev/null", &found) != 0 || !S_ISCHR(found.st_mode))
            found.st_mode = 0;
        return found;
    }();
    return S_ISCHR(info.st_mode) && S_ISCHR(null_device.st_mode) &&
           info.st_rdev == null_device.st_rdev;
}

} // namespace

void act_on_signals()
{
    if (leaving_by != 0)
        return;
    if (record.ending != 0)
        end_by_signal(record.ending);
    if (record.stopping != 0) {
        record.stopping = 0;
        // The shell is not to take on a document's colours.
        settle_output();
        terminal_restore();
        signals_stop_now();
        // kill ends a stopped job with SIGTERM and then SIGCONT: end here,
        // before taking the terminal from the background stops the pager
        // again.
        if (record.ending != 0)
            end_by_signal(record.ending);
        record.continued = 1;
    }
    if (record.continued != 0) {
        record.continued = 0;
        take_terminal(true);
        // While the pager was stopped, the shell wrote over its screen.
        posix.redraw_due = true;
    }
    if (record.resized != 0) {
        record.resized = 0;
        posix.redraw_due = true;
    }
}

void take_terminal(bool fresh_snapshot)
{
    while (terminal_take(fresh_snapshot) == take_result::interrupted) {
        // A signal that ends the pager wins over taking the terminal, which
        // from the background would only stop the pager again.
        if (record.ending != 0)
            end_by_signal(record.ending);
    }
    // The continue that let the take go on is this take's own.
    record.continued = 0;
}

wait_outcome wait_ready(const wait_request& request)
{
    for (;;) {
        if (request.act)
            act_on_signals();
        if (request.until_redraw && posix.redraw_due)
            return wait_outcome::redraw;

        int terminal = request.watch_terminal && !terminal_lost() ? terminal_fd() : -1;
        pollfd watched[3];
        int count = 0;
        int fd_at = -1;
        int terminal_at = -1;
        int wake_at = -1;
        if (request.fd >= 0) {
            fd_at = count;
            watched[count++] = {request.fd, request.events, 0};
        }
        if (terminal >= 0) {
            terminal_at = terminal == request.fd ? fd_at : count;
            if (terminal != request.fd)
                watched[count++] = {terminal, 0, 0};
        }
        bool nothing_to_wait_for = request.fd < 0 && !request.child;
        if (!nothing_to_wait_for && signals_wake_fd() >= 0) {
            wake_at = count;
            watched[count++] = {signals_wake_fd(), POLLIN, 0};
        }
        // A call with nothing to wait for first (an open, which blocks in
        // the system itself) only looks at the terminal on its way.
        int timeout = request.timeout_ms;
        if (nothing_to_wait_for)
            timeout = 0;
        else if (request.child && wake_at < 0)
            timeout = child_poll_ms;

        int ready = count > 0 ? poll(watched, static_cast<nfds_t>(count), timeout) : 0;
        if (ready < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                if (request.child)
                    return wait_outcome::ready;
                continue; // acted on at the top
            }
            return wait_outcome::ready; // the call will say what is wrong
        }
        if (terminal_at >= 0 && hung_up(watched[terminal_at].revents))
            end_terminal_lost();
        if (nothing_to_wait_for)
            return wait_outcome::ready;
        if (ready == 0)
            return request.child ? wait_outcome::ready : wait_outcome::timed_out;
        if (wake_at >= 0 && watched[wake_at].revents != 0) {
            signals_drain_wake();
            if (request.child)
                return wait_outcome::ready;
            // A signal first, then the call: a key that came with Ctrl-Z is
            // the shell's once the pager has stopped, not the pager's.
            if (request.act)
                continue;
        }
        if (fd_at >= 0 && watched[fd_at].revents != 0)
            return wait_outcome::ready;
    }
}

void before_unwaited_call(const wait_request& request)
{
    if (request.act)
        act_on_signals();
    if (!request.watch_terminal)
        return;
    std::int64_t now = now_ms();
    std::int64_t& looked = posix.descriptors.terminal_looked_ms;
    if (looked >= 0 && now - looked < terminal_look_ms)
        return;
    looked = now;
    // The wait of a call with nothing to wait for: the terminal alone, not
    // waited for.
    wait_ready({.act = request.act, .watch_terminal = true});
}

bool descriptor_never_blocks(int fd)
{
    if (fd < 0)
        return false;
    using kind = descriptor_state::kind;
    std::vector<kind>& kinds = posix.descriptors.kinds;
    std::size_t at = static_cast<std::size_t>(fd);
    if (at >= kinds.size())
        kinds.resize(at + 1, kind::undecided);
    if (kinds[at] == kind::undecided) {
        // Not open: the poll and the call will say so, and nothing is kept.
        struct stat info {};
        if (fstat(fd, &info) != 0)
            return false;
        bool never = S_ISREG(info.st_mode) || is_null_device(info);
        kinds[at] = never ? kind::never_blocks : kind::can_block;
    }
    return kinds[at] == kind::never_blocks;
}

void descriptor_forget(int fd)
{
    std::vector<descriptor_state::kind>& kinds = posix.descriptors.kinds;
    if (fd >= 0 && static_cast<std::size_t>(fd) < kinds.size())
        kinds[static_cast<std::size_t>(fd)] = descriptor_state::kind::undecided;
}

void end_by_signal(int signal_number)
{
    // A second way out taken on the way (the terminal hung up while the
    // ending wrote to it) ends by the first's signal, with what is left of
    // it done by the first.
    if (leaving_by != 0)
        signals_end_by(leaving_by);
    leaving_by = signal_number;
    settle_output();
    terminal_restore();
    signals_end_by(signal_number);
}

void end_terminal_lost()
{
    terminal_restore();
    terminal_mark_lost();
    terminal_close();
    end_by_signal(SIGHUP);
}
