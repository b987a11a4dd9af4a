// Everything the pager shows goes through here to standard output, in text
// mode: a newline is written as CR LF. On the console the output is gathered
// and handed over before every wait (a key, a command, a clear, a document
// read, the end); on a file or a pipe it goes out in blocks of 64 KiB.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>

// Decides, from the handle itself, how standard output is written; empties
// the buffer. Called once at start-up.
void screen_start();

void screen_put(unsigned char ch);
void screen_write(std::string_view text);


// Room to write up to `size` bytes (at most screen_reserve_most) straight
// into the buffer, and the end of what was written there. What goes in
// this way is already in text mode: CR LF for a newline.
inline constexpr std::size_t screen_reserve_most = 8 * 1024;
unsigned char* screen_reserve(std::size_t size);
void screen_commit(unsigned char* end);

// printf-style, with the "%s" and "%d" conversions the messages use.
[[gnu::format(printf, 1, 2)]] void screen_format(const char* format, ...);
std::string format_text(const char* format, va_list args);

// Hands over everything gathered so far.
void screen_flush();

// Hands over what is gathered when standard output is the console, so it is
// on the screen before the pager waits for something else.
void screen_flush_console();

// Standard error: text mode too, and never buffered. Standard output is
// handed over first, so the two appear in program order.
void error_write(std::string_view text);
