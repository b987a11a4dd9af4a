#include "machine/posix/output.h"

#include <cerrno>
#include <csignal>
#include <initializer_list>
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

// Writes all the bytes, through partial writes, signals and a reader that
// lags. False when the descriptor fails, with the cause kept.
bool write_fully(int fd, const char* data, std::size_t size)
{
    wait_request request{.fd = fd, .events = POLLOUT, .never_blocks = descriptor_never_blocks(fd)};
    while (size > 0) {
        long written = blocking_call(request, [&] { return write(fd, data, size); });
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
    if (!h.terminal)
        return true;
    std::string shown;
    h.text.finish(shown);
    return write_to(handle, h, shown);
}

} // namespace

void output_start()
{
    posix.terminal_takes = terminal_kind();
    posix.code_page = code_page_pc;
    for (int handle : {dos_stdout, dos_stderr}) {
        output_handle& h = posix.outputs[handle];
        h.terminal = isatty(handle) != 0;
        h.text = screen_text(posix.terminal_takes);
        h.text.set_takes_escapes(posix.takes_escapes);
        // A terminal that adds a newline's CR itself is given the LF alone:
        // the pager's CR LF would reach it as CR CR LF.
        h.text.set_terminal_adds_cr(h.terminal && terminal_adds_cr(handle));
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

dos_code_pages dos_get_code_page()
{
    return {posix.code_page,
            posix.terminal_takes == screen_text::terminal::utf8 ? code_page_utf8 : code_page_pc};
}

bool dos_set_code_page(std::uint16_t code_page)
{
    // Standard output on a file takes the same text as the screen would:
    // the code page is the locale's to allow, not the handle's.
    screen_text check(posix.terminal_takes);
    if (!check.set_code_page(code_page))
        return false;
    posix.code_page = code_page;
    posix.outputs[dos_stdout].text.set_code_page(code_page);
    return true;
}

bool dos_console_document(bool document)
{
    output_handle& h = posix.outputs[dos_stdout];
    std::string shown;
    h.text.show_document(document, shown);
    if (!h.terminal || terminal_lost())
        return true;
    return write_to(dos_stdout, h, shown);
}
