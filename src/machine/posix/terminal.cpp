#include "machine/posix/terminal.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "machine/posix/signals.h"
#include "machine/posix/unique_fd.h"

namespace {

// The device and its two snapshots. Every end path restores the mode
// itself, because exit() skips the destructors of the stack and a signal's
// default action skips everything; the destructor only covers the rest.
struct terminal_device {
    unique_fd fd;            // /dev/tty, close-on-exec
    termios found{};         // the user's mode, put back when the pager lets go
    termios raw{};           // the pager's mode, derived from found
    bool have_modes = false; // found and raw hold snapshots
    bool lost = false;       // hung up: neither written nor set again

    terminal_device() = default;
    terminal_device(const terminal_device&) = delete;
    terminal_device& operator=(const terminal_device&) = delete;
    ~terminal_device() { terminal_restore(); }
};

terminal_device tty;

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

void terminal_open()
{
    int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0)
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

void terminal_take(bool fresh_snapshot)
{
    if (!usable())
        return;
    // A signal that ends the pager wins over taking the terminal, which
    // from the background would only stop the pager again.
    while (!signals_ending()) {
        termios now{};
        if (tcgetattr(tty.fd.get(), &now) != 0)
            return;
        // A terminal still in the pager's own raw mode was not touched while
        // the pager was away (a SIGCONT without a stop): the user's mode is
        // still the one found before.
        bool take_now = !tty.have_modes || (fresh_snapshot && !same_mode(now, tty.raw));
        termios found = take_now ? now : tty.found;
        termios raw = raw_mode_from(found);
        // TCSADRAIN, not TCSAFLUSH: keys typed ahead are kept for the pager.
        if (tcsetattr(tty.fd.get(), TCSADRAIN, &raw) == 0) {
            tty.found = found;
            tty.raw = raw;
            tty.have_modes = true;
            return;
        }
        // From the background the system stops the pager here (SIGTTOU);
        // when it is continued, the mode it finds in the foreground is the
        // one to take, so read it again.
        if (errno != EINTR)
            return;
    }
}

void terminal_restore()
{
    if (!usable() || !tty.have_modes)
        return;
    // From the background the pager would only be stopped for trying, and
    // the mode there is the shell's, not anything the pager set.
    if (stopped_for_setting_mode())
        return;
    // TCSADRAIN: what was written is shown first, and type-ahead is kept.
    while (tcsetattr(tty.fd.get(), TCSADRAIN, &tty.found) != 0 && errno == EINTR) {
    }
}

void terminal_close()
{
    tty.fd.reset();
}
