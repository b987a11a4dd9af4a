#include "console/screen.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console/fatal.h"
#include "console/screen_cells.h"
#include "console/state.h"
#include "machine/bios.h"
#include "machine/dos.h"

console_state console;

namespace {

output_buffer& out = console.out;

console_text& shown = console.shown;

cell_text cells_kind()
{
    if (!shown.utf8)
        return cell_text::pc;
    if (!shown.document)
        return cell_text::own;
    return shown.code_page == code_page_pc ? cell_text::pc_document : cell_text::document;
}

screen_layout& layout = console.layout;

// The cells take what they have not taken yet.
void to_cells()
{
    cells_take(out.bytes + out.in_cells, out.used - out.in_cells, layout.columns, layout.rows,
               cells_kind());
    out.in_cells = out.used;
}

// Output that cannot be written ends the pager: going on would show nothing,
// or leave a file cut short with a status that says all went well.
[[noreturn]] void write_failed(const char* handle_name)
{
    fatal("Could not write to %s: %s", handle_name, dos_error_text());
}

void write_out(const void* data, std::size_t size)
{
    if (dos_write(dos_stdout, data, size) != static_cast<long>(size))
        write_failed("standard output");
}

void drain()
{
    if (out.used == 0)
        return;
    to_cells();
    std::size_t size = out.used;
    out.used = 0;
    out.in_cells = 0;
    write_out(out.bytes, size);
}

// Tells the console which text follows; what is gathered goes out first,
// as the text it was.
void show_text(bool document, std::uint16_t code_page)
{
    if (document == shown.document && (!document || code_page == shown.code_page))
        return;
    // A file takes the bytes as they are: only the cells need to know.
    if (out.console)
        drain();
    else
        to_cells();
    const bool new_code_page = document && code_page != shown.code_page;
    // Taken as shown before the switch is made: the report of a switch that
    // failed is the pager's own text, and does not switch again.
    shown.document = document;
    if (document)
        shown.code_page = code_page;
    if (out.console) {
        if (new_code_page)
            dos_set_code_page(code_page);
        if (!dos_console_document(document))
            write_failed("standard output");
    }
}

screen_layout layout_for(int columns, int rows)
{
    screen_layout l;
    l.too_small = columns < window_columns_least || rows < window_rows_least;
    l.columns = std::clamp(columns, window_columns_least, window_columns_most);
    l.rows = std::clamp(rows, window_rows_least, window_rows_most);
    l.lines = l.rows - 1;
    l.last_column = l.columns - 1;
    l.tab_ends_line = l.last_column - 6;
    l.half = std::max(1, l.lines / 2);
    return l;
}

void read_size()
{
    if (!out.console) {
        layout = screen_layout{};
        return;
    }
    console.window_columns = bios_screen_columns();
    console.window_rows = bios_screen_last_row() + 1;
    layout = layout_for(console.window_columns, console.window_rows);
}

// Told from the limits themselves, so that the two cannot part.
std::string too_small_text()
{
    return "Vellix needs a window of at least " + std::to_string(window_columns_least) +
           " columns and " + std::to_string(window_rows_least) + " rows.";
}

// The reason, word by word on as many lines as the window has.
void show_too_small()
{
    int width = std::max(1, console.window_columns - 1);
    std::string text;
    int line = 0;
    int column = 0;
    const std::string whole = too_small_text();
    std::string_view rest = whole;
    while (!rest.empty() && line < console.window_rows) {
        std::size_t word_end = rest.find(' ');
        std::string_view word = rest.substr(0, word_end);
        rest = word_end == std::string_view::npos ? std::string_view() : rest.substr(word_end + 1);
        int size = static_cast<int>(word.size());
        if (column > 0 && column + 1 + size > width) {
            if (++line == console.window_rows)
                break;
            text += "\r\n";
            column = 0;
        }
        if (column > 0) {
            text += ' ';
            ++column;
        }
        word = word.substr(0, static_cast<std::size_t>(width - column));
        text += word;
        column += static_cast<int>(word.size());
    }
    bios_scroll_up(0, 0x00, 0, 0, 25, 80);
    bios_set_cursor(0, 0, 0);
    write_out(text.data(), text.size());
}

// Keys typed while the window is too small are dropped, nothing they would
// do could be seen; but q and Q end the pager there too (Ctrl-C does, as
// everywhere, by its signal).
void wait_for_room()
{
    while (layout.too_small) {
        show_too_small();
        const std::uint16_t key = bios_read_key();
        if (key == bios_redraw)
            read_size();
        else if ((key & 0xFF) == 'q' || (key & 0xFF) == 'Q')
            program_end(0);
    }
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
    out.in_cells = 0;
    console.error_failed = false;
    out.console = dos_is_device(dos_stdout);
    shown = console_text{};
    shown.utf8 = dos_get_code_page().system == code_page_utf8;
    cells_start(out.console);
    read_size();
}

const screen_layout& screen_window()
{
    return layout;
}

void screen_read_window()
{
    read_size();
    wait_for_room();
}

void screen_cleared()
{
    to_cells();
    cells_clear(layout.columns, layout.rows);
}

void screen_repaint()
{
    if (!out.console)
        return;
    drain();
    screen_read_window();
    cells_fit(layout.columns, layout.rows);
    const console_text before = shown;
    bios_scroll_up(0, 0x00, 0, 0, 25, 80);
    bios_set_cursor(0, 0, 0);
    int last = cells_row();
    for (int row = last + 1; row < layout.rows; ++row)
        if (cells_extent(row) > 0)
            last = row;
    bool documents = false;
    for (int row = 0; row <= last; ++row) {
        if (row > 0)
            write_out("\r\n", 2);
        std::vector<cell_run> runs =
            cells_row_runs(row, std::min(cells_extent(row), layout.last_column));
        // Blanks at the end of the row are left to the clear.
        while (!runs.empty() && runs.back().colours.empty()) {
            std::string& bytes = runs.back().bytes;
            bytes.erase(bytes.find_last_not_of(' ') + 1);
            if (!bytes.empty())
                break;
            runs.pop_back();
        }
        for (const cell_run& run : runs) {
            std::string text = run.bytes;
            if (run.kind == cell_text::document || run.kind == cell_text::pc_document) {
                show_text(true, run.kind == cell_text::pc_document ? code_page_pc : code_page_utf8);
                text = "\x1b[0m" + run.colours + text;
                documents = true;
            } else if (run.kind == cell_text::own) {
                show_text(false, shown.code_page);
            }
            write_out(text.data(), text.size());
        }
    }
    if (documents) {
        // The console keeps, for the document's text to come, the colours
        // it left in force, not those of the last cell drawn.
        show_text(true, before.document ? before.code_page : shown.code_page);
        const std::string colours = "\x1b[0m" + cells_colours();
        write_out(colours.data(), colours.size());
    }
    show_text(before.document, before.code_page);
    bios_set_cursor(0, static_cast<std::uint16_t>(cells_row()),
                    static_cast<std::uint16_t>(std::min(cells_column(), layout.last_column)));
}

void screen_handed_over()
{
    screen_cleared();
}

int screen_column()
{
    to_cells();
    return cells_column();
}

int screen_line_written()
{
    to_cells();
    return cells_written();
}

void screen_mark_line()
{
    to_cells();
    cells_mark();
}

std::string screen_line_text(int count)
{
    to_cells();
    return cells_row_text(cells_row(), count);
}

void screen_write_within_line(std::string_view text)
{
    int room = std::max(0, layout.last_column - screen_column());
    screen_write(text.substr(0, static_cast<std::size_t>(room)));
}

// A put begins short of full (a full buffer is drained at once) and writes
// two bytes for a newline: the second may land one past the 64 KiB.
static_assert(sizeof(output_buffer::bytes) >= buffer_size + 1);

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

// A reservation of the most begun just short of full fits without the
// buffer drained first: the display loop reserves the most at every pass.
static_assert(sizeof(output_buffer::bytes) >= buffer_size - 1 + screen_reserve_most);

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

bool screen_utf8()
{
    return shown.utf8;
}

void screen_document_text(std::uint16_t code_page)
{
    show_text(true, code_page);
}

void screen_own_text()
{
    show_text(false, shown.code_page);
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
    if (console.error_failed)
        program_end(fatal_code);
    console.error_failed = true;
    write_failed("standard error");
}
