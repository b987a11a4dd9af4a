#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/keyboard.h"
#include "console/screen.h"
#include "control_bytes.h"
#include "escapes/escapes.h"
#include "escapes/prompt_line.h"
#include "machine/pc_keys.h"

namespace {

// The columns the characters take when shown from this column on: a TAB
// moves to the next multiple of 8, every other character takes one.
int shown_width(const char* text, int size, int column)
{
    int start = column;
    for (int i = 0; i < size; ++i)
        column = text[i] == '\t' ? (column / 8 + 1) * 8 : column + 1;
    return column - start;
}

// The typed text as the line shows it: all of it while it fits between
// where the entry began and the last column, else as much of its end as
// fits.
struct entry_view {
    std::string before; // what stands on the line before the entry
    int room;           // columns from the entry's start to the last column
    int first = 0;      // the first character shown

    int first_for(const char* buffer, int size) const
    {
        int from = 0;
        int start = static_cast<int>(before.size());
        while (from < size && shown_width(buffer + from, size - from, start) > room)
            ++from;
        return from;
    }

    // Shows the line again from its start, with the end of the text.
    void redraw(const char* buffer, int size)
    {
        first = first_for(buffer, size);
        std::string line(static_cast<std::size_t>(room) + before.size() + 2, ' ');
        line.front() = '\r';
        line.back() = '\r';
        line += before;
        line.append(buffer + first, static_cast<std::size_t>(size - first));
        screen_write(line);
    }
};

} // namespace

int read_line(char* buffer, int max, const char* abort_text)
{
    entry_view view;
    int start = screen_column();
    view.before = screen_line_text(start);
    view.room = std::max(1, screen_window().last_column - start);
    int i = 0;
    for (;;) {
        std::uint16_t code = read_key();
        // Alt with a key types nothing; every other key without a character
        // is stored as its character code, 0.
        if (alt_key(code)) {
            screen_put(bell);
            continue;
        }
        unsigned char key = typed_character(code);
        if (key == cr || key == lf)
            break;
        if (key == backspace) {
            if (i == 0) {
                screen_write("\r");
                screen_write_within_line(abort_text);
                return -1;
            }
            buffer[--i] = '\0';
            if (view.first > 0)
                view.redraw(buffer, i);
            else
                screen_write("\b \b");
            continue;
        }
        if (key == ctrl_g) {
            prompt_message("%s", abort_text);
            return -1;
        }
        // A full entry takes nothing more: a key typed into it is never
        // left over for the prompt to take as a command.
        if (i == max) {
            screen_put(bell);
            continue;
        }
        buffer[i++] = static_cast<char>(key);
        if (view.first == 0 && view.first_for(buffer, i) == 0)
            screen_put(key);
        else
            view.redraw(buffer, i);
    }
    buffer[i] = '\0';
    return i;
}

bool confirm()
{
    screen_write("Confirm [N]\b\b");
    unsigned char key = static_cast<unsigned char>(read_key() & 0xFF);
    screen_put(key);
    return key == 'y' || key == 'Y';
}
