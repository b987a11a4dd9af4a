#include <algorithm>
#include <cstring>

#include "console/characters.h"
#include "console/screen.h"
#include "control_bytes.h"
#include "pager/pager.h"
#include "pager/prompt.h"
#include "reader/text_reader.h"

namespace {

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
        } else if (byte == lf || byte == tab) {
            input.skip_held_byte();
        } else if (byte < 0 || column < last_column || byte == 0 || byte == cr || byte == ctrl_z) {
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

// --- A terminal of today: the count is the cursor's column -----------------

// The bytes of one pass, at most, in a terminal of today: a run (the
// columns, 64 bytes of characters past their columns, the block of 16 it is
// copied in), then a colour sequence or a character, and a newline.
constexpr std::size_t pass_most_today = 79 + 64 + 16 + sgr_longest + 2;

// From here on the console shows the document's text as a document's: its
// colours, its overstrike, and in code page 437 every byte as the PC's
// glyph. Once a document needs it, its every chunk does.
void show_as_document(text_stream& input)
{
    input.document_view = true;
    screen_document_text(input.code_page == code_page_pc ? code_page_pc : code_page_utf8);
}

// The same in the middle of a block written straight into the screen's
// buffer: what is written so far goes out as the text it was shown as, and
// the block goes on in a fresh reservation.
[[gnu::noinline]] unsigned char* show_as_document_from(text_stream& input, unsigned char* out)
{
    screen_commit(out);
    show_as_document(input);
    return screen_reserve(screen_reserve_most);
}

// Before the prompt or a message: the pager's own text, in the normal
// attributes.
void prompt_now(bool at_eof)
{
    screen_own_text();
    prompt(at_eof);
}

// show_held by the rules of a terminal of today: a character takes the
// columns it has on the screen and is never split, a colour sequence takes
// none, BS goes a column back and BEL nowhere. Stops where show_held stops,
// and also at a character or a sequence the bytes held end in the middle
// of, which the reader reads on for.
template <bool pc_text>
bool show_held_as(const line_rules& rules, int& column, int& chunk_lines, int& lines_shown)
{
    const int last_column = rules.last_column;
    const int tab_ends_line = rules.tab_ends_line;
    text_stream& input = *pager.current;
    unsigned char* out = screen_reserve(screen_reserve_most);
    unsigned char* last = out + screen_reserve_most - pass_most_today;
    bool moved = false;
    while (chunk_lines < pager.lines_wanted && out <= last) {
        if (column < last_column) {
            const auto most = static_cast<std::size_t>(last_column - column);
            std::size_t count =
                input.copy_plain_text<pc_text ? plain_run::pc_text : plain_run::utf8_text>(most, out);
            out += count;
            column += static_cast<int>(count);
            moved = moved || count > 0;
        }
        const int byte = input.held_byte();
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
        } else if (byte == lf || byte == tab) {
            input.skip_held_byte();
        } else if (byte >= 0x80 && !pc_text) {
            if (input.code_page == 0) {
                // Deciding may read on, and a read hands over what the
                // screen gathered first: the block is committed around it.
                screen_commit(out);
                const bool pc = text_decide(input) == code_page_pc;
                if (pc)
                    show_as_document(input);
                out = screen_reserve(screen_reserve_most);
                last = out + screen_reserve_most - pass_most_today;
                if (pc) {
                    // PC text from here on: the next pass shows it as such.
                    moved = true;
                    break;
                }
            }
            // Latin text: a few characters between runs of ASCII, taken
            // with the runs around them.
            if (byte < 0xE0 && column < last_column) {
                std::size_t columns = 0;
                const std::size_t count = input.copy_utf8_text(
                    static_cast<std::size_t>(last_column - column), out, columns);
                if (count > 0) {
                    out += count;
                    column += static_cast<int>(columns);
                    moved = true;
                    continue;
                }
            }
            // Characters of UTF-8 text, as many as there are and fit.
            const unsigned char* const from = input.held();
            const unsigned char* const end = from + input.held_count();
            const unsigned char* p = from;
            bool full = false;
            while (p < end && *p >= 0x80 && out <= last) {
                const text_character c = next_utf8_character(p, static_cast<std::size_t>(end - p));
                if (c.size == 0)
                    break;
                if (c.columns > 0 && column + c.columns > last_column) {
                    full = true;
                    break;
                }
                // Four at once: the reader's block has room past its end.
                std::memcpy(out, p, 4);
                out += c.size;
                p += c.size;
                column += c.columns;
            }
            if (p > from) {
                input.take_held(static_cast<std::size_t>(p - from));
                moved = true;
            }
            if (!full) {
                if (p == from)
                    break; // cut short: the reader reads on for it
                continue;
            }
            // It does not fit: it begins the next line.
        } else if (byte == esc) {
            const sgr_shape shape = sgr_examine(input.held(), input.held_count());
            if (shape.kind == sgr_kind::incomplete)
                break;
            if (shape.kind == sgr_kind::sgr) {
                if (!input.document_view) {
                    out = show_as_document_from(input, out);
                    last = out + screen_reserve_most - pass_most_today;
                }
                out = std::copy(input.held(), input.held() + shape.size, out);
                input.take_held(shape.size);
                moved = true;
                continue;
            }
            if (column < last_column) {
                input.skip_held_byte();
                *out++ = esc;
                ++column;
                moved = true;
                continue;
            }
        } else if (byte == backspace || byte == bell) {
            if (byte == backspace) {
                if (!input.document_view) {
                    out = show_as_document_from(input, out);
                    last = out + screen_reserve_most - pass_most_today;
                }
                column = std::max(0, column - 1);
            }
            input.skip_held_byte();
            *out++ = static_cast<unsigned char>(byte);
            moved = true;
            continue;
        } else if (byte < 0 || column < last_column || byte == 0 || byte == cr || byte == ctrl_z) {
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

bool show_held_today(const line_rules& rules, int& column, int& chunk_lines, int& lines_shown)
{
    return pager.current->code_page == code_page_pc
               ? show_held_as<true>(rules, column, chunk_lines, lines_shown)
               : show_held_as<false>(rules, column, chunk_lines, lines_shown);
}

// One character by the reader's rules, whole, in a terminal of today: one
// the block path leaves (the reader must decide it, or read on for it), or
// a pushed-back one.
[[gnu::noinline]] void show_character_today(line_rules& rules, int& column, int& chunk_lines,
                                            int& lines_shown)
{
    text_stream* input = pager.current;
    text_char c;
    input->read_char(c);
    // PC text is a document's throughout (this may be where it was decided).
    if (input->code_page == code_page_pc)
        show_as_document(*input);
    if (c.first == text_eof) {
        prompt_now(true);
        rules = rules_now();
        chunk_lines = 0;
        lines_shown = 0;
        if (pager.current->document_view)
            show_as_document(*pager.current);
        return;
    }
    int ch = c.first;
    int columns = 1;
    if (c.colour) {
        columns = 0;
        if (!input->document_view)
            show_as_document(*input);
    } else if (ch == tab) {
        if (column > rules.tab_ends_line) {
            ch = lf;
            c.bytes[0] = lf;
        } else {
            column = tab_stop_less_one(column);
        }
    } else if (ch == 0 || ch == bell || ch == cr || ch == lf) {
        columns = 0;
    } else if (ch == backspace) {
        columns = 0;
        if (!input->document_view)
            show_as_document(*input);
    } else if (c.size > 1) {
        columns = character_columns(utf8_value(c.bytes, c.size));
    }
    if (ch != lf && columns > 0 && column + columns > rules.last_column) {
        ++chunk_lines;
        ++lines_shown;
        column = 0;
        screen_put(lf);
        input->push_back(c);
        return;
    }
    if (ch == 0)
        return;
    if (ch == lf) {
        screen_put(lf);
        ++chunk_lines;
        ++lines_shown;
        column = 0;
        return;
    }
    for (std::size_t k = 0; k < c.size; ++k)
        screen_put(c.bytes[k]);
    if (ch == backspace)
        column = std::max(0, column - 1);
    else if (ch == cr)
        column = 0;
    else
        column += columns;
}

// The loop in a terminal of today: the same chunks, counted by the cursor.
[[noreturn]] void display_loop_today()
{
    int column = 0;
    int lines_shown = screen_lines(); // so that the first pass clears
    for (;;) {
        if (lines_shown >= screen_lines() && pager.lines_wanted != 1) {
            pager.clear_screen();
            lines_shown = 0;
        }
        line_rules rules = rules_now();
        int chunk_lines = 0;
        if (pager.current->document_view)
            show_as_document(*pager.current);
        while (chunk_lines < pager.lines_wanted) {
            if (!show_held_today(rules, column, chunk_lines, lines_shown))
                show_character_today(rules, column, chunk_lines, lines_shown);
        }
        prompt_now(false);
    }
}

} // namespace

void display_loop()
{
    if (screen_utf8())
        display_loop_today();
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
                    ch = lf;
                else
                    column = tab_stop_less_one(column);
            }
            if (column >= rules.last_column && ch != lf) {
                ++chunk_lines;
                ++lines_shown;
                column = 0;
                screen_put(lf);
                pager.current->push_back(ch);
                ch = 0;
            }
            if (ch != 0) {
                screen_put(static_cast<unsigned char>(ch));
                ++column;
            }
            if (ch == lf) {
                ++chunk_lines;
                ++lines_shown;
                column = 0;
            }
        }
        prompt(false);
    }
}
