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
const std::string pc_double_frame = "\xC9\xCD\xCD\xCD\xCD\xBB\r\n"
                                    "\xBA menu \xBA\r\n"
                                    "\xC8\xCD\xCD\xCD\xCD\xBC\r\n";

struct kind_case {
    const char* name;
    std::string text;
    std::uint16_t code_page;
};

class document_kind : public ::testing::TestWithParam<kind_case> {};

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
    void SetUp() override
    {
        fake::reset();
        forget_character_widths();
    }
    void TearDown() override { forget_character_widths(); }
};

struct width_case {
    const char* name;
    std::string bytes; // what the reader holds
    int size;          // the bytes of the next character; 0: not all of them are held
    int columns;
};

class next_character : public character_widths, public ::testing::WithParamInterface<width_case> {};

TEST_P(next_character, its_size_and_columns)
{
    const width_case& c = GetParam();
    const text_character got = next_utf8_character(bytes_of(c.bytes), c.bytes.size());
    EXPECT_EQ(got.size, c.size);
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
    EXPECT_EQ(character_columns(0x65E5), 2); // 日
    EXPECT_EQ(fake::width_requests(), 1u);
    EXPECT_EQ(character_columns(0x672C), 2); // 本, a block of its own
    EXPECT_EQ(fake::width_requests(), 2u);
    EXPECT_EQ(character_columns(0x65E6), 2); // beside 日: the same block
    EXPECT_EQ(character_columns(0x0301), 0);
    EXPECT_EQ(character_columns(0x00E9), 1);
    EXPECT_EQ(fake::width_requests(), 4u);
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
    EXPECT_EQ(character_columns(0x3FFFD), 2);
    EXPECT_EQ(character_columns(0x3FFFE), 1);
}

// --- Runs of UTF-8 text that need no decision ----------------------------------------------

// What utf8_text_run takes from the bytes, with room past them as the
// reader's block has.
text_run run_of(const std::string& bytes, std::size_t most_columns, std::size_t most_bytes = 4096)
{
    std::string held = bytes + std::string(80, 'z');
    std::string to(held.size() + most_bytes + 64, '#');
    const text_run run = utf8_text_run(bytes_of(held), bytes.size(), most_columns, most_bytes,
                                       reinterpret_cast<unsigned char*>(to.data()));
    EXPECT_EQ(to.substr(0, run.size), bytes.substr(0, run.size)) << "copied as they are";
    return run;
}

struct run_case {
    const char* name;
    std::string bytes;
    std::size_t most_columns;
    std::size_t size; // bytes taken
    std::size_t columns;
};

const std::string e_acute = "\xC3\xA9";     // one column
const std::string nichi = "\xE6\x97\xA5";   // two
const std::string acute = "\xCC\x81";       // none
const std::string ring = "\xE2\x83\x90";    // none: a mark of three bytes
const std::string han = "\xED\x95\x9C";     // a Hangul syllable behind the lead of the surrogates
const std::string half_ka = "\xEF\xBD\xA1"; // one column: a halfwidth form among the fullwidth ones
const std::string ichi = "\xE4\xB8\x80";    // two, in a block of its own

class text_runs : public character_widths, public ::testing::WithParamInterface<run_case> {};

// Each way utf8_text_run may count East Asian text, as far as the processor
// has it (a way it lacks is the next narrower one), the widest left in force.
void for_each_run_way(const std::function<void(const char* way)>& check)
{
    const std::pair<text_run_width, const char*> ways[] = {{text_run_width::sse2, "SSE2"},
                                                           {text_run_width::pext, "SSE2 and pext"}};
    for (const auto& [width, name] : ways) {
        utf8_text_runs_at_most(width);
        forget_character_widths(); // each way asks for the widths itself
        check(name);
    }
}

TEST_P(text_runs, take_what_needs_no_decision_and_fits)
{
    const run_case& c = GetParam();
    for_each_run_way([&](const char* way) {
        const text_run run = run_of(c.bytes, c.most_columns);
        EXPECT_EQ(run.size, c.size) << way;
        EXPECT_EQ(run.columns, c.columns) << way;
    });
}

