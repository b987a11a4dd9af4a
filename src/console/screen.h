// Everything the pager shows goes through here to standard output, in text
// mode: a newline is written as CR LF. On the console the output is gathered
// and handed over before every wait (a key, a command, a clear, a document
// read, the end); on a file or a pipe it goes out in blocks of 64 KiB.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Decides, from the handle itself, how standard output is written; empties
// the buffer and the cells, and reads the window's size. Called once at
// start-up.
void screen_start();

// The screen's rules for the window's size, whatever it is: lines = rows - 1,
// the last column = columns - 1, the TAB rule as far from it as on the PC,
// half a screen half the lines. On the PC's 80x25 they are the PC's screen.
// Standard output that is not the console keeps the PC's screen: none of it
// is on the window.
struct screen_layout {
    int columns = 80;       // the window's, within the bounds below
    int rows = 25;          // the window's, within the bounds below
    int lines = 24;         // text lines of a full screen
    int last_column = 79;   // a character there starts the next line
    int tab_ends_line = 73; // a TAB past this column ends the line
    int half = 12;          // lines of half a screen, at least 1
    bool too_small = false; // below the smallest window the pager can use
};
inline constexpr int window_columns_least = 20;
inline constexpr int window_rows_least = 3;
// The most of a window the pager uses: the cells kept of a screen this size
// take about 9 MiB. A larger window (or a terminal that reports a size no
// window has) gets a screen of this size at its top left. Half as many rows
// as columns: a character is about twice as high as it is wide, so a window
// on a display wider than it is high has fewer.
inline constexpr int window_columns_most = 1024;
inline constexpr int window_rows_most = 512;

// The layout as the window was when it was last read: at start-up, at a
// clear and when the screen is drawn again.
const screen_layout& screen_window();

// Before a clear: reads the window's size; while it is too small, shows why
// and waits for a larger one.
void screen_read_window();

// The screen was cleared: no cell holds anything, the cursor is at the
// top-left corner.
void screen_cleared();

// The screen drawn again from the cells, the window's size read afresh (after
// a stop, or when the window changed its size); nothing when standard output
// is not the console.
void screen_repaint();

// A command is about to write on the screen: what the cells hold is not
// what it will show, and they start blank.
void screen_handed_over();

// Where the cursor is on its line, and how far the line has been written
// since it began or since the mark (set where the prompt line begins: what
// a document left on the line before it is not the prompt's to erase).
int screen_column();
int screen_line_written();
void screen_mark_line();

// The first `count` cells of the cursor's line.
std::string screen_line_text(int count);

// Writes as much of the text as fits on the line from the cursor to the last
// column.
void screen_write_within_line(std::string_view text);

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

// Whether the console takes UTF-8 (the system's code page is 65001, as the
// locale says): the display loop then counts what it writes as the terminal
// moves its cursor, and shows each document as the text it is. Not whether
// standard output is the console: a file gets the same text.
bool screen_utf8();

// Which text follows on the console: a document's, in its code page (437
// or 65001), shown with its colours and overstrike; or the pager's own, in
// the normal attributes. What was gathered before goes out first.
void screen_document_text(std::uint16_t code_page);
void screen_own_text();

// Hands over everything gathered so far.
void screen_flush();

// Hands over what is gathered when standard output is the console, so it is
// on the screen before the pager waits for something else.
void screen_flush_console();

// Standard error: text mode too, and never buffered. Standard output is
// handed over first, so the two appear in program order.
void error_write(std::string_view text);
