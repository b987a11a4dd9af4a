#include "console/screen_cells.h"

#include <algorithm>
#include <cstring>

namespace {

struct screen_grid {
    unsigned char cells[cells_rows][cells_columns];
    int extent[cells_rows]; // cells written in each row, from column 0
    int row = 0;
    int column = 0;  // may be `columns`: the last column was written, the wrap is pending
    int written = 0; // cells written in the cursor's row since it began or since the mark
    bool whole_screen = true;
};

screen_grid grid;

void blank_row(int row)
{
    std::memset(grid.cells[row], ' ', cells_columns);
    grid.extent[row] = 0;
}

void scroll_up(int count, int rows)
{
    if (count <= 0)
        return;
    for (int row = 0; row < rows; ++row) {
        if (row + count < rows) {
            std::memcpy(grid.cells[row], grid.cells[row + count], cells_columns);
            grid.extent[row] = grid.extent[row + count];
        } else {
            blank_row(row);
        }
    }
}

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

bool moves_the_cursor(unsigned char byte)
{
    return byte == '\r' || byte == '\n' || byte == '\t' || byte == '\b' || byte == 7;
}

} // namespace

void cells_start(bool whole_screen)
{
    grid.whole_screen = whole_screen;
    cells_clear();
}

void cells_clear()
{
    for (int row = 0; row < cells_rows; ++row)
        blank_row(row);
    grid.row = 0;
    grid.column = 0;
    grid.written = 0;
}

void cells_mark()
{
    grid.written = 0;
}

void cells_take(const unsigned char* bytes, std::size_t size, int columns, int rows)
{
    const unsigned char* end = bytes + size;
    if (!grid.whole_screen) {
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
    while (bytes < end) {
        unsigned char byte = *bytes;
        if (!moves_the_cursor(byte)) {
            if (grid.column >= columns) {
                grid.column = 0;
                new_line(rows);
            }
            // A run of plain bytes, as far as the row goes.
            const unsigned char* from = bytes;
            int room = columns - grid.column;
            while (bytes < end && bytes - from < room && !moves_the_cursor(*bytes))
                ++bytes;
            int count = static_cast<int>(bytes - from);
            std::memcpy(grid.cells[grid.row] + grid.column, from, static_cast<std::size_t>(count));
            grid.column += count;
            grid.extent[grid.row] = std::max(grid.extent[grid.row], grid.column);
            grid.written = std::max(grid.written, grid.column);
            continue;
        }
        ++bytes;
        switch (byte) {
        case '\r':
            grid.column = 0;
            break;
        case '\n':
            new_line(rows);
            break;
        case '\t':
            grid.column = std::min((grid.column / 8 + 1) * 8, columns - 1);
            break;
        case '\b':
            grid.column = std::min(grid.column, columns - 1);
            if (grid.column > 0)
                --grid.column;
            break;
        default: // BEL rings and moves nothing
            break;
        }
    }
}

void cells_fit(int columns, int rows)
{
    if (grid.row >= rows) {
        scroll_up(grid.row - rows + 1, cells_rows);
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
    return grid.extent[row];
}

const unsigned char* cells_row_bytes(int row)
{
    return grid.cells[row];
}
