// The console's state: everything mutable in src/console/, in one place, as
// the pager's own state is in pager/pager.h. Each part belongs to one file,
// named beside it. (The console's widths of characters, a cache filled from
// the machine a block at a time, stay beside their look-up in
// characters.h, which is inline on the display loop's path.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "console/screen.h"
#include "console/screen_cells.h"
#include "machine/code_page.h"

// ---- What standard output is to receive (screen.cpp)

constexpr std::size_t buffer_size = 64 * 1024;

struct output_buffer {
    // Past the 64 KiB that make it full: room for a reservation, which may
    // begin just short of full.
    unsigned char bytes[buffer_size + screen_reserve_most];
    std::size_t used = 0;
    std::size_t in_cells = 0; // bytes the cells have taken
    bool console = false;     // standard output is a device
};

// Which text the console shows: the pager's own, or a document's in a code
// page; and whether the console takes UTF-8 at all.
struct console_text {
    bool utf8 = false;             // the system's code page is 65001
    bool document = false;         // a document's text
    std::uint16_t code_page = 437; // its code page, as last set
};

// ---- The screen, cell by cell, as the PC's video memory held it
// (screen_cells.cpp)

// A character with a few combining marks on it.
constexpr std::size_t cell_bytes_most = 12;

constexpr std::uint8_t wide_right = 1; // the second cell of a wide character
constexpr std::uint8_t bold = 2;       // overstruck with itself
constexpr std::uint8_t underline = 4;  // overstruck with '_'

struct cell {
    unsigned char bytes[cell_bytes_most];
    std::uint8_t size;
    cell_text kind;
    std::uint8_t flags;
    std::uint16_t colours; // in the table of colour sequences
};

constexpr cell blank_cell = {{' '}, 1, cell_text::pc, 0, 0};

// The rows are a ring: a scroll moves `top` on instead of copying the rows,
// and blanks the one that comes in. Row r of the screen is the r-th row of
// the block from `top` on, wrapping at `rows`, and so is its extent; only
// screen_cells.cpp looks inside. The block is sized to the window at a
// clear, and grows when a larger window comes before the next one.
struct screen_grid {
    std::vector<cell> cells; // rows * columns, row after row in the ring
    std::vector<int> extent; // cells written in each row, from column 0
    int columns = 0;         // cells a row of the block holds
    int rows = 0;            // rows of the ring
    int top = 0;             // where the screen's first row is in the ring
    int row = 0;
    int column = 0;  // may be `columns`: the last column was written, the wrap is pending
    int written = 0; // cells written in the cursor's row since it began or since the mark
    bool whole_screen = true;
    bool after_backspace = false; // the next character overstrikes the cell it lands on
    // The colour sequences of documents, each set of them once; cells refer
    // to them by index. 0 is the normal attributes.
    std::vector<std::string> colour_table{std::string()};
    // Where each set of colours is in the table.
    std::unordered_map<std::string, std::uint16_t> colour_index{{std::string(), 0}};
    std::uint16_t colours = 0; // in force
    // The start of a character or a sequence the next bytes complete.
    unsigned char held[sgr_longest] = {};
    std::size_t held_size = 0;
    cell_text held_kind = cell_text::pc;
};

struct console_state {
    output_buffer out;         // gathered for standard output (screen.cpp)
    bool error_failed = false; // a write to standard error failed: no report can be read
    console_text shown;        // which text the console shows (screen.cpp)
    screen_layout layout;      // the screen's rules for the window as last read (screen.cpp)
    int window_columns = 80;   // the window's own size, as last read (screen.cpp)
    int window_rows = 25;      // and its rows
    screen_grid grid;          // the screen, cell by cell (screen_cells.cpp)
};

extern console_state console;
