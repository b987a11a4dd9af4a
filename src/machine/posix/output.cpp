#include "machine/posix/output.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <langinfo.h>
#include <poll.h>
#include <strings.h>
#include <unistd.h>

#include "machine/dos.h"
#include "machine/posix/machine.h"
#include "machine/posix/signals.h"
#include "machine/posix/terminal.h"
#include "machine/screen_text.h"

namespace {

// Standard output or standard error.
struct output_handle {
    bool terminal = false; // a terminal at start-up: written through the translator
    bool broken = false;   // a write failed for good: further output is dropped
    screen_text text;      // the translator, holding back an incomplete character
};

output_handle handles[3]; // indexed by handle; 0 is unused

output_handle* handle_for(int handle)
{
    if (handle == dos_stdout || handle == dos_stderr)
        return &handles[handle];
    return nullptr;
}

bool codeset_is_utf8()
{
    const char* codeset = nl_langinfo(CODESET);
    return codeset && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0);
}

// A failed write. A closed pipe ends the pager by SIGPIPE, unless that was
// ignored at start-up; a hung-up terminal ends it at once; otherwise the
// handle just takes no more output.
void write_failed(output_handle& h, int error)
{
    if (error == EPIPE)
        signals_act(false);
    if (error == EIO && h.terminal)
        end_terminal_lost();
    h.broken = true;
}

void write_to(int handle, output_handle& h, std::string_view bytes)
{
    if (h.broken || bytes.empty())
        return;
    if (h.terminal && terminal_lost())
        return;
    if (!write_fully(handle, bytes.data(), bytes.size()))
        write_failed(h, errno);
}

void settle(int handle)
{
    output_handle& h = handles[handle];
    if (!h.terminal || h.text.pending() == 0)
        return;
    std::string shown;
    h.text.finish(shown);
    write_to(handle, h, shown);
}

} // namespace

void output_start()
{
    bool utf8 = codeset_is_utf8();
    for (int handle : {dos_stdout, dos_stderr}) {
        handles[handle].terminal = isatty(handle) != 0;
        handles[handle].broken = false;
        handles[handle].text = screen_text(utf8);
    }
}

void output_settle()
{
    settle(dos_stdout);
    settle(dos_stderr);
}

void write_terminal_device(std::string_view bytes)
{
    output_settle();
    if (terminal_fd() < 0 || terminal_lost())
        return;
    if (!write_fully(terminal_fd(), bytes.data(), bytes.size()) && errno == EIO)
        end_terminal_lost();
}

bool write_fully(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        ssize_t written = write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                signals_act(false);
                continue;
            }
            // A descriptor shared with a program that made it non-blocking.
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // A signal must still be acted on while the reader lags.
                pollfd ready[2] = {{fd, POLLOUT, 0}, {signals_wake_fd(), POLLIN, 0}};
                poll(ready, 2, -1);
                if (ready[1].revents & POLLIN)
                    signals_drain_wake();
                signals_act(false);
                continue;
            }
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

void dos_write(int handle, const void* data, std::size_t size)
{
    signals_act(false);
    const auto* bytes = static_cast<const unsigned char*>(data);
    output_handle* h = handle_for(handle);
    if (!h) {
        write_fully(handle, static_cast<const char*>(data), size);
        return;
    }
    if (!h->terminal) {
        write_to(handle, *h, std::string_view(static_cast<const char*>(data), size));
        return;
    }
    if (terminal_lost())
        return;
    std::string shown;
    h->text.translate(bytes, size, shown);
    write_to(handle, *h, shown);
}