std::string times(const std::string& s, int n)
{
    std::string all;
    for (int i = 0; i < n; ++i)
        all += s;
    return all;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(utf8, text_runs, ::testing::Values(
    run_case{"accents_in_ascii", "caf" + e_acute + " cr" + e_acute + "me\n", 60, 12, 10},
    run_case{"ascii_to_the_columns", std::string(100, 'a'), 70, 70, 70},
    run_case{"a_wide_one_that_does_not_fit", "ab" + nichi, 3, 2, 2},
    run_case{"a_wide_one_that_just_fits", "ab" + nichi + "c", 4, 5, 4},
    run_case{"wide_ones_four_at_a_time_to_the_fold", times(nichi, 50), 79, 117, 78},
    run_case{"marks_take_no_column_at_the_fold_too", "ab" + acute + ring + "c", 2, 7, 2},
    run_case{"korean_spaces_between_syllables", times(han + han + " ", 10), 60, 70, 50},
    run_case{"stops_at_a_control_byte", "ab\x01" "c", 60, 2, 2},
    run_case{"stops_at_esc", "a" + e_acute + "\x1b[m", 60, 3, 2},
    run_case{"stops_at_a_c1_control", "a\xC2\x85" "b", 60, 1, 1},
    run_case{"takes_the_rest_of_c2", "a\xC2\xA0" "b", 60, 4, 3},
    run_case{"stops_at_a_stray_continuation", nichi + "\x80" + nichi, 60, 3, 2},
    run_case{"stops_at_a_lead_without_its_bytes", nichi + "\xE6" "a", 60, 3, 2},
    run_case{"stops_at_a_shorter_form", "ab\xE0\x80\xAF", 60, 2, 2},
    run_case{"takes_the_shortest_e0", "ab\xE0\xA0\x80", 60, 5, 3},
    run_case{"stops_at_a_surrogate", han + "\xED\xA0\x80", 60, 3, 2},
    run_case{"stops_at_four_bytes", "a\xF0\x9F\x98\x80", 60, 1, 1},
    run_case{"stops_at_a_character_cut_short", "a" + nichi.substr(0, 2), 60, 1, 1},
    // Latin text, taken a block at a time while its leads begin only
    // characters of one column: what ends such a block, and what does not.
    run_case{"latin_across_every_byte_of_a_block", times("ab" + e_acute, 40), 200, 160, 120},
    run_case{"latin_to_the_fold_inside_a_block", times("ab" + e_acute, 40), 25, 33, 25},
    run_case{"latin_fold_at_a_character_of_two_bytes", times("ab" + e_acute, 40), 26, 34, 26},
    run_case{"latin_fold_at_the_first_byte", times("a" + e_acute, 40), 0, 0, 0},
    run_case{"latin_with_a_combining_mark", "caf" + e_acute + "e" + acute + std::string(70, 'x'), 200, 78, 75},
    run_case{"latin_mark_at_the_fold", times(e_acute, 10) + "e" + acute + "x", 11, 23, 11},
    run_case{"latin_then_a_c1_control", std::string(20, 'a') + e_acute + "\xC2\x80" + std::string(50, 'b'), 200, 22, 21},
    run_case{"latin_then_the_last_c1_control", e_acute + std::string(20, 'a') + "\xC2\x9F" "b", 200, 22, 21},
    run_case{"latin_then_c2_past_the_controls", e_acute + std::string(30, 'a') + "\xC2\xA0" + std::string(40, 'b'), 200, 74, 72},
    run_case{"latin_with_del_in_a_block", e_acute + std::string(10, 'a') + "\x7F" + std::string(40, 'b') + e_acute, 200, 55, 53},
    run_case{"latin_lead_as_the_last_byte_held", std::string(40, 'a') + e_acute + "\xC3", 200, 42, 41},
    run_case{"latin_lead_at_the_end_of_a_block", std::string(63, 'a') + times(e_acute, 20) + "\n", 200, 103, 83},
    run_case{"latin_stray_continuation_in_a_block", e_acute + std::string(20, 'a') + "\xA9" + std::string(40, 'b'), 200, 22, 21},
    run_case{"latin_lead_then_ascii_in_a_block", e_acute + std::string(20, 'a') + "\xC3" "a" + std::string(40, 'b'), 200, 22, 21},
    run_case{"latin_then_east_asian_in_a_block", e_acute + std::string(20, 'a') + nichi + std::string(40, 'b'), 200, 65, 63},
    run_case{"latin_then_a_control_in_a_block", e_acute + std::string(20, 'a') + "\t" + std::string(40, 'b'), 200, 22, 21},
    // East Asian text, taken five characters at a time where it can be:
    // what ends a step of five, or a run of steps, and what does not.
    run_case{"east_asian_fold_at_an_even_column", times(nichi, 50), 30, 45, 30},
    run_case{"east_asian_fold_on_a_wide_screen", times(nichi, 300), 501, 750, 500},
    run_case{"east_asian_run_longer_than_the_steps_added_at_once", times(nichi, 200), 1000, 600, 400},
    run_case{"east_asian_mark_at_the_fold_in_a_step", times(nichi, 12) + ring + times(nichi, 20), 24, 39, 24},
    run_case{"east_asian_narrow_ones_after_the_fold_in_a_step", times(nichi, 30) + times(ring, 10) + times(nichi, 9), 60, 120, 60},
    run_case{"east_asian_line_end_in_a_step", times(nichi, 10) + "\n" + times(nichi, 20), 200, 30, 20},
    run_case{"east_asian_space_among_leads_in_a_step", times(nichi, 5) + " " + times(nichi, 20), 200, 76, 51},
    run_case{"east_asian_cut_short_after_steps", times(nichi, 30) + nichi.substr(0, 2), 200, 90, 60},
    run_case{"east_asian_surrogate_in_a_step", times(nichi, 12) + "\xED\xA0\x80" + times(nichi, 12), 200, 36, 24},
    run_case{"east_asian_surrogate_after_steps", times(nichi, 40) + "\xED\xA0\x80" + times(nichi, 12), 200, 120, 80},
    run_case{"east_asian_four_bytes_in_a_step", times(nichi, 9) + "\xF0\x9F\x98\x80" + times(nichi, 12), 200, 27, 18},
    run_case{"east_asian_narrow_one_in_a_step_fold_at_an_odd_column", times(nichi, 7) + half_ka + times(nichi, 20), 20, 30, 19},
    run_case{"east_asian_fold_at_the_first_of_a_step", times(nichi, 30), 20, 30, 20},
    run_case{"east_asian_fold_at_the_last_of_a_step", times(nichi, 30), 28, 42, 28},
    run_case{"east_asian_line_end_after_the_first_of_a_step", times(nichi, 11) + "\n" + times(nichi, 20), 200, 33, 22},
    run_case{"east_asian_line_end_after_the_last_of_a_step", times(nichi, 14) + "\n" + times(nichi, 20), 200, 42, 28},
    run_case{"east_asian_steps_to_the_last_byte", times(nichi, 10), 200, 30, 20},
    run_case{"east_asian_cut_short_inside_a_step", times(nichi, 7) + nichi.substr(0, 2), 200, 21, 14},
    run_case{"east_asian_lead_without_its_last_byte_inside_a_step", times(nichi, 6) + "\xE6\x97" "a" + times(nichi, 10), 200, 18, 12},
    run_case{"east_asian_latin_inside_a_step", times(nichi, 7) + e_acute + times(nichi, 10), 200, 53, 35},
    run_case{"east_asian_block_not_asked_inside_a_step", times(nichi, 8) + ichi + times(nichi, 10), 200, 57, 38},
    run_case{"east_asian_block_not_asked_at_the_fold", times(nichi, 8) + ichi + times(nichi, 10), 17, 24, 16},
    run_case{"east_asian_blocks_not_asked_among_steps",
             times(nichi, 20) + times("\xE4\xB8\x80", 3) + times(ring, 2) + times(han, 20) + "\xE3\x80\x80", 200, 138, 88},
    run_case{"characters_across_blocks_of_64",
             std::string(63, 'x') + e_acute + std::string(62, 'y') + nichi + std::string(61, 'w') + nichi + "z", 500,
             63 + 2 + 62 + 3 + 61 + 3 + 1, 63 + 1 + 62 + 2 + 61 + 2 + 1}
), vellix_test::case_name<run_case>);
// clang-format on

TEST_F(text_runs, tell_when_what_comes_next_does_not_fit)
{
    EXPECT_TRUE(run_of(std::string(100, 'a'), 70).full);
    EXPECT_TRUE(run_of("ab" + nichi, 3).full);
    EXPECT_TRUE(run_of(times(nichi, 50), 79).full);
    EXPECT_TRUE(run_of("a" + e_acute + e_acute, 2).full);
    EXPECT_FALSE(run_of("ab" + acute + "\n", 2).full) << "a control byte";
    EXPECT_FALSE(run_of("a\xC2\x85", 60).full) << "a C1 control";
    EXPECT_FALSE(run_of("a\xE0\x80\xAF", 60).full) << "a shorter form";
    EXPECT_FALSE(run_of("a" + nichi.substr(0, 2), 60).full) << "cut short";
    EXPECT_FALSE(run_of("abc", 60).full) << "the bytes end";
}

TEST_F(text_runs, end_within_the_bytes_asked_for)
{
    const text_run run = run_of(times(nichi, 40), 200, 20);
    EXPECT_EQ(run.size, 18u);
    EXPECT_EQ(run.columns, 12u);
    EXPECT_EQ(run_of(times("x" + acute, 40), 200, 21).size, 21u);
}

// Every character of two and three bytes alone and among others like it:
// the columns it takes are the ones character_columns gives, whether
// counted one by one or five at a time.
TEST_F(text_runs, count_every_character_as_character_columns_does)
{
    for (char32_t c = 0xA0; c < 0x10000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        std::string bytes;
        if (c < 0x800)
            bytes = {static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F))};
        else
            bytes = {static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3F)),
                     static_cast<char>(0x80 | (c & 0x3F))};
        const auto columns = static_cast<std::size_t>(character_columns(c));
        const text_run one = run_of(bytes, 10);
        const text_run four = run_of(times(bytes, 5), 10);
        const text_run steps = run_of(times(bytes, 20), 40);
        ASSERT_EQ(one.size, bytes.size()) << std::hex << static_cast<unsigned>(c);
        ASSERT_EQ(one.columns, columns) << std::hex << static_cast<unsigned>(c);
        ASSERT_EQ(four.size, 5 * bytes.size()) << std::hex << static_cast<unsigned>(c);
        ASSERT_EQ(four.columns, 5 * columns) << std::hex << static_cast<unsigned>(c);
        ASSERT_EQ(steps.size, 20 * bytes.size()) << std::hex << static_cast<unsigned>(c);
        ASSERT_EQ(steps.columns, 20 * columns) << std::hex << static_cast<unsigned>(c);
    }
}

