// The screen as standard output last wrote it, cell by cell, as the PC kept
// it in its video memory: what the terminal did with each byte, so that the
// screen can be drawn again after a stop or a resize without reading the
// documents again, and so that the prompt line knows what stands on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The PC's screen: the cells' size from the start until a clear sizes them
// to the window.
inline constexpr int cells_columns = 80;
inline constexpr int cells_rows = 25;

// Which text the bytes are, as the console shows it.
enum class cell_text : std::uint8_t {
    pc,          // one byte one cell, as the PC: every byte but the console's
                 // TAB, BEL, BS, CR and LF, ESC included
    own,         // the pager's own text on a console that takes UTF-8: a
                 // character in the cells it takes on the screen
    document,    // a document's UTF-8 text: and its colours and overstrike
    pc_document, // a document's code page 437 text: one byte one cell, and
                 // its colours and overstrike
};

// A blank screen of the PC's size, the cursor at the top-left corner. With
// whole_screen false only the cursor's line is kept (standard output is a
// file or a pipe, and nothing of it is on the window to be drawn again).
void cells_start(bool whole_screen);
// A blank screen of the window's size, the cursor at the top-left corner.
void cells_clear(int columns, int rows);

// What the terminal does with these bytes, on a window of this size (the
// cells grow to it when it is larger than they are, keeping what they
// hold): CR, LF, TAB, BS and BEL move the cursor or do nothing, a
// colour sequence of a document takes no cell, every other character takes
// the cells it has on the screen, and one that does not fit before the last
// column goes on the next line.
void cells_take(const unsigned char* bytes, std::size_t size, int columns, int rows,
                cell_text kind);

// After a resize: the rows scrolled up so that the cursor's row is on a
// window of this size, and the cursor within its columns; cells grown to a
// larger window. A smaller one keeps them all, so that what it cuts comes
// back when it grows again.
void cells_fit(int columns, int rows);

int cells_row();
int cells_column();

// How far the cursor's row has been written since it began, or since the
// mark when that came later.
void cells_mark();
int cells_written();

// The cells a row holds: up to the last one written since it was blank.
int cells_extent(int row);

// The bytes of a row's first `count` cells, as they were written (a wide
// character once, blanks where nothing was).
std::string cells_row_text(int row, int count);

// A row's first `count` cells for drawing them again: runs of cells of one
// kind of text, each with the colour sequences that set its attributes
// (none for the normal ones).
struct cell_run {
    cell_text kind;
    std::string colours;
    std::string bytes;
};
std::vector<cell_run> cells_row_runs(int row, int count);

// The colour sequences a document's text left in force, as they would be set
// again.
const std::string& cells_colours();
