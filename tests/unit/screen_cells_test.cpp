// The screen's cells come out the same however the bytes were cut into
// writes: a colour sequence or a character that one write begins and the
// next ends is taken whole.
#include "console/screen_cells.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "../named_case.h"

using namespace std::string_literals;

namespace {

using vellix_test::PrintTo;

// One text for the parameterised tests. It has no expected result, because the same bytes taken in
// a single write serve as the reference, and kind goes unchanged with every piece.
struct cut_case {
    const char* name;
    std::string bytes;
    cell_text kind;
};

// What the screen holds once the bytes were taken in these pieces.
struct taken {
    int row;
    int column;
    std::vector<std::string> rows;
    std::vector<std::vector<cell_run>> runs;
};

// Runs one text from a fresh start and copies out the cursor position and every row, so that a
// later run can be compared with it.
taken take_in_pieces(const cut_case& c, const std::vector<std::string_view>& pieces)
{
    // The cells are state shared by all runs, so each run has to start them anew before its first
    // piece, or it would go on from the previous run's screen.
    cells_start(true);
    for (std::string_view piece : pieces)
        cells_take(reinterpret_cast<const unsigned char*>(piece.data()), piece.size(),
                   cells_columns, cells_rows, c.kind);
    taken result{cells_row(), cells_column(), {}, {}};
    for (int row = 0; row < cells_rows; ++row) {
        result.rows.push_back(cells_row_text(row, cells_columns));
        result.runs.push_back(cells_row_runs(row, cells_columns));
    }
    return result;
}

// Both arguments come from take_in_pieces, so each has cells_rows entries in rows and runs, and
// indexing by row stays in range.
void expect_same(const taken& whole, const taken& cut, const std::string& where)
{
    EXPECT_EQ(cut.row, whole.row) << where;
    EXPECT_EQ(cut.column, whole.column) << where;
    for (int row = 0; row < cells_rows; ++row) {
        EXPECT_EQ(cut.rows[row], whole.rows[row]) << where << ", row " << row;
        // This has to be an ASSERT, since the loop below indexes the cut runs by the whole's
        // count. It leaves only this function, so the caller still tries its remaining cuts.
        ASSERT_EQ(cut.runs[row].size(), whole.runs[row].size()) << where << ", row " << row;
        for (std::size_t k = 0; k < whole.runs[row].size(); ++k) {
            EXPECT_EQ(cut.runs[row][k].colours, whole.runs[row][k].colours)
                << where << ", row " << row;
            EXPECT_EQ(cut.runs[row][k].bytes, whole.runs[row][k].bytes) << where << ", row " << row;
        }
    }
}

class CellsCut : public ::testing::TestWithParam<cut_case> {};

TEST_P(CellsCut, EveryCutInTwoTakesTheBytesAsOneWriteDoes)
{
    const cut_case& c = GetParam();
    const std::string_view all = c.bytes;
    const taken whole = take_in_pieces(c, {all});
    // Both ends are included, so the first and last rounds pair an empty write with the full text.
    for (std::size_t at = 0; at <= all.size(); ++at)
        expect_same(whole, take_in_pieces(c, {all.substr(0, at), all.substr(at)}),
                    "cut at byte " + std::to_string(at));
}

TEST_P(CellsCut, ByteByByteTakesTheBytesAsOneWriteDoes)
{
    const cut_case& c = GetParam();
    const std::string_view all = c.bytes;
    // The views point into the parameter's string, which outlives the test body.
    std::vector<std::string_view> bytes;
    for (std::size_t at = 0; at < all.size(); ++at)
        bytes.push_back(all.substr(at, 1));
    expect_same(take_in_pieces(c, {all}), take_in_pieces(c, bytes), "one byte a write");
}

// The bytes held back from the first write, joined with the second's, reach
// past the room kept for them just as a character begins.
TEST(CellsCut, ACharacterAcrossTheEndOfTheHeldBytesAndTheNextIsOneCharacter)
{
    const std::string first = "\x1b[3";
    // The 3 held bytes, the 2 that end the colour sequence and 121 x make 126 bytes, so the
    // three-byte character takes offsets 126 to 128 of the joined bytes.
    const std::string second = "3m" + std::string(121, 'x') + "\u3042" + "y";
    cells_start(true);
    cells_take(reinterpret_cast<const unsigned char*>(first.data()), first.size(), cells_columns,
               cells_rows, cell_text::document);
    cells_take(reinterpret_cast<const unsigned char*>(second.data()), second.size(), cells_columns,
               cells_rows, cell_text::document);
    // The colour sequence takes no cell, and the x fill the first row's 80 columns, leaving 41 for
    // this row.
    EXPECT_EQ(cells_row(), 1);
    EXPECT_EQ(cells_column(), 44); // 41 x, the wide character, y
    EXPECT_EQ(cells_row_text(1, 44), std::string(41, 'x') + "\u3042" + "y");
}

// After the five-byte colour sequence of the first case, these also put the wide character at
// offset 126.
const std::string x121(121, 'x');

// The third case ends in a lead byte that nothing completes, so the whole and the cut runs must
// also agree while it is undecided.
INSTANTIATE_TEST_SUITE_P(
    Writes, CellsCut,
    ::testing::Values(cut_case{"ColourThenWideCharacterAtTheHeldRoomsEnd",
                               "\x1b[33m" + x121 + "\u3042y", cell_text::document},
                      cut_case{"ColoursAndCharactersOfEveryLength",
                               "\x1b[1;31mred \u00e9\u20ac\U0001F600\x1b[0m plain\x1b[4mu\x1b[m" +
                                   x121 + "\u3042\u00e9\x1b[32mg\r\nnext\tline\u20ac",
                               cell_text::document},
                      cut_case{"OverstrikeAndMalformedBytes",
                               "a\bab\b_\xe3\x81x\xf0\x9f\x98 \u3042\b\u3042" + x121 + "\xc3",
                               cell_text::document},
                      cut_case{"OwnTextCharacters",
                               x121 + "\u3042\u00e9\U0001F600" + x121 + "\u20ac", cell_text::own}),
    vellix_test::case_name<cut_case>);

// Far more lines than rows, in one write (where what scrolls off is passed
// over) and in many: every kind of cell, colours, lines wider than the
// window, a wide character at its last column, lone CRs and overstrike.
std::string many_lines()
{
    std::string text;
    for (int i = 1; i <= 90; ++i) {
        text += "\x1b[3" + std::to_string(i % 8) + "m" + std::to_string(i) + " \u3042\u00e9";
        if (i % 7 == 0)
            text += std::string(78, 'w') + "\u3042";
        if (i % 5 == 0)
            text += "\tab\rA\b_";
        if (i % 17 == 0)
            text += "\x1b[0m";
        if (i % 11 == 0)
            text += "\xe3\x81\r\n\xc3";
        text += i % 13 == 0 ? "\n" : "\r\n";
    }
    return text + "last\x1b[1m";
}

INSTANTIATE_TEST_SUITE_P(
    ManyLines, CellsCut,
    ::testing::Values(cut_case{"DocumentText", many_lines(), cell_text::document},
                      cut_case{"PcDocumentText", many_lines(), cell_text::pc_document},
                      cut_case{"OwnText", many_lines(), cell_text::own},
                      cut_case{"PcText", many_lines(), cell_text::pc}),
    vellix_test::case_name<cut_case>);

struct window_case {
    const char* name;
    int columns;
    int rows;
};

const window_case windows[] = {{"Pc", 80, 25}, {"Smaller", 40, 10}, {"Smallest", 20, 3}};

// Every row as it stands: its text, and its runs with their colours.
std::vector<std::string> rows_of(int rows)
{
    std::vector<std::string> text;
    for (int row = 0; row < rows; ++row) {
        std::string shown = cells_row_text(row, cells_columns);
        for (const cell_run& run : cells_row_runs(row, cells_extent(row)))
            shown += "|" + std::to_string(static_cast<int>(run.kind)) + run.colours + run.bytes;
        text.push_back(shown);
    }
    return text;
}

void take(std::string_view bytes, const window_case& w, cell_text kind)
{
    cells_take(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), w.columns,
               w.rows, kind);
}

