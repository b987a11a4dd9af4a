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

} // namespace
