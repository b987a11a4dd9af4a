#include "console/screen_cells.h"

#include <algorithm>
#include <cstring>

#include "console/characters.h"
#include "console/state.h"
#include "control_bytes.h"
#include "machine/code_page.h"

namespace {

screen_grid& grid = console.grid;

// Where a row of the screen lies in the ring.
int ring_index(int row)
{
    const int at = grid.top + row;
    return at >= grid.rows ? at - grid.rows : at;
}

cell* row_cells(int row)
{
    return grid.cells.data() +
           static_cast<std::size_t>(ring_index(row)) * static_cast<std::size_t>(grid.columns);
}

int& row_extent(int row)
{
    return grid.extent[static_cast<std::size_t>(ring_index(row))];
}

void blank_row(int row)
{
    cell* cells = row_cells(row);
    std::fill(cells, cells + grid.columns, blank_cell);
    row_extent(row) = 0;
}

// The first `rows` rows scrolled up by `count`, row by row: only for a
// cursor left below the window's rows (the window shrank and nothing has
// fitted the cells to it yet), where the rows between are not blank.
void scroll_by_copying(int count, int rows)
{
    for (int row = 0; row < rows; ++row) {
        if (row + count < rows) {
            const cell* from = row_cells(row + count);
            std::copy(from, from + grid.columns, row_cells(row));
            row_extent(row) = row_extent(row + count);
        } else {
            blank_row(row);
        }
    }
}

// The first `rows` rows scrolled up by `count`: the ring turns, and the rows
// that went off the top come in at the bottom blank. The rows below the
// cursor are always blank (nothing but the cursor writes, and it only goes
// down), so with the cursor within the `rows` those that the turn brings up
// from past them are blank already.
void scroll_up(int count, int rows)
{
    if (count <= 0)
        return;
    if (grid.row >= rows) {
        scroll_by_copying(count, rows);
        return;
    }
    count = std::min(count, grid.rows);
    grid.top = ring_index(count);
    for (int row = grid.rows - count; row < grid.rows; ++row)
        blank_row(row);
}

// A blank block of this size, the ring's first row at the top. Allocated
// afresh when the size changes, so that a block never keeps the room of a
// larger window than the one it is for.
void blank_block(int columns, int rows)
{
    const std::size_t size = static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows);
    if (columns != grid.columns || rows != grid.rows) {
        grid.cells = std::vector<cell>(size, blank_cell);
        grid.extent = std::vector<int>(static_cast<std::size_t>(rows), 0);
        grid.columns = columns;
        grid.rows = rows;
    } else {
        std::fill(grid.cells.begin(), grid.cells.end(), blank_cell);
        std::fill(grid.extent.begin(), grid.extent.end(), 0);
    }
    grid.top = 0;
}

// Room for a window of this size, what the cells hold kept where it stands
// on the screen: rows come in blank at the bottom, cells at the right.
void hold(int columns, int rows)
{
    if (columns <= grid.columns && rows <= grid.rows)
        return;
    const int new_columns = std::max(columns, grid.columns);
    const int new_rows = std::max(rows, grid.rows);
    std::vector<cell> cells(
        static_cast<std::size_t>(new_columns) * static_cast<std::size_t>(new_rows), blank_cell);
    std::vector<int> extent(static_cast<std::size_t>(new_rows), 0);
    for (int row = 0; row < grid.rows; ++row) {
        const cell* from = row_cells(row);
        std::copy(from, from + grid.columns,
                  cells.begin() + static_cast<std::ptrdiff_t>(row) * new_columns);
        extent[static_cast<std::size_t>(row)] = row_extent(row);
    }
    grid.cells = std::move(cells);
    grid.extent = std::move(extent);
    grid.columns = new_columns;
    grid.rows = new_rows;
    grid.top = 0;
}

// Leaves the column alone, as a bare LF does; a caller that wraps sets it to 0 itself. `written`
// belongs to the cursor's row, so it starts again here.
void new_line(int rows)
{
    grid.written = 0;
    if (!grid.whole_screen) {
        blank_row(grid.row);
        return;
    }
    if (grid.row + 1 < rows)
        ++grid.row;
    else
        scroll_up(1, rows);
}

