// The BIOS keyboard: bytes from the terminal device, decoded into the PC's
// key codes. The key wait is the layer's one wait, on the terminal, so a
// signal is acted on even while no key comes.
#include "machine/bios.h"

#include <unistd.h>

#include "machine/posix/key_decoder.h"
#include "machine/posix/state.h"
#include "machine/posix/terminal.h"
#include "machine/posix/wait.h"

bool bios_keyboard_present()
{
    if (terminal_fd() >= 0)
        return true;
    posix.last_error = posix.terminal.open_error;
    return false;
}

std::uint16_t bios_read_key()
{
    key_decoder& keys = posix.keys;
    for (;;) {
        if (keys.has_key())
            return keys.take_key();
        int terminal = terminal_fd();
        if (terminal < 0 || terminal_lost())
            end_terminal_lost();
        // One byte at a time, so that nothing typed ahead for a command the
        // pager is about to start is taken by the pager.
        unsigned char byte = 0;
        wait_request request{.fd = terminal,
                             .events = POLLIN,
                             .timeout_ms = keys.in_sequence() ? escape_timeout_ms : -1,
                             .until_redraw = true};
        long got = blocking_call(request, [&] { return read(terminal, &byte, 1); });
        if (got == call_redraw) {
            // Not a key: the window changed its size, or the pager was
            // continued after a stop and what it showed may be written over.
            posix.redraw_due = false;
            return bios_redraw;
        }
        if (got == call_timed_out) {
            keys.silence();
        } else if (got == 1) {
            keys.byte(byte);
        } else {
            // End of file or EIO: the terminal hung up. Waiting again would
            // only spin on the same answer.
            end_terminal_lost();
        }
    }
}