// --- Rows of UTF-8 text, each ended by the run ----------------------------------------------

struct rows_case {
    const char* name;
    std::string bytes;
    std::size_t first_columns;
    std::size_t row_columns;
    std::uint32_t most_lines;
    std::size_t room;
    std::string shown; // what is written, a CR LF for each row ended
    std::size_t size;  // bytes taken
    std::uint32_t columns;
    std::uint32_t lines;
    bool full;
    bool room_used;
};

class text_rows_of : public character_widths, public ::testing::WithParamInterface<rows_case> {};

TEST_P(text_rows_of, end_the_rows_that_need_only_counting)
{
    const rows_case& c = GetParam();
    for_each_run_way([&](const char* way) {
        std::string held = c.bytes + std::string(80, 'z');
        std::string to(held.size() * 2 + c.room + 64, '#');
        const text_rows run =
            utf8_text_rows(bytes_of(held), c.bytes.size(), c.first_columns, c.row_columns,
                           c.most_lines, c.room, reinterpret_cast<unsigned char*>(to.data()));
        EXPECT_EQ(to.substr(0, run.written), c.shown) << way;
        EXPECT_EQ(run.size, c.size) << way;
        EXPECT_EQ(run.columns, c.columns) << way;
        EXPECT_EQ(run.lines, c.lines) << way;
        EXPECT_EQ(run.full, c.full) << way;
        EXPECT_EQ(run.room_used, c.room_used) << way;
    });
}