// BEL is listed though it moves nothing: it must not reach put, which would give it a cell.
bool moves_the_cursor(unsigned char byte)
{
    return byte == cr || byte == lf || byte == tab || byte == backspace || byte == bell;
}

bool is_document(cell_text kind)
{
    return kind == cell_text::document || kind == cell_text::pc_document;
}

// The table grows with every new set of colours; once it is large, the
// sets no cell refers to are let go.
void compact_colours()
{
    std::vector<bool> used(grid.colour_table.size(), false);
    used[0] = true;
    used[grid.colours] = true;
    // Every row of the ring, wherever it stands on the screen.
    for (const cell& c : grid.cells)
        used[c.colours] = true;
    std::vector<std::uint16_t> renumbered(grid.colour_table.size(), 0);
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < grid.colour_table.size(); ++i) {
        if (!used[i])
            continue;
        renumbered[i] = static_cast<std::uint16_t>(kept.size());
        kept.push_back(std::move(grid.colour_table[i]));
    }
    for (cell& c : grid.cells)
        c.colours = renumbered[c.colours];
    grid.colours = renumbered[grid.colours];
    grid.colour_table = std::move(kept);
    grid.colour_index.clear();
    for (std::size_t i = 0; i < grid.colour_table.size(); ++i)
        grid.colour_index.emplace(grid.colour_table[i], static_cast<std::uint16_t>(i));
}

// These colours in force from now on, found in the table or added to it.
void set_colours(std::string&& in_force)
{
    const auto found = grid.colour_index.find(in_force);
    if (found != grid.colour_index.end()) {
        grid.colours = found->second;
        return;
    }
    if (grid.colour_table.size() >= 4096)
        compact_colours();
    grid.colours = static_cast<std::uint16_t>(grid.colour_table.size());
    grid.colour_index.emplace(in_force, grid.colours);
    grid.colour_table.push_back(std::move(in_force));
}

void take_colour_sequence(const unsigned char* sequence, std::size_t size)
{
    std::string in_force = grid.colour_table[grid.colours];
    sgr_keep(in_force, sequence, size);
    set_colours(std::move(in_force));
}

void blank_cell_at(int column)
{
    row_cells(grid.row)[column] = blank_cell;
}

// A character of `width` cells (0: a mark on the one before) at the cursor.
void put(const unsigned char* bytes, std::size_t size, int width, cell_text kind, int columns,
         int rows)
{
    cell* row = row_cells(grid.row);
    if (width == 0) {
        int at = grid.column - 1;
        if (at >= 0 && at < columns && (row[at].flags & wide_right) && at > 0)
            --at;
        if (at >= 0 && at < columns && row[at].size + size <= cell_bytes_most) {
            std::memcpy(row[at].bytes + row[at].size, bytes, size);
            row[at].size = static_cast<std::uint8_t>(row[at].size + size);
        }
        return;
    }
    if (grid.column + width > columns) {
        grid.column = 0;
        new_line(rows);
        row = row_cells(grid.row);
        grid.after_backspace = false;
    }
    cell& c = row[grid.column];
    std::uint8_t flags = 0;
    const unsigned char* shown = bytes;
    std::size_t shown_size = size;
    if (grid.after_backspace && kind == cell_text::document && c.size > 0 &&
        !(c.flags & wide_right)) {
        const bool old_underscore = c.size == 1 && c.bytes[0] == '_';
        if (c.size == size && std::memcmp(c.bytes, bytes, size) == 0) {
            flags = static_cast<std::uint8_t>(c.flags | bold);
        } else if (old_underscore) {
            flags = static_cast<std::uint8_t>(c.flags | underline);
        } else if (size == 1 && bytes[0] == '_') {
            // The character stays, underlined.
            flags = static_cast<std::uint8_t>(c.flags | underline);
            shown = c.bytes;
            shown_size = c.size;
        }
    }
    grid.after_backspace = false;
    // Half of a wide character written over takes its other half with it.
    if ((c.flags & wide_right) && grid.column > 0)
        blank_cell_at(grid.column - 1);
    if (grid.column + 1 < columns && (row[grid.column + 1].flags & wide_right) && width == 1)
        blank_cell_at(grid.column + 1);
    if (shown != c.bytes)
        std::memcpy(c.bytes, shown, std::min(shown_size, cell_bytes_most));
    c.size = static_cast<std::uint8_t>(std::min(shown_size, cell_bytes_most));
    c.kind = kind;
    c.flags = flags;
    c.colours = is_document(kind) ? grid.colours : 0;
    if (width == 2) {
        cell& right = row[grid.column + 1];
        right = blank_cell;
        right.size = 0;
        right.kind = kind;
        right.flags = wide_right;
        right.colours = c.colours;
    }
    grid.column += width;
    int& extent = row_extent(grid.row);
    extent = std::max(extent, grid.column);
    grid.written = std::max(grid.written, grid.column);
}

