// The screen as standard output last wrote it, cell by cell, as the PC kept
// it in its video memory: what the terminal did with each byte, so that the
// screen can be drawn again after a stop or a resize without reading the
// documents again, and so that the prompt line knows what stands on it.
#pragma once

#include <cstddef>

inline constexpr int cells_columns = 80; // the PC's screen
inline constexpr int cells_rows = 25;

// A blank screen, the cursor at the top-left corner. With whole_screen
// false only the cursor's line is kept (standard output is a file or a
// pipe, and nothing of it is on the window to be drawn again).
void cells_start(bool whole_screen);
void cells_clear();

// What the terminal does with these bytes, on a window of this size (at most
// the PC's): CR, LF, TAB, BS and BEL move the cursor or do nothing, every
// other byte takes one cell, and a character past the last column goes on
// the next line.
void cells_take(const unsigned char* bytes, std::size_t size, int columns, int rows);

// After a resize: the rows scrolled up so that the cursor's row is on a
// window of this size, and the cursor within its columns.
void cells_fit(int columns, int rows);

int cells_row();
int cells_column();

// How far the cursor's row has been written since it began, or since the
// mark when that came later.
void cells_mark();
int cells_written();

// The cells a row holds: up to the last one written since it was blank.
int cells_extent(int row);
const unsigned char* cells_row_bytes(int row);
