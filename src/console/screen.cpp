#include "console/screen.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "console/fatal.h"
#include "machine/dos.h"

namespace {

constexpr std::size_t buffer_size = 64 * 1024;

struct output_buffer {
    // Past the 64 KiB that make it full: room for a reservation, which may
    // begin just short of full.
    unsigned char bytes[buffer_size + screen_reserve_most];
    std::size_t used = 0;
    bool console = false; // standard output is a device
};

output_buffer out;
bool error_failed = false; // a write to standard error failed: no report can be read

// Output that cannot be written ends the pager: going on would show nothing,
// or leave a file cut short with a status that says all went well.
[[noreturn]] void write_failed(const char* handle_name)
{
    fatal("Could not write to %s: %s", handle_name, dos_error_text());
}

void drain()
{
    if (out.used == 0)
        return;
    std::size_t size = out.used;
    out.used = 0;
    if (dos_write(dos_stdout, out.bytes, size) != static_cast<long>(size))
        write_failed("standard output");
}

// Text mode: LF becomes CR LF.
std::string text_mode(std::string_view text)
{
    std::string converted;
    converted.reserve(text.size() + 8);
    for (char c : text) {
        if (c == '\n')
            converted.push_back('\r');
        converted.push_back(c);
    }
    return converted;
}

} // namespace

void screen_start()
{
    out.used = 0;
    error_failed = false;
    out.console = dos_is_device(dos_stdout);
}

void screen_put(unsigned char ch)
{
    if (ch == '\n')
        out.bytes[out.used++] = '\r';
    out.bytes[out.used++] = ch;
    if (out.used >= buffer_size)
        drain();
}

void screen_write(std::string_view text)
{
    for (char c : text)
        screen_put(static_cast<unsigned char>(c));
}

unsigned char* screen_reserve(std::size_t size)
{
    if (size > buffer_size + screen_reserve_most - out.used)
        drain();
    return out.bytes + out.used;
}

void screen_commit(unsigned char* end)
{
    out.used = static_cast<std::size_t>(end - out.bytes);
    if (out.used >= buffer_size)
        drain();
}

std::string format_text(const char* format, va_list args)
{
    va_list again;
    va_copy(again, args);
    int size = std::vsnprintf(nullptr, 0, format, args);
    std::string text(size > 0 ? static_cast<std::size_t>(size) + 1 : 1, '\0');
    if (size > 0)
        std::vsnprintf(text.data(), text.size(), format, again);
    va_end(again);
    text.pop_back();
    return text;
}

void screen_format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = format_text(format, args);
    va_end(args);
    screen_write(text);
}

void screen_flush()
{
    drain();
}

void screen_flush_console()
{
    if (out.console)
        drain();
}

void error_write(std::string_view text)
{
    drain();
    std::string converted = text_mode(text);
    if (dos_write(dos_stderr, converted.data(), converted.size()) ==
        static_cast<long>(converted.size()))
        return;
    // The report of this failure would go the same way: the status alone
    // tells it.
    if (error_failed)
        program_end(fatal_code);
    error_failed = true;
    write_failed("standard error");
}
