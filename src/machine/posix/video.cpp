// The three BIOS video calls become escape sequences written to the terminal
// device itself, never to standard output: with standard output redirected,
// the text goes to the file and the clearing to the screen, as on the PC.
// The screen is the terminal's normal one (no alternate screen): what the
// pager showed stays on it after the end, and the scrollback is kept.
//
// A terminal that takes no escape sequences (TERM unset, empty or dumb) is
// given none: the screen is cleared by scrolling it away, a newline for each
// of the window's rows, and the cursor is never placed. Between clears the
// pager moves the cursor only with what it writes (text, CR, BS, newlines),
// so a screen reads the same there.
#include "machine/bios.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <sys/ioctl.h>

#include "machine/posix/output.h"
#include "machine/posix/state.h"
#include "machine/posix/terminal.h"
#include "machine/posix/video.h"

namespace {

constexpr std::uint16_t colour_adapter = 0x20;     // bits 4-5 = 10: 80x25 colour
constexpr std::uint16_t monochrome_adapter = 0x30; // bits 4-5 = 11: 80x25 monochrome

constexpr int screen_rows = 25;
constexpr int screen_columns = 80;

bool ends_with(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

bool monochrome_terminal(std::string_view term)
{
    return ends_with(term, "-m") || ends_with(term, "-mono") || term == "vt100" ||
           term == "vt220" || term == "dumb";
}

// Anything TERM names is taken for an ANSI terminal but the dumb one; with
// no name at all nothing is known of the terminal, and nothing is assumed.
bool takes_escapes(const char* term)
{
    return term && *term && std::string_view(term) != "dumb";
}

// Erase the screen and home the cursor; CSI 3 J is left out so the
// scrollback survives.
constexpr std::string_view erase_display = "\x1b[H\x1b[2J";

std::string cursor_to(int row, int column)
{
    char text[32];
    std::snprintf(text, sizeof text, "\x1b[%d;%dH", row + 1, column + 1);
    return text;
}

void send(std::string_view sequence)
{
    write_terminal_device(sequence);
}

// The dumb terminal's clear: the window's rows scrolled off by newlines, the
// cursor left at the start of the bottom row, from where the text that
// follows scrolls up into place. A newline is the LF alone where the
// terminal adds the CR itself, as on standard output.
void scroll_screen_away(int rows)
{
    const std::string_view newline = terminal_adds_cr(terminal_fd()) ? "\n" : "\r\n";
    std::string newlines;
    newlines.reserve(newline.size() * static_cast<std::size_t>(rows));
    for (int row = 0; row < rows; ++row)
        newlines += newline;
    send(newlines);
}

// The window of the terminal the keys come from; the PC's 80x25 when it
// cannot be asked or answers 0 (a terminal that does not know its size).
winsize window_size()
{
    winsize size{};
    if (terminal_fd() < 0 || ioctl(terminal_fd(), TIOCGWINSZ, &size) != 0 || size.ws_col == 0 ||
        size.ws_row == 0) {
        size.ws_col = screen_columns;
        size.ws_row = screen_rows;
    }
    return size;
}

} // namespace

std::uint16_t bios_screen_columns()
{
    return window_size().ws_col;
}

std::uint16_t bios_screen_last_row()
{
    return static_cast<std::uint16_t>(window_size().ws_row - 1);
}

void video_start()
{
    const char* term = std::getenv("TERM");
    posix.takes_escapes = takes_escapes(term);
    // A terminal that takes no colour sequence shows no colour.
    posix.equipment =
        !posix.takes_escapes || monochrome_terminal(term) ? monochrome_adapter : colour_adapter;
}

std::uint16_t bios_equipment_word()
{
    return posix.equipment;
}

void bios_scroll_up(std::uint8_t lines, std::uint8_t, std::uint8_t top, std::uint8_t left,
                    std::uint8_t bottom, std::uint8_t right)
{
    if (lines == 0 && top == 0 && left == 0 && bottom >= screen_rows - 1 &&
        right >= screen_columns - 1) {
        if (posix.takes_escapes)
            send(erase_display);
        else
            scroll_screen_away(window_size().ws_row);
        return;
    }
    // Rows of a dumb terminal cannot be reached to be erased.
    if (!posix.takes_escapes)
        return;
    // Any other window: its rows are erased whole, and the cursor stays
    // where it was, as the BIOS left it.
    if (top >= screen_rows || top > bottom)
        return;
    int last = bottom < screen_rows ? bottom : screen_rows - 1;
    std::string sequence = "\x1b"
                           "7";
    for (int row = top; row <= last; ++row)
        sequence += cursor_to(row, 0) + "\x1b[2K";
    sequence += "\x1b"
                "8";
    send(sequence);
}

void bios_set_cursor(std::uint8_t, std::uint16_t row, std::uint16_t column)
{
    if (posix.takes_escapes)
        send(cursor_to(row, column));
}

void bios_set_mode(std::uint8_t)
{
    // Normal attributes, a blank screen, the cursor at the top-left corner.
    // A dumb terminal has no attributes, and the pager sets the mode only
    // right after the whole screen's scroll has blanked it: more newlines
    // would only push the same blank rows by again.
    if (posix.takes_escapes)
        send("\x1b[0m\x1b[H\x1b[2J");
}
