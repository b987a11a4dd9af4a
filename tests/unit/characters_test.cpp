// Characters as the display loop counts them: which text a document is, the
// columns of each character of UTF-8 text, and the colour sequences that
// take none.
#include "console/characters.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "../named_case.h"
#include "machine/code_page.h"
#include "machine/fake/fake.h"

using namespace std::string_literals;

namespace {

using vellix_test::PrintTo;

// The pointer borrows the string's own storage, so the string must outlive the call and stay
// unchanged. The cast gives bytes from 80h up their values 128 to 255 even where plain char is
// signed.
const unsigned char* bytes_of(const std::string& s)
{
    return reinterpret_cast<const unsigned char*>(s.data());
}

// --- Which text a document is -----------------------------------------------------------------

// A frame as a PC program drew it in code page 437: the right-hand corners
// (C4 BF, CD BB, CD BC, C4 D9) and the T pieces are pairs that happen to be
// well-formed UTF-8 (U+013F, U+037B, U+037C, ...), and the rest is not.
const std::string pc_frame = "\xDA\xC4\xC4\xC4\xC4\xBF\r\n"
                             "\xB3 ok \xB3\r\n"
                             "\xC3\xC4\xC4\xC4\xC4\xB4\r\n"
                             "\xC0\xC4\xC4\xC4\xC4\xD9\r\n";
// Only CD BB and CD BC pair up as UTF-8 here, which makes 4 bytes inside well-formed characters.
// The other 10 from 80h up (C9, C8, six CD and two BA) stand outside, so the PC code page wins.
const std::string pc_double_frame = "\xC9\xCD\xCD\xCD\xCD\xBB\r\n"
                                    "\xBA menu \xBA\r\n"
                                    "\xC8\xCD\xCD\xCD\xCD\xBC\r\n";

struct kind_case {
    const char* name;
    std::string text;
    // 0 means that the text has no byte from 80h up, so nothing in it decides between the two code
    // pages.
    std::uint16_t code_page;
};

class document_kind : public ::testing::TestWithParam<kind_case> {};

// The cases pin a weighing by bytes, not by characters, with a tie going to UTF-8. C3 A9 FF FE has
// two bytes inside one well-formed character and two outside, and stays UTF-8; one more outside,
// FD, tips it to the PC code page. A sequence cut off by the end of the text, such as E6 97,
// counts as inside.
TEST_P(document_kind, from_its_bytes_from_80h_up)
{
    const kind_case& c = GetParam();
    EXPECT_EQ(code_page_of_text(bytes_of(c.text), c.text.size()), c.code_page);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(cases, document_kind, ::testing::Values(
    kind_case{"empty", "", 0},
    kind_case{"plain_ascii_decides_nothing", "hello\r\nworld\n\t\x1b[1m\x01", 0},
    kind_case{"pc_frame_with_corner_pairs_that_are_utf8", pc_frame, code_page_pc},
    kind_case{"pc_double_frame", pc_double_frame, code_page_pc},
    kind_case{"pc_accented_text", "Caf\x82 cr\x8Ame br\x96l\x82""e, \x84 la \x85", code_page_pc},
    kind_case{"pc_shades", "\xB0\xB1\xB2\xDB\xDB\xDB", code_page_pc},
    kind_case{"utf8_french", "Caf\xC3\xA9 cr\xC3\xA8me br\xC3\xBBl\xC3\xA9""e", code_page_utf8},
    kind_case{"utf8_japanese", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", code_page_utf8},
    kind_case{"utf8_box_drawing", "\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90", code_page_utf8},
    kind_case{"utf8_emoji", "\xF0\x9F\x98\x80", code_page_utf8},
    kind_case{"one_stray_byte_in_utf8_text", "caf\xC3\xA9 \xE9t\xC3\xA9", code_page_utf8},
    kind_case{"as_many_outside_as_inside", "\xC3\xA9\xFF\xFE", code_page_utf8},
    kind_case{"one_more_outside", "\xC3\xA9\xFF\xFE\xFD", code_page_pc},
    kind_case{"a_lone_pc_byte", "na\xEFve", code_page_pc},
    kind_case{"overlong_forms_are_outside", "\xC0\xAF\xE0\x80\xAF", code_page_pc},
    kind_case{"surrogates_are_outside", "\xED\xA0\x80", code_page_pc},
    kind_case{"cut_short_at_the_end_counts_inside", "abc\xE6\x97", code_page_utf8},
    kind_case{"c1_controls_are_well_formed", "\xC2\x9B", code_page_utf8}
), vellix_test::case_name<kind_case>);
// clang-format on

// --- Columns of characters ----------------------------------------------------------------------

class character_widths : public ::testing::Test {
  protected:
    // Widths once asked for are kept between calls, and so between tests. They are dropped here so
    // that a test counting requests starts with no block held, whatever ran before it.
    void SetUp() override
    {
        fake::reset();
        forget_character_widths();
    }
    // Widths learned from the scripted machine must not stay behind for tests that do not use this
    // fixture.
    void TearDown() override { forget_character_widths(); }
};

struct width_case {
    const char* name;
    std::string bytes; // what the reader holds
    // 0 is not an error: it says that the bytes held so far could still become a character. Bytes
    // that no longer can, such as E6 followed by "a", give size 1, a stray byte that takes one
    // column.
    int size;          // the bytes of the next character; 0: not all of them are held
    int columns;
};

// The fixture already derives from Test, so the parameter comes through WithParamInterface;
// TestWithParam would bring in a second Test base.
class next_character : public character_widths, public ::testing::WithParamInterface<width_case> {};

TEST_P(next_character, its_size_and_columns)
{
    const width_case& c = GetParam();
    const text_character got = next_utf8_character(bytes_of(c.bytes), c.bytes.size());
    EXPECT_EQ(got.size, c.size);
    // With size 0 there is no character yet, so its columns are not compared.
    if (c.size != 0) {
        EXPECT_EQ(got.columns, c.columns);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(cases, next_character, ::testing::Values(
    width_case{"ascii", "a", 1, 1},
    width_case{"latin_two_bytes", "\xC3\xA9x", 2, 1},
    width_case{"euro_three_bytes", "\xE2\x82\xAC", 3, 1},
    width_case{"wide_japanese", "\xE6\x97\xA5\xE6\x9C\xAC", 3, 2},
    width_case{"wide_hangul", "\xEA\xB0\x80", 3, 2},
    width_case{"wide_fullwidth_a", "\xEF\xBC\xA1", 3, 2},
    width_case{"wide_emoji_four_bytes", "\xF0\x9F\x98\x80", 4, 2},
    width_case{"combining_acute", "\xCC\x81", 2, 0},
    width_case{"zero_width_space", "\xE2\x80\x8B", 3, 0},
    width_case{"unprintable_takes_one", "\xCD\xB8", 2, 1},
    width_case{"c1_control_lead_is_a_stray_byte", "\xC2\x9B", 1, 1},
    width_case{"c1_control_second_byte_alone", "\x9B", 1, 1},
    width_case{"stray_continuation", "\x80", 1, 1},
    width_case{"lead_then_ascii", "\xC3" "A", 1, 1},
    width_case{"overlong_two_bytes", "\xC0\xAF", 1, 1},
    width_case{"overlong_three_bytes", "\xE0\x80\xAF", 1, 1},
    width_case{"surrogate", "\xED\xA0\x80", 1, 1},
    width_case{"above_the_largest", "\xF4\x90\x80\x80", 1, 1},
    width_case{"byte_ff", "\xFF", 1, 1},
    width_case{"cut_short_after_one_of_three", "\xE6", 0, 0},
    width_case{"cut_short_after_two_of_three", "\xE6\x97", 0, 0},
    width_case{"cut_short_after_three_of_four", "\xF0\x9F\x98", 0, 0},
    width_case{"cut_short_but_already_bad", "\xE6" "a", 1, 1}
), vellix_test::case_name<width_case>);
// clang-format on

TEST_F(character_widths, the_table_is_asked_once_a_block_and_kept)
{
    // Each first touch of a block costs one request: 65E5 and 672C make two, 65E6 adds none, and
    // 0301 and 00E9 bring the count to four.
    EXPECT_EQ(character_columns(0x65E5), 2); // 日
    EXPECT_EQ(fake::width_requests(), 1u);
    EXPECT_EQ(character_columns(0x672C), 2); // 本, a block of its own
    EXPECT_EQ(fake::width_requests(), 2u);
    EXPECT_EQ(character_columns(0x65E6), 2); // beside 日: the same block
    EXPECT_EQ(character_columns(0x0301), 0);
    EXPECT_EQ(character_columns(0x00E9), 1);
    EXPECT_EQ(fake::width_requests(), 4u);
    // 0301 has already had its block fetched, and these 256 characters must all be answered from
    // what is kept, so the count stays at four.
    for (char32_t c = 0x0300; c < 0x0400; ++c)
        character_columns(c);
    EXPECT_EQ(fake::width_requests(), 4u);
    forget_character_widths();
    EXPECT_EQ(character_columns(0x65E5), 2);
    EXPECT_EQ(fake::width_requests(), 5u);
}

TEST_F(character_widths, the_edges_of_the_code_space)
{
    EXPECT_EQ(character_columns(0), 1); // the console's -1: one cell
    EXPECT_EQ(character_columns(0x10FFFF), 1);
    // 3FFFD is the last wide character of its plane; the two code points after it are
    // noncharacters and fall back to one column.
    EXPECT_EQ(character_columns(0x3FFFD), 2);
    EXPECT_EQ(character_columns(0x3FFFE), 1);
}

// --- Every character, as the line engine takes it ------------------------------------------

class every_character : public character_widths {};

// Every character of two and three bytes, alone and cut short: its size and
// the columns character_columns gives it.
TEST_F(every_character, has_its_size_and_the_columns_character_columns_gives)
{
    // The loop starts at A0 because 80 to 9F, the C1 controls, are taken as stray bytes of size 1
    // even when well encoded.
    for (char32_t c = 0xA0; c < 0x10000; ++c) {
        // Surrogates have no valid UTF-8 form, and their three bytes would be read as strays.
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        std::string bytes;
        // Shifts bind tighter than the bitwise operators here. E9 gives C0|3 and 80|29, that is C3
        // A9; in the other branch 65E5 gives E6 97 A5.
        if (c < 0x800)
            bytes = {static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F))};
        else
            bytes = {static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3F)),
                     static_cast<char>(0x80 | (c & 0x3F))};
        // The tail keeps memory past the stated size readable, and a z can never continue a
        // character. The size passed is that of the character alone.
        const std::string held = bytes + std::string(8, 'z');
        const text_character t = next_utf8_character(bytes_of(held), bytes.size());
        ASSERT_EQ(t.size, bytes.size()) << std::hex << static_cast<unsigned>(c);
        ASSERT_EQ(t.columns, character_columns(c)) << std::hex << static_cast<unsigned>(c);
        // The last byte is still there in memory, just past the stated size, so a reader that
        // looked beyond its limit would return a full size instead of 0.
        ASSERT_EQ(next_utf8_character(bytes_of(held), bytes.size() - 1).size, 0u)
            << "cut short: " << std::hex << static_cast<unsigned>(c);
    }
}

TEST_F(every_character, widths_forgotten_are_asked_again)
{
    const std::string nichi = "\xE6\x97\xA5"
                              "zzzz";
    EXPECT_EQ(next_utf8_character(bytes_of(nichi), 3).columns, 2u);
    const std::size_t asked = fake::width_requests();
    EXPECT_EQ(next_utf8_character(bytes_of(nichi), 3).columns, 2u);
    EXPECT_EQ(fake::width_requests(), asked);
    forget_character_widths();
    EXPECT_EQ(next_utf8_character(bytes_of(nichi), 3).columns, 2u);
    // Only a rise is required, so the test does not depend on how many requests it takes to learn
    // the widths again.
    EXPECT_GT(fake::width_requests(), asked);
}

// --- Colour sequences ---------------------------------------------------------------------------

struct sgr_case {
    const char* name;
    std::string bytes;
    sgr_kind kind;
    // Compared only when the kind is sgr; the 0 in the other cases is not checked.
    int size;
};

class colour_sequence : public ::testing::TestWithParam<sgr_case> {};

TEST_P(colour_sequence, is_told_from_every_other_escape)
{
    const sgr_case& c = GetParam();
    const sgr_shape got = sgr_examine(bytes_of(c.bytes), c.bytes.size());
    EXPECT_EQ(got.kind, c.kind);
    if (c.kind == sgr_kind::sgr) {
        EXPECT_EQ(got.size, c.size);
    }
}

// Two bytes of introducer, sgr_longest - 3 digits and the final m make exactly sgr_longest bytes.
// Without its m it is still incomplete, since one more byte could end it in time.
const std::string longest_sgr = "\x1b[" + std::string(sgr_longest - 3, '1') + "m";
// One digit more makes sgr_longest + 1 bytes. Its first sgr_longest bytes, with no m among them,
// are already decided as other: an m could only come too late.
const std::string too_long_sgr = "\x1b[" + std::string(sgr_longest - 2, '1') + "m";

// clang-format off
INSTANTIATE_TEST_SUITE_P(cases, colour_sequence, ::testing::Values(
    sgr_case{"reset", "\x1b[m", sgr_kind::sgr, 3},
    sgr_case{"reset_zero", "\x1b[0mtext", sgr_kind::sgr, 4},
    sgr_case{"yellow", "\x1b[33m", sgr_kind::sgr, 5},
    sgr_case{"bold_red_on_blue", "\x1b[1;31;44m", sgr_kind::sgr, 10},
    sgr_case{"colour_256", "\x1b[38;5;208m", sgr_kind::sgr, 11},
    sgr_case{"colour_rgb_with_colons", "\x1b[38:2::255:128:0m", sgr_kind::sgr, 18},
    sgr_case{"curly_underline", "\x1b[4:3m", sgr_kind::sgr, 6},
    sgr_case{"longest", longest_sgr, sgr_kind::sgr, static_cast<int>(sgr_longest)},
    sgr_case{"one_byte_too_long", too_long_sgr, sgr_kind::other, 0},
    sgr_case{"clear_screen", "\x1b[2J", sgr_kind::other, 0},
    sgr_case{"status_request", "\x1b[6n", sgr_kind::other, 0},
    sgr_case{"cursor_move", "\x1b[10;5H", sgr_kind::other, 0},
    sgr_case{"private_mode", "\x1b[?25l", sgr_kind::other, 0},
    sgr_case{"osc_title", "\x1b]0;x\x07", sgr_kind::other, 0},
    sgr_case{"lone_escape_then_text", "\x1bx", sgr_kind::other, 0},
    sgr_case{"newline_inside", "\x1b[3\n1m", sgr_kind::other, 0},
    sgr_case{"escape_inside", "\x1b[3\x1b[m", sgr_kind::other, 0},
    sgr_case{"space_inside", "\x1b[1 m", sgr_kind::other, 0},
    sgr_case{"only_escape_held", "\x1b", sgr_kind::incomplete, 0},
    sgr_case{"unterminated_so_far", "\x1b[38;5", sgr_kind::incomplete, 0},
    sgr_case{"long_and_unterminated_so_far", longest_sgr.substr(0, sgr_longest - 1), sgr_kind::incomplete, 0},
    sgr_case{"long_and_unterminated_decided", too_long_sgr.substr(0, sgr_longest), sgr_kind::other, 0}
), vellix_test::case_name<sgr_case>);
// clang-format on

} // namespace
