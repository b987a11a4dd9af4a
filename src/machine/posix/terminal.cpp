#include "machine/posix/terminal.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "machine/posix/state.h"

namespace {

terminal_state& tty = posix.terminal;

termios raw_mode_from(const termios& found)
{
    termios raw = found;
    raw.c_lflag &= ~ICANON; // keys arrive one at a time, not a line at a time
    raw.c_lflag &= ~ECHO;   // the pager shows what it wants shown; keys are not echoed
    raw.c_iflag &= ~ICRNL;  // Enter arrives as CR (13), as the PC keyboard gave it
    raw.c_iflag &= ~INLCR;  // and Ctrl-J as LF (10): no translation either way
    raw.c_iflag &= ~IXON;   // Ctrl-S and Ctrl-Q are keys, and output never freezes
    // ISIG stays set: Ctrl-C still ends the pager and Ctrl-Z suspends it.
    // OPOST stays as found: how output is processed is the user's business.
    raw.c_cc[VMIN] = 1;  // a read returns as soon as one byte is there
    raw.c_cc[VTIME] = 0; // and waits for it without a time limit
    return raw;
}

bool same_mode(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

bool usable()
{
    return tty.fd && !tty.lost;
}

// Whether setting the mode now would stop the pager (SIGTTOU): it is not in
// the foreground, and the signal is neither ignored nor blocked.
bool stopped_for_setting_mode()
{
    if (tcgetpgrp(tty.fd.get()) == getpgrp())
        return false;
    struct sigaction action {};
    sigaction(SIGTTOU, nullptr, &action);
    sigset_t blocked;
    sigprocmask(SIG_BLOCK, nullptr, &blocked);
    return action.sa_handler != SIG_IGN && !sigismember(&blocked, SIGTTOU);
}

} // namespace

terminal_state::~terminal_state()
{
    terminal_restore();
}

void terminal_open()
{
    int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        tty.open_error = errno;
        return;
    }
    tty.fd.reset(fd);
}

int terminal_fd()
{
    return tty.fd.get();
}

bool terminal_lost()
{
    return tty.lost;
}

void terminal_mark_lost()
{
    tty.lost = true;
}

bool terminal_hung_up()
{
    if (tty.lost)
        return true;
    if (!tty.fd)
        return false;
    // No events asked for: a hang-up is reported all the same.
    pollfd watched{tty.fd.get(), 0, 0};
    return poll(&watched, 1, 0) > 0 && (watched.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

take_result terminal_take(bool fresh_snapshot)
{
    if (!usable())
        return take_result::unusable;
    termios now{};
    if (tcgetattr(tty.fd.get(), &now) != 0)
        return take_result::unusable;
    // A terminal still in the pager's own raw mode was not touched while the
    // pager was away (a SIGCONT without a stop): the user's mode is still
    // the one found before.
    bool take_now = !tty.have_modes || (fresh_snapshot && !same_mode(now, tty.raw));
    termios found = take_now ? now : tty.found;
    termios raw = raw_mode_from(found);
    // TCSADRAIN, not TCSAFLUSH: keys typed ahead are kept for the pager.
    if (tcsetattr(tty.fd.get(), TCSADRAIN, &raw) == 0) {
        tty.found = found;
        tty.raw = raw;
        tty.have_modes = true;
        return take_result::taken;
    }
    // From the background the system stops the pager here (SIGTTOU); once it
    // is continued, the mode it finds in the foreground is the one to take.
    return errno == EINTR ? take_result::interrupted : take_result::unusable;
}

void terminal_restore()
{
    if (!usable() || !tty.have_modes)
        return;
    // From the background the pager would only be stopped for trying, and
    // the mode there is the shell's, not anything the pager set.
    if (stopped_for_setting_mode())
        return;
    int saved_errno = errno;
    // TCSADRAIN: what was written is shown first, and type-ahead is kept for
    // whoever reads the terminal next.
    while (tcsetattr(tty.fd.get(), TCSADRAIN, &tty.found) != 0 && errno == EINTR) {
    }
    errno = saved_errno;
}

bool terminal_in_foreground()
{
    return usable() && tcgetpgrp(tty.fd.get()) == getpgrp();
}

void terminal_foreground_back(pid_t command, bool had_it)
{
    if (!usable() || !had_it)
        return;
    pid_t holder = tcgetpgrp(tty.fd.get());
    if (holder == getpgrp())
        return;
    bool gone = holder <= 0 || (kill(-holder, 0) != 0 && errno == ESRCH);
    if (holder != command && !gone)
        return; // someone else's now: the user put the pager in the background
    // Asking for the terminal from the background is itself stopped by
    // SIGTTOU unless that is blocked.
    sigset_t ttou;
    sigset_t before;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &before);
    tcsetpgrp(tty.fd.get(), getpgrp());
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

bool terminal_adds_cr(int fd)
{
    termios mode{};
    if (tcgetattr(fd, &mode) != 0)
        return false;
    return (mode.c_oflag & OPOST) != 0 && (mode.c_oflag & ONLCR) != 0;
}

void terminal_close()
{
    tty.fd.reset();
}
