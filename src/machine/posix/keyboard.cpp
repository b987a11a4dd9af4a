// The BIOS keyboard: bytes from the terminal device, decoded into the PC's
// key codes. The wait watches the terminal and the signal pipe together, so
// a signal is acted on even while no key comes.
#include "machine/bios.h"

#include <cerrno>

#include <poll.h>
#include <unistd.h>

#include "machine/key_decoder.h"
#include "machine/posix/machine.h"
#include "machine/posix/signals.h"
#include "machine/posix/terminal.h"

namespace {

key_decoder decoder;

// One byte at a time, so that nothing typed ahead for a command the pager
// is about to start is taken by the pager.
void read_one_byte()
{
    unsigned char byte = 0;
    ssize_t got = read(terminal_fd(), &byte, 1);
    if (got == 1) {
        decoder.byte(byte);
        return;
    }
    if (got < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    // End of file or EIO: the terminal hung up. Waiting again would only
    // spin on the same answer.
    end_terminal_lost();
}

} // namespace

bool bios_keyboard_present()
{
    return terminal_fd() >= 0;
}

std::uint16_t bios_read_key()
{
    for (;;) {
        if (decoder.has_key())
            return decoder.take_key();
        signals_act(true);
        if (terminal_fd() < 0 || terminal_lost())
            end_terminal_lost();
        if (signals_take_redraw())
            return bios_redraw;

        pollfd watched[2] = {
            {terminal_fd(), POLLIN, 0},
            {signals_wake_fd(), POLLIN, 0},
        };
        int timeout = decoder.in_sequence() ? escape_timeout_ms : -1;
        int ready = poll(watched, 2, timeout);
        if (ready < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            end_terminal_lost();
        }
        if (ready == 0) {
            decoder.silence();
            continue;
        }
        if (watched[1].revents & POLLIN)
            signals_drain_wake();
        if (watched[0].revents & POLLNVAL)
            end_terminal_lost();
        if (watched[0].revents & (POLLIN | POLLHUP | POLLERR))
            read_one_byte();
    }
}