class CellsRing : public ::testing::TestWithParam<window_case> {};

// On a smaller window too, the cells come out the same however the writes
// cut the bytes: one write, or pieces of every size up to a line's.
TEST_P(CellsRing, ManyLinesInOneWriteOrInPiecesLeaveTheSameScreen)
{
    const window_case& w = GetParam();
    const std::string all = many_lines();
    for (cell_text kind : {cell_text::document, cell_text::own, cell_text::pc}) {
        cells_start(true);
        take(all, w, kind);
        const std::vector<std::string> whole = rows_of(cells_rows);
        const int row = cells_row();
        const int column = cells_column();
        const std::string colours = cells_colours();
        for (std::size_t piece = 1; piece <= 100; piece += 3) {
            cells_start(true);
            for (std::size_t at = 0; at < all.size(); at += piece)
                take(std::string_view(all).substr(at, piece), w, kind);
            EXPECT_EQ(rows_of(cells_rows), whole) << "pieces of " << piece;
            EXPECT_EQ(cells_row(), row) << "pieces of " << piece;
            EXPECT_EQ(cells_column(), column) << "pieces of " << piece;
            EXPECT_EQ(cells_colours(), colours) << "pieces of " << piece;
        }
    }
}

std::string line(int i)
{
    return "line " + std::to_string(i);
}

