// The line rules, as every walker takes them: which bytes need a decision in
// each console, and what a character does at a column.
#include "lines/rules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using lines::byte_class;
using lines::char_kind;
using lines::rule_set;

// The bytes a run stops at, by console: the PC's own stops at what the
// reader or the loop decides (NUL, TAB, LF, CR, Ctrl-Z); today's at BEL, BS
// and ESC too; UTF-8 text at every byte from 80h up too. Every other
// control is a glyph of one column, like a letter.
TEST(line_rules, the_bytes_that_need_a_decision_in_each_console)
{
    const std::string pc_stops = std::string("\0\t\n\r\x1a", 5);
    const std::string today_stops = pc_stops + "\a\b\x1b";
    for (int byte = 0; byte < 256; ++byte) {
        const auto b = static_cast<unsigned char>(byte);
        const bool pc_stop = pc_stops.find(static_cast<char>(b)) != std::string::npos;
        const bool today_stop = today_stops.find(static_cast<char>(b)) != std::string::npos;
        EXPECT_EQ(lines::class_of(rule_set::pc, b) != byte_class::plain, pc_stop)
            << "PC, byte " << byte;
        EXPECT_EQ(lines::class_of(rule_set::today_pc, b) != byte_class::plain, today_stop)
            << "code page 437 text, byte " << byte;
        EXPECT_EQ(lines::class_of(rule_set::today_utf8, b) != byte_class::plain,
                  today_stop || byte >= 0x80)
            << "UTF-8 text, byte " << byte;
        if (byte < 0x80 && byte > lines::highest_low_candidate(rule_set::today_utf8)) {
            EXPECT_EQ(lines::class_of(rule_set::today_utf8, b), byte_class::plain) << byte;
        }
    }
}

struct step_case {
    const char* what;
    rule_set set;
    int column;
    char_kind kind;
    int columns;
    bool folds, ends, written;
    int after;
};

// On the PC's screen: the last column 79, a TAB past 73 ends the line.
constexpr lines::line_rules pc_screen{79, 73};

// clang-format off
const step_case step_cases[] = {
    {"a letter at 78 fits",                 rule_set::pc, 78, char_kind::shown, 1, false, false, true, 79},
    {"a letter at 79 begins the next line", rule_set::pc, 79, char_kind::shown, 1, true, false, false, 0},
    {"NUL takes nothing",                   rule_set::pc, 10, char_kind::nul, 0, false, false, false, 10},
    {"NUL at 79 ends the PC's line",        rule_set::pc, 79, char_kind::nul, 0, true, false, false, 0},
    {"NUL at 79 stays in today's",          rule_set::today_utf8, 79, char_kind::nul, 0, false, false, false, 79},
    {"a CR is a glyph on the PC",           rule_set::pc, 5, char_kind::cr, 1, false, false, true, 6},
    {"a CR goes to column 0 today",         rule_set::today_utf8, 5, char_kind::cr, 1, false, false, true, 0},
    {"BS of overstrike goes a column back", rule_set::today_pc, 5, char_kind::backspace, 1, false, false, true, 4},
    {"two BS of a wide one go two back",    rule_set::today_utf8, 5, char_kind::backspace, 2, false, false, true, 3},
    {"BS at 0 stays",                       rule_set::today_utf8, 0, char_kind::backspace, 1, false, false, true, 0},
    {"a glyph in place of a control",       rule_set::today_utf8, 79, char_kind::replaced, 1, true, false, false, 0},
    {"BEL takes nothing today",             rule_set::today_utf8, 79, char_kind::bell, 0, false, false, true, 79},
    {"a colour takes nothing at 79",        rule_set::today_utf8, 79, char_kind::colour, 0, false, false, true, 79},
    {"TAB at 0 goes to 8",                  rule_set::pc, 0, char_kind::tab, 1, false, false, true, 8},
    {"TAB at 8 goes to 16",                 rule_set::pc, 8, char_kind::tab, 1, false, false, true, 16},
    {"TAB at 71 goes to 72",                rule_set::today_utf8, 71, char_kind::tab, 1, false, false, true, 72},
    {"TAB at 72 begins the next line",      rule_set::pc, 72, char_kind::tab, 1, true, false, false, 0},
    {"TAB at 73 begins the next line",      rule_set::today_pc, 73, char_kind::tab, 1, true, false, false, 0},
    {"TAB at 74 ends the line",             rule_set::pc, 74, char_kind::tab, 1, false, true, true, 0},
    {"LF ends the line",                    rule_set::pc, 3, char_kind::newline, 0, false, true, true, 0},
    {"a wide character at 77 fits",         rule_set::today_utf8, 77, char_kind::shown, 2, false, false, true, 79},
    {"a wide character at 78 folds",        rule_set::today_utf8, 78, char_kind::shown, 2, true, false, false, 0},
    {"a mark at 79 stays",                  rule_set::today_utf8, 79, char_kind::shown, 0, false, false, true, 79},
};
// clang-format on

TEST(line_rules, what_a_character_does_at_a_column)
{
    for (const step_case& c : step_cases) {
        const lines::line_step s = lines::step(c.set, pc_screen, c.column, c.kind, c.columns);
        EXPECT_EQ(s.folds, c.folds) << c.what;
        EXPECT_EQ(s.ends, c.ends) << c.what;
        EXPECT_EQ(s.written, c.written) << c.what;
        EXPECT_EQ(s.column, c.after) << c.what;
    }
}

} // namespace
