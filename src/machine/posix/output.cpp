#include "machine/posix/output.h"

#include <cerrno>
#include <cstring>
#include <initializer_list>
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

bool codeset_is(const char* codeset, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (strcasecmp(codeset, name) == 0)
            return true;
    return false;
}

// What the locale says the terminal takes. The C locale's ASCII says
// nothing about it: today's terminals take UTF-8, and the PC's own view is
// shown there.
screen_text::terminal terminal_kind()
{
    const char* codeset = nl_langinfo(CODESET);
    if (!codeset)
        return screen_text::terminal::ascii;
    if (codeset_is(codeset, {"UTF-8", "UTF8"}))
        return screen_text::terminal::utf8;
    if (codeset_is(codeset, {"ANSI_X3.4-1968", "ASCII", "US-ASCII", "646"}))
        return screen_text::terminal::ascii;
    return screen_text::terminal::other;
}

screen_text::terminal terminal_takes = screen_text::terminal::ascii;
std::uint16_t active_code_page = code_page_pc; // a document's text, on the terminal or not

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
    if (!h.terminal)
        return;
    std::string shown;
    h.text.finish(shown);
    write_to(handle, h, shown);
}

} // namespace

void output_start()
{
    terminal_takes = terminal_kind();
    active_code_page = code_page_pc;
    for (int handle : {dos_stdout, dos_stderr}) {
        handles[handle].terminal = isatty(handle) != 0;
        handles[handle].broken = false;
        handles[handle].text = screen_text(terminal_takes);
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

dos_code_pages dos_get_code_page()
{
    return {active_code_page,
            terminal_takes == screen_text::terminal::utf8 ? code_page_utf8 : code_page_pc};
}

bool dos_set_code_page(std::uint16_t code_page)
{
    // Standard output on a file takes the same text as the screen would:
    // the code page is the locale's to allow, not the handle's.
    screen_text check(terminal_takes);
    if (!check.set_code_page(code_page))
        return false;
    active_code_page = code_page;
    handles[dos_stdout].text.set_code_page(code_page);
    return true;
}

void dos_console_document(bool document)
{
    output_handle& h = handles[dos_stdout];
    std::string shown;
    h.text.show_document(document, shown);
    if (!h.terminal || terminal_lost())
        return;
    write_to(dos_stdout, h, shown);
}
