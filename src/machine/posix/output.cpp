#include "machine/posix/output.h"

#include <cerrno>
#include <csignal>
#include <string>

#include <langinfo.h>
#include <strings.h>
#include <unistd.h>

#include "machine/dos.h"
#include "machine/posix/state.h"
#include "machine/posix/terminal.h"
#include "machine/posix/wait.h"

namespace {

output_handle* handle_for(int handle)
{
    if (handle == dos_stdout || handle == dos_stderr)
        return &posix.outputs[handle];
    return nullptr;
}

bool codeset_is_utf8()
{
    const char* codeset = nl_langinfo(CODESET);
    return codeset && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0);
}

// Writes all the bytes, through partial writes, signals and a reader that
// lags. False when the descriptor fails, with the cause kept.
bool write_fully(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        long written =
            blocking_call({.fd = fd, .events = POLLOUT}, [&] { return write(fd, data, size); });
        if (written < 0) {
            int error = errno;
            // A closed pipe ends the pager by SIGPIPE, and a file grown past
            // its limit by SIGXFSZ, unless the signal was ignored at
            // start-up: then the failure is reported.
            if (error == EPIPE || error == EFBIG)
                act_on_signals();
            posix.last_error = error;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool write_to(int handle, output_handle& h, std::string_view bytes)
{
    if (bytes.empty())
        return true;
    if (h.terminal && terminal_lost())
        return true; // shown nowhere, and the pager is on its way out
    if (write_fully(handle, bytes.data(), bytes.size()))
        return true;
    // A hung-up terminal ends the pager at once.
    if (h.terminal && posix.last_error == EIO)
        end_terminal_lost();
    return false;
}

bool settle(int handle)
{
    output_handle& h = posix.outputs[handle];
    if (!h.terminal || h.text.pending() == 0)
        return true;
    std::string shown;
    h.text.finish(shown);
    return write_to(handle, h, shown);
}

} // namespace

void output_start()
{
    bool utf8 = codeset_is_utf8();
    for (int handle : {dos_stdout, dos_stderr}) {
        posix.outputs[handle].terminal = isatty(handle) != 0;
        posix.outputs[handle].text = screen_text(utf8);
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
    if (!write_fully(terminal_fd(), bytes.data(), bytes.size()) && posix.last_error == EIO)
        end_terminal_lost();
}

long dos_write(int handle, const void* data, std::size_t size)
{
    act_on_signals();
    const char* bytes = static_cast<const char*>(data);
    long all = static_cast<long>(size);
    output_handle* h = handle_for(handle);
    if (!h)
        return write_fully(handle, bytes, size) ? all : -1;
    if (!h->terminal)
        return write_to(handle, *h, std::string_view(bytes, size)) ? all : -1;
    if (terminal_lost())
        return all;
    std::string shown;
    h->text.translate(reinterpret_cast<const unsigned char*>(bytes), size, shown);
    return write_to(handle, *h, shown) ? all : -1;
}