// Lines numbered 1 to `last`, each coloured after its number.
std::string numbered(int first, int last)
{
    std::string text;
    for (int i = first; i <= last; ++i)
        text += "\x1b[0;3" + std::to_string(i % 8) + "m" + line(i) + "\r\n";
    return text;
}

// The rows above the cursor hold the last lines in order, the cursor's row
// and those below it are blank: read back as text and as runs with the
// colours of each line.
void expect_last_lines(int last, int cursor_row, const std::string& where)
{
    ASSERT_EQ(cells_row(), cursor_row) << where;
    EXPECT_EQ(cells_column(), 0) << where;
    for (int row = 0; row < cells_rows; ++row) {
        const int number = last - cursor_row + row + 1;
        if (row >= cursor_row) {
            EXPECT_EQ(cells_extent(row), 0) << where << ", row " << row;
            EXPECT_EQ(cells_row_text(row, 3), "   ") << where << ", row " << row;
            continue;
        }
        EXPECT_EQ(cells_row_text(row, cells_extent(row)), line(number)) << where << ", row " << row;
        const std::vector<cell_run> runs = cells_row_runs(row, cells_extent(row));
        ASSERT_EQ(runs.size(), 1u) << where << ", row " << row;
        EXPECT_EQ(runs[0].colours, "\x1b[0;3" + std::to_string(number % 8) + "m")
            << where << ", row " << row;
        EXPECT_EQ(runs[0].bytes, line(number)) << where << ", row " << row;
    }
}

// Many more lines than rows turn the ring round and round; the rows still
// read back in order, and after the window shrinks to fewer rows the
// cursor's row is its last and the lines above it are the latest, both
// while the ring stands anywhere and after more lines on the smaller window.
TEST_P(CellsRing, RowsReadBackInOrderAfterManyLinesAndAResizeToFewerRows)
{
    const window_case& w = GetParam();
    for (int lines : {w.rows * 4 + 3, w.rows * 4 + 4, w.rows * 7 - 1}) {
        for (bool one_write : {true, false}) {
            const std::string where = std::to_string(lines) + " lines" +
                                      (one_write ? " in one write" : " a line a write");
            cells_start(true);
            if (one_write)
                take(numbered(1, lines), w, cell_text::document);
            else
                for (int i = 1; i <= lines; ++i)
                    take(numbered(i, i), w, cell_text::document);
            expect_last_lines(lines, w.rows - 1, where);

            const window_case fewer{"fewer", w.columns, w.rows - 1};
            cells_fit(fewer.columns, fewer.rows);
            expect_last_lines(lines, fewer.rows - 1, where + ", fewer rows");
            take(numbered(lines + 1, lines + 2 * fewer.rows + 1), fewer, cell_text::document);
            expect_last_lines(lines + 2 * fewer.rows + 1, fewer.rows - 1,
                              where + ", fewer rows, more lines");

            cells_fit(w.columns, w.rows);
            take(numbered(lines + 2 * fewer.rows + 2, lines + 2 * fewer.rows + 2), w,
                 cell_text::document);
            expect_last_lines(lines + 2 * fewer.rows + 2, w.rows - 1, where + ", grown again");
        }
    }
}