void move(unsigned char byte, int columns, int rows)
{
    grid.after_backspace = false;
    switch (byte) {
    case '\r':
        grid.column = 0;
        break;
    case '\n':
        new_line(rows);
        break;
    case '\t':
        // Column 5 goes to 8 and 8 to 16; on 80 columns, 77 would go to 80 and stops at 79.
        grid.column = std::min((grid.column / 8 + 1) * 8, columns - 1);
        break;
    case '\b':
        // A pending wrap is dropped first: on 80 columns, column 80 counts as 79, and the
        // backspace leads to 78.
        grid.column = std::min(grid.column, columns - 1);
        if (grid.column > 0)
            --grid.column;
        grid.after_backspace = true;
        break;
    default: // BEL rings and moves nothing
        break;
    }
}

// The cells of as many bytes as decide one thing on the screen; 0 when the
// bytes end before it is decided (only when !final).
std::size_t take_one(const unsigned char* p, std::size_t available, cell_text kind, bool final,
                     int columns, int rows)
{
    const unsigned char byte = p[0];
    if (moves_the_cursor(byte)) {
        move(byte, columns, rows);
        return 1;
    }
    if (byte == 0x1B && is_document(kind)) {
        const sgr_shape shape = sgr_examine(p, available);
        // On a final call an unfinished sequence is not waited for: its ESC falls through to the
        // last put and takes one cell, as does an ESC that begins no colour sequence.
        if (shape.kind == sgr_kind::incomplete && !final)
            return 0;
        if (shape.kind == sgr_kind::sgr) {
            take_colour_sequence(p, shape.size);
            return shape.size;
        }
    }
    if (byte >= 0x80 && (kind == cell_text::own || kind == cell_text::document)) {
        const utf8_shape shape = utf8_examine(p, available);
        if (shape.kind == utf8_kind::incomplete && !final)
            return 0;
        if (shape.kind == utf8_kind::character && !utf8_is_c1(p, shape.size)) {
            put(p, shape.size, character_columns(utf8_value(p, shape.size)), kind, columns, rows);
            return shape.size;
        }
    }
    put(p, 1, 1, kind, columns, rows);
    return 1;
}

// Printable ASCII and, one byte one cell, every byte that needs nothing
// more: straight into the row.
bool plain_for(unsigned char byte, cell_text kind)
{
    if (byte >= 0x20 && byte < 0x7F)
        return true;
    if (moves_the_cursor(byte))
        return false;
    if (kind == cell_text::pc)
        return true;
    if (byte == 0x1B)
        return !is_document(kind);
    return byte < 0x80 || kind == cell_text::pc_document;
}

