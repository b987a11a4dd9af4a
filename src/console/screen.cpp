#include "console/screen.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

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

void drain()
{
    if (out.used == 0)
        return;
    dos_write(dos_stdout, out.bytes, out.used);
    out.used = 0;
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
    dos_write(dos_stderr, converted.data(), converted.size());
}
