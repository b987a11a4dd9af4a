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
    if (!posix.keys_ahead.empty()) {
        const std::uint16_t key = posix.keys_ahead.front();
        posix.keys_ahead.pop_front();
        return key;
    }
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

std::uint8_t bios_key_waiting(std::string_view characters)
{
    key_decoder& keys = posix.keys;
    const int terminal = terminal_fd();
    // What the terminal has sent so far, decoded, without waiting for more.
    while (terminal >= 0 && !terminal_lost()) {
        unsigned char byte = 0;
        wait_request request{.fd = terminal, .events = POLLIN, .timeout_ms = 0};
        if (blocking_call(request, [&] { return read(terminal, &byte, 1); }) != 1)
            break;
        keys.byte(byte);
    }
    while (keys.has_key())
        posix.keys_ahead.push_back(keys.take_key());
    for (auto at = posix.keys_ahead.begin(); at != posix.keys_ahead.end(); ++at) {
        const auto character = static_cast<std::uint8_t>(*at & 0xFF);
        if (*at != bios_redraw && character != 0 &&
            characters.find(static_cast<char>(character)) != characters.npos) {
            posix.keys_ahead.erase(at);
            return character;
        }
    }
    return 0;
}