// The window shrank and nothing has fitted the cells to it yet: the
// cursor's row, below the window's rows now, stays where it is while the
// rows of the window scroll above it, until the fit brings it up.
TEST(CellsRing, ACursorBelowAWindowThatShrankStaysOnItsRowUntilTheFit)
{
    const window_case pc{"pc", 80, 25};
    const window_case shrunk{"shrunk", 80, 10};
    cells_start(true);
    take(numbered(1, 30), pc, cell_text::document);
    take("\x1b[0mx1\r\nx2\r\nx3\r\n", shrunk, cell_text::document);
    EXPECT_EQ(cells_row(), 24);
    for (int row = 0; row < 7; ++row)
        EXPECT_EQ(cells_row_text(row, cells_extent(row)), line(row + 10)) << "row " << row;
    for (int row = 7; row < 10; ++row)
        EXPECT_EQ(cells_extent(row), 0) << "row " << row;
    for (int row = 10; row < 24; ++row)
        EXPECT_EQ(cells_row_text(row, cells_extent(row)), line(row + 7)) << "row " << row;
    EXPECT_EQ(cells_row_text(24, cells_extent(24)), "x3");
    cells_fit(shrunk.columns, shrunk.rows);
    EXPECT_EQ(cells_row(), 9);
    for (int row = 0; row < 9; ++row)
        EXPECT_EQ(cells_row_text(row, cells_extent(row)), line(row + 22)) << "row " << row;
    EXPECT_EQ(cells_row_text(9, cells_extent(9)), "x3");
}

// The rows of a window of `rows` hold the last lines in order above the
// cursor's row, which is blank and at `cursor_row`.
void expect_last_lines_on(int rows, int last, int cursor_row, const std::string& where)
{
    ASSERT_EQ(cells_row(), cursor_row) << where;
    for (int row = 0; row < rows; ++row) {
        const std::string text = cells_row_text(row, cells_extent(row));
        if (row >= cursor_row)
            EXPECT_EQ(text, "") << where << ", row " << row;
        else
            EXPECT_EQ(text, line(last - cursor_row + row + 1)) << where << ", row " << row;
    }
}

// A window larger than the cells: they grow to it, what they hold staying
// where it stands on the screen however far the ring had turned, and the
// larger window's rows and columns then scroll and fold as the PC's did. A
// clear sizes them to the window, smaller again.
TEST(CellsGrow, ToALargerWindowKeepingWhatTheyHoldThenToTheWindowAtAClear)
{
    const window_case pc{"pc", 80, 25};
    const window_case large{"large", 132, 43};
    for (int lines : {24, 60, 61, 73}) {
        const std::string where = std::to_string(lines) + " lines first";
        cells_start(true);
        // A line a write, so that the ring turns (one write passes over
        // what scrolls off).
        for (int i = 1; i <= lines; ++i)
            take(numbered(i, i), pc, cell_text::document);
        expect_last_lines_on(pc.rows, lines, 24, where);
        cells_fit(large.columns, large.rows);
        expect_last_lines_on(large.rows, lines, 24, where + ", grown");
        take(numbered(lines + 1, lines + 30), large, cell_text::document);
        expect_last_lines_on(large.rows, lines + 30, 42, where + ", grown, more lines");
        // A line of the larger window's width less one stays on its row.
        const std::string wide(131, 'w');
        take(wide + "\r\n", large, cell_text::own);
        EXPECT_EQ(cells_row(), 42) << where;
        EXPECT_EQ(cells_row_text(41, 132), wide + " ") << where;
        EXPECT_EQ(cells_row_text(40, cells_extent(40)), line(lines + 30)) << where;
    }
    cells_clear(40, 10);
    EXPECT_EQ(cells_row_text(0, 132), std::string(40, ' ')) << "a row wider than the window";
    take(numbered(1, 30), window_case{"small", 40, 10}, cell_text::document);
    expect_last_lines_on(10, 30, 9, "after the clear");
    // Bytes for a larger window than the clear's grow the cells as they come.
    take(std::string(100, 'x'), large, cell_text::pc);
    EXPECT_EQ(cells_row_text(9, 132), std::string(100, 'x') + std::string(32, ' '));
}

INSTANTIATE_TEST_SUITE_P(Windows, CellsRing, ::testing::ValuesIn(windows),
                         vellix_test::case_name<window_case>);

} // namespace