// The bytes taken: all of them, or those before what is held back
// undecided.
std::size_t take_bytes(const unsigned char* bytes, std::size_t size, int columns, int rows,
                       cell_text kind, bool final)
{
    std::size_t i = 0;
    while (i < size) {
        if (plain_for(bytes[i], kind) && !grid.after_backspace) {
            if (grid.column >= columns) {
                grid.column = 0;
                new_line(rows);
            }
            cell* row = row_cells(grid.row);
            const std::uint16_t colours = is_document(kind) ? grid.colours : 0;
            int column = grid.column;
            if (column < columns && (row[column].flags & wide_right) && column > 0)
                blank_cell_at(column - 1);
            while (i < size && column < columns && plain_for(bytes[i], kind)) {
                row[column] = {{bytes[i]}, 1, kind, 0, colours};
                ++column;
                ++i;
            }
            if (column < columns && (row[column].flags & wide_right))
                blank_cell_at(column);
            grid.column = column;
            int& extent = row_extent(grid.row);
            extent = std::max(extent, column);
            grid.written = std::max(grid.written, column);
            continue;
        }
        const std::size_t taken = take_one(bytes + i, size - i, kind, final, columns, rows);
        if (taken == 0) {
            grid.held_size = size - i;
            std::memcpy(grid.held, bytes + i, grid.held_size);
            grid.held_kind = kind;
            return i;
        }
        i += taken;
    }
    return size;
}

// Where the bytes begin to matter for the screen they leave. Once a CR LF
// is followed by as many line breaks as the rows less one, nothing before it
// is left on the screen: every break moves the cursor down or scrolls, and
// the rows below the cursor are blank, so the rows above it scroll off. The
// CR LF leaves the cursor at column 0 with nothing pending, as it is on a
// blank screen; of what comes before it only the colours in force carry on.
// Takes those colours and blanks the screen for what follows.
const unsigned char* past_what_scrolls_off(const unsigned char* bytes, const unsigned char* end,
                                           int rows, cell_text kind)
{
    if (grid.row >= rows)
        return bytes;
    const unsigned char* from = nullptr;
    int breaks = 0; // after `lf`
    for (const unsigned char* lf = end; lf > bytes;) {
        lf = static_cast<const unsigned char*>(
            memrchr(bytes, '\n', static_cast<std::size_t>(lf - bytes)));
        if (!lf)
            break;
        if (breaks >= rows - 1 && lf > bytes && lf[-1] == '\r') {
            from = lf + 1;
            break;
        }
        ++breaks;
    }
    if (!from)
        return bytes;
    for (int row = 0; row <= grid.row; ++row)
        blank_row(row);
    grid.row = 0;
    grid.column = 0;
    grid.written = 0;
    grid.after_backspace = false;
    if (!is_document(kind))
        return from;
    // The colour sequences as the cells would have met them (an ESC is never
    // inside anything else that takes bytes), from the last one that sets
    // everything back: what came before it no longer counts.
    const unsigned char* first = nullptr;
    for (const unsigned char* esc = from;
         (esc = static_cast<const unsigned char*>(
              memrchr(bytes, 0x1B, static_cast<std::size_t>(esc - bytes))));) {
        first = esc;
        const sgr_shape shape = sgr_examine(esc, static_cast<std::size_t>(end - esc));
        if (shape.kind == sgr_kind::sgr && sgr_read(esc, shape.size).resets)
            break;
    }
    if (!first)
        return from;
    std::string in_force = grid.colour_table[grid.colours];
    for (const unsigned char* p = first; p; p = static_cast<const unsigned char*>(std::memchr(
                                                p, 0x1B, static_cast<std::size_t>(from - p)))) {
        const sgr_shape shape = sgr_examine(p, static_cast<std::size_t>(end - p));
        if (shape.kind == sgr_kind::sgr) {
            sgr_keep(in_force, p, shape.size);
            p += shape.size;
        } else {
            ++p;
        }
    }
    set_colours(std::move(in_force));
    return from;
}

} // namespace

void cells_start(bool whole_screen)
{
    grid.whole_screen = whole_screen;
    grid.colour_table.assign(1, std::string());
    grid.colour_index = {{std::string(), 0}};
    grid.colours = 0;
    grid.held_size = 0;
    cells_clear(cells_columns, cells_rows);
}

void cells_clear(int columns, int rows)
{
    blank_block(columns, rows);
    grid.row = 0;
    grid.column = 0;
    grid.written = 0;
    grid.after_backspace = false;
}

