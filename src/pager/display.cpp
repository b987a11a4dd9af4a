#include "console/screen.h"
#include "console/text_reader.h"
#include "pager/pager.h"
#include "pager/prompt.h"

namespace {

constexpr int tab = 9;
constexpr int newline = 10;

// The bytes of one pass, at most: a run to the last column of the widest
// screen with the block of 16 it is copied in, and a newline.
constexpr std::size_t pass_most = 79 + 16 + 2;

// The screen's rules, as the window was when they were last read.
struct line_rules {
    int last_column;   // a character there starts the next line
    int tab_ends_line; // a TAB past this column ends the line
};

line_rules rules_now()
{
    const screen_layout& layout = screen_window();
    return {layout.last_column, layout.tab_ends_line};
}

// A TAB moves the count to the next multiple of 8, as the cursor moves: the
// count less one here, the one added when the TAB is written.
int tab_stop_less_one(int column)
{
    return column + 7 - column % 8;
}

// Shows what the reader already holds by the loop's own rules without
// asking it for one character at a time: a run of plain bytes is written as
// a block, a newline or a TAB is dealt with here, and a line that reaches
// the last column is ended without taking its next byte (as a character
// pushed back would be read again). Stops at a byte the reader must decide
// (NUL, CR, Ctrl-Z), when the bytes held run out, or with the chunk. False
// when it could show nothing.
bool show_held(const line_rules& rules, int& column, int& chunk_lines, int& lines_shown)
{
    const int last_column = rules.last_column;
    const int tab_ends_line = rules.tab_ends_line;
    text_stream& input = *pager.current;
    unsigned char* const first = screen_reserve(screen_reserve_most);
    unsigned char* const last = first + screen_reserve_most - pass_most;
    unsigned char* out = first;
    bool moved = false;
    while (chunk_lines < pager.lines_wanted && out <= last) {
        if (column < last_column) {
            std::size_t run = input.copy_plain(static_cast<std::size_t>(last_column - column), out);
            out += run;
            column += static_cast<int>(run);
            moved = moved || run > 0;
        }
        int byte = input.held_byte();
        if (byte == tab && column <= tab_ends_line) {
            column = tab_stop_less_one(column);
            if (column < last_column) {
                input.skip_held_byte();
                *out++ = tab;
                ++column;
                moved = true;
                continue;
            }
            // The TAB is read again on the next line.
        } else if (byte == newline || byte == tab) {
            input.skip_held_byte();
        } else if (byte < 0 || column < last_column || byte == 0 || byte == 13 || byte == 26) {
            break;
        }
        *out++ = '\r';
        *out++ = '\n';
        column = 0;
        ++chunk_lines;
        ++lines_shown;
        moved = true;
    }
    screen_commit(out);
    return moved;
}

} // namespace

void display_loop()
{
    // The loop's own idea of the cursor and of the screen. Wider than 16
    // bits: 32768 one-line steps would wrap a 16-bit count of lines shown,
    // and the screen would then never be cleared again.
    int column = 0;
    int lines_shown = screen_lines(); // so that the first pass clears
    for (;;) {
        if (lines_shown >= screen_lines() && pager.lines_wanted != 1) {
            pager.clear_screen();
            lines_shown = 0;
        }
        // A clear and a wait for a key read the window's size afresh.
        line_rules rules = rules_now();
        int chunk_lines = 0;
        while (chunk_lines < pager.lines_wanted) {
            if (show_held(rules, column, chunk_lines, lines_shown))
                continue;
            // One character by the reader's rules: one it must decide, the
            // first after a block runs out, or a pushed-back one.
            int ch = pager.current->read();
            if (ch == text_eof) {
                prompt(true);
                rules = rules_now();
                chunk_lines = 0;
                lines_shown = 0;
                ch = 0;
            }
            if (ch == tab) {
                if (column > rules.tab_ends_line)
                    ch = newline;
                else
                    column = tab_stop_less_one(column);
            }
            if (column >= rules.last_column && ch != newline) {
                ++chunk_lines;
                ++lines_shown;
                column = 0;
                screen_put(newline);
                pager.current->push_back(ch);
                ch = 0;
            }
            if (ch != 0) {
                screen_put(static_cast<unsigned char>(ch));
                ++column;
            }
            if (ch == newline) {
                ++chunk_lines;
                ++lines_shown;
                column = 0;
            }
        }
        prompt(false);
    }
}