const std::string three_lines = times(nichi, 50) + "\n" + times(nichi, 5) + "\n" + "x";
const std::string crlf = "\r\n";
// Three rows of 9 columns of Korean text with a space after every two
// syllables: a row may begin or end with a space.
const std::string korean_rows = han + han + " " + han + han + crlf + " " + han + han + " " + han +
                                crlf + han + " " + han + han + " ";

// clang-format off
INSTANTIATE_TEST_SUITE_P(utf8, text_rows_of, ::testing::Values(
    rows_case{"folds_and_line_ends", three_lines, 79, 79, 5, 4096,
              times(nichi, 39) + "\r\n" + times(nichi, 11) + "\r\n" + times(nichi, 5) + "\r\n" + "x",
              three_lines.size(), 1, 3, false, false},
    rows_case{"the_last_line_allowed_left_to_the_caller", three_lines, 79, 79, 1, 4096,
              times(nichi, 39) + "\r\n" + times(nichi, 11), 150, 22, 1, false, false},
    rows_case{"no_line_allowed_is_one_run", three_lines, 79, 79, 0, 4096, times(nichi, 39), 117, 78, 0, true, false},
    rows_case{"the_room_used_by_a_row", three_lines, 79, 79, 5, 100, times(nichi, 39) + "\r\n", 117, 0, 1, false, true},
    rows_case{"the_first_row_from_its_column", times(nichi, 20), 9, 79, 5, 4096,
              times(nichi, 4) + "\r\n" + times(nichi, 16), 60, 32, 1, false, false},
    rows_case{"empty_lines", "\n\n" + nichi + "\n", 79, 79, 2, 4096, "\r\n\r\n" + nichi, 5, 2, 2, false, false},
    rows_case{"a_narrow_one_folds_at_an_odd_column", times(nichi, 3) + half_ka + times(nichi, 10), 10, 10, 5, 4096,
              times(nichi, 3) + half_ka + nichi + "\r\n" + times(nichi, 5) + "\r\n" + times(nichi, 4), 42, 8, 2, false, false},
    // East Asian rows by steps of five: where a step ends a row, and what
    // it leaves to the run (the first row of each case asks for the widths
    // and is the run's).
    rows_case{"a_narrow_one_at_each_fold_in_a_step", times(nichi, 2) + half_ka + times(nichi, 12), 4, 4, 10, 4096,
              times(nichi, 2) + crlf + half_ka + nichi + crlf + times(times(nichi, 2) + crlf, 5) + nichi, 45, 2, 7, false, false},
    rows_case{"rows_of_an_odd_width_fold_in_steps", times(nichi, 60), 10, 9, 20, 4096,
              times(nichi, 5) + crlf + times(times(nichi, 4) + crlf, 13) + times(nichi, 3), 180, 6, 14, false, false},
    rows_case{"the_last_line_allowed_ends_at_a_line_end_after_a_step",
              times(nichi, 12) + "\n" + times(nichi, 12) + "\n" + "x", 79, 79, 1, 4096,
              times(nichi, 12) + crlf + times(nichi, 12), 73, 24, 1, false, false},
    rows_case{"the_room_used_at_a_line_end_after_a_step",
              times(nichi, 3) + "\n" + times(nichi, 12) + "\n" + times(nichi, 12) + "\n", 79, 79, 5, 40,
              times(nichi, 3) + crlf + times(nichi, 12) + crlf, 47, 0, 2, false, true},
    rows_case{"the_room_used_at_a_fold_in_a_step", times(nichi, 60), 20, 20, 5, 40, times(times(nichi, 10) + crlf, 2),
              60, 0, 2, false, true},
    rows_case{"a_block_not_asked_in_a_step_of_a_row", times(nichi, 14) + ichi + times(nichi, 34), 20, 20, 5, 4096,
              times(nichi, 10) + crlf + times(nichi, 4) + ichi + times(nichi, 5) + crlf + times(times(nichi, 10) + crlf, 2) +
                  times(nichi, 9),
              147, 18, 4, false, false},
    rows_case{"korean_spaces_in_rows", times(han + han + " ", 20), 9, 9, 20, 4096,
              times(korean_rows + crlf, 3) + korean_rows, 140, 8, 11, false, false},
    rows_case{"a_space_before_the_line_end_in_a_step", nichi + "\n" + times(nichi, 6) + " \n" + times(nichi, 20), 79, 79, 5,
              4096, nichi + crlf + times(nichi, 6) + " " + crlf + times(nichi, 20), 84, 40, 2, false, false},
    rows_case{"a_line_end_at_the_end_of_a_step", times(nichi, 10) + "\n" + times(nichi, 10) + "\n" + times(nichi, 7), 79, 79,
              5, 4096, times(nichi, 10) + crlf + times(nichi, 10) + crlf + times(nichi, 7), 83, 14, 2, false, false},
    rows_case{"a_tab_after_a_step", nichi + "\n" + times(nichi, 7) + "\t" + times(nichi, 20), 79, 79, 5, 4096,
              nichi + crlf + times(nichi, 7), 25, 14, 1, false, false},
    rows_case{"rows_to_the_end_of_the_bytes_asked_for", times(nichi, 100), 10, 10, 40, 100, times(times(nichi, 5) + crlf, 6),
              90, 0, 6, false, true},
    rows_case{"the_room_filled_exactly_by_rows", times(nichi, 100), 10, 10, 40, 34, times(times(nichi, 5) + crlf, 3), 45,
              0, 3, false, true},
    rows_case{"steps_to_the_end_of_the_bytes_asked_for", nichi + "\n" + times(nichi, 30), 79, 79, 5, 15,
              nichi + crlf + times(nichi, 24), 76, 48, 1, false, false},
    rows_case{"a_space_taken_in_stride_at_the_end_of_the_bytes_asked_for",
              nichi + "\n" + times(nichi, 19) + " " + times(nichi, 20), 79, 79, 5, 13,
              nichi + crlf + times(nichi, 19) + " " + times(nichi, 4), 74, 47, 1, false, false},
    rows_case{"a_row_ended_by_a_control_byte", times(nichi, 3) + "\t" + nichi, 79, 79, 5, 4096, times(nichi, 3), 9, 6, 0, false, false},
    rows_case{"a_row_ended_by_a_character_the_run_leaves", nichi + "\n" + nichi + "\xF0\x9F\x98\x80", 79, 79, 5, 4096,
              nichi + "\r\n" + nichi, 7, 2, 1, false, false}
), vellix_test::case_name<rows_case>);
// clang-format on

TEST_F(text_runs, widths_forgotten_are_asked_again)
{
    EXPECT_EQ(run_of(nichi, 10).columns, 2u);
    const std::size_t asked = fake::width_requests();
    EXPECT_EQ(run_of(nichi, 10).columns, 2u);
    EXPECT_EQ(fake::width_requests(), asked);
    forget_character_widths();
    EXPECT_EQ(run_of(nichi, 10).columns, 2u);
    EXPECT_GT(fake::width_requests(), asked);
}

// --- Colour sequences ---------------------------------------------------------------------------

struct sgr_case {
    const char* name;
    std::string bytes;
    sgr_kind kind;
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

const std::string longest_sgr = "\x1b[" + std::string(sgr_longest - 3, '1') + "m";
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