// Later writing still counts from column 0: after a mark at column 10, one more cell makes
// cells_written 11, not 1.
void cells_mark()
{
    grid.written = 0;
}

void cells_take(const unsigned char* bytes, std::size_t size, int columns, int rows, cell_text kind)
{
    hold(columns, rows);
    if (grid.held_size > 0) {
        // What an earlier call left undecided, with what these bytes add.
        unsigned char joined[2 * sgr_longest];
        const std::size_t held = grid.held_size;
        grid.held_size = 0;
        std::memcpy(joined, grid.held, held);
        const bool same = kind == grid.held_kind;
        const std::size_t added = same ? std::min(size, sizeof joined - held) : 0;
        std::memcpy(joined + held, bytes, added);
        // Not final even when these bytes go on past `joined`: a character
        // cut at its end is taken again whole from the bytes themselves.
        const std::size_t done =
            take_bytes(joined, held + added, columns, rows, grid.held_kind, !same);
        if (done < held) {
            // Still undecided, and every byte given so far is held (no
            // sequence is longer than `joined` leaves room for).
            return;
        }
        grid.held_size = 0;
        bytes += done - held;
        size -= done - held;
    }
    const unsigned char* end = bytes + size;
    if (grid.whole_screen) {
        bytes = past_what_scrolls_off(bytes, end, rows, kind);
    } else {
        // Only the line the cursor is on matters: what is before the last
        // line break is gone from it.
        // The line break is taken from the CR before it, which brings the
        // cursor to column 0.
        const auto* found = static_cast<const unsigned char*>(memrchr(bytes, '\n', size));
        if (found) {
            if (found > bytes && found[-1] == '\r')
                --found;
            bytes = found;
        }
    }
    (void)take_bytes(bytes, static_cast<std::size_t>(end - bytes), columns, rows, kind, false);
}

void cells_fit(int columns, int rows)
{
    hold(columns, rows);
    if (grid.row >= rows) {
        scroll_up(grid.row - rows + 1, grid.rows);
        grid.row = rows - 1;
    }
    grid.column = std::min(grid.column, columns - 1);
    grid.written = std::min(grid.written, columns);
}

int cells_written()
{
    return grid.written;
}

int cells_row()
{
    return grid.row;
}

int cells_column()
{
    return grid.column;
}

int cells_extent(int row)
{
    return row_extent(row);
}

std::string cells_row_text(int row, int count)
{
    std::string text;
    count = std::clamp(count, 0, grid.columns);
    const cell* cells = row_cells(row);
    for (int column = 0; column < count; ++column) {
        const cell& c = cells[column];
        text.append(reinterpret_cast<const char*>(c.bytes), c.size);
    }
    return text;
}

std::vector<cell_run> cells_row_runs(int row, int count)
{
    std::vector<cell_run> runs;
    count = std::clamp(count, 0, grid.columns);
    const cell* cells = row_cells(row);
    for (int column = 0; column < count; ++column) {
        const cell& c = cells[column];
        if (c.flags & wide_right)
            continue;
        // A wide character that the count cuts in two is left out whole.
        if (column + 1 < grid.columns && (cells[column + 1].flags & wide_right) &&
            column + 1 >= count)
            break;
        std::string colours;
        if (is_document(c.kind)) {
            colours = grid.colour_table[c.colours];
            if (c.flags & bold)
                colours += "\x1b[1m";
            if (c.flags & underline)
                colours += "\x1b[4m";
        }
        // A blank is the same in every kind of text.
        const bool blank = c.size == 1 && c.bytes[0] == ' ' && colours.empty();
        if (runs.empty() || (!(blank && runs.back().colours.empty()) &&
                             (runs.back().kind != c.kind || runs.back().colours != colours)))
            runs.push_back({c.kind, colours, std::string()});
        runs.back().bytes.append(reinterpret_cast<const char*>(c.bytes), c.size);
    }
    return runs;
}

// The reference points into the table, so it holds only until cells_take or cells_start changes
// that; copy the string to keep it longer.
const std::string& cells_colours()
{
    return grid.colour_table[grid.colours];
}
