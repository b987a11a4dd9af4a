#include "console/screen.h"
#include "console/text_reader.h"
#include "pager/pager.h"
#include "pager/prompt.h"

namespace {

constexpr int tab = 9;
constexpr int newline = 10;
constexpr int last_column = 79; // a character there starts the next line

} // namespace

void display_loop()
{
    // The loop's own idea of the cursor and of the screen. Wider than 16
    // bits: 32768 one-line steps would wrap a 16-bit count of lines shown,
    // and the screen would then never be cleared again.
    int column = 0;
    int lines_shown = screen_lines; // so that the first pass clears
    for (;;) {
        if (lines_shown >= screen_lines && pager.lines_wanted != 1) {
            pager.clear_screen();
            lines_shown = 0;
        }
        int chunk_lines = 0;
        while (chunk_lines < pager.lines_wanted) {
            // Plain bytes short of the last column go out as one block: each
            // would only be written and counted one column.
            if (column < last_column) {
                text_stream& input = *pager.current;
                std::size_t run = input.plain_run(static_cast<std::size_t>(last_column - column));
                if (run > 0) {
                    screen_write_plain(input.peek(), run);
                    input.take(run);
                    column += static_cast<int>(run);
                    continue;
                }
            }
            int ch = pager.current->read();
            if (ch == text_eof) {
                prompt(true);
                chunk_lines = 0;
                lines_shown = 0;
                ch = 0;
            }
            if (ch == tab) {
                if (column > 73) {
                    ch = newline;
                } else {
                    int k = 8 - column % 8;
                    if (k == 8)
                        k = 0;
                    if (k > 1)
                        column += k - 1;
                }
            }
            if (column >= last_column && ch != newline) {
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
