// The prompt on windows narrower than the PC's: a name that fits is shown
// whole, one character more and the prompt shows "..." and the end of it.
// Every prompt below is written out by hand, not made by a formula like the
// program's, so that a cut one character early or late shows.
#include "program_test.h"

#include <string>

#include "../named_case.h"

namespace {

using namespace vellix_test;
using vellix_test::case_name;
using vellix_test::PrintTo;

struct prompt_case {
    const char* name;
    int columns;
    std::string file;  // the name the pager is given
    std::string first; // the prompt after the first screen
    std::string last;  // the prompt at the end mark
};

// A 20-column window leaves 15 columns for the prompt text between its
// dashes (the last column stays empty), a 40-column one 35; the cut shows
// "..." and the last 12 or 32 characters.
const prompt_case cases[] = {
    {"w20_shorter_than_the_room", 20, "abcdefghijklmn", //
     "--abcdefghijklmn--", "--...ijklmn [EOF]--"},
    {"w20_as_long_as_the_room", 20, "abcdefghijklmno", //
     "--abcdefghijklmno--", "--...jklmno [EOF]--"},
    {"w20_one_more_than_the_room", 20, "abcdefghijklmnop", //
     "--...efghijklmnop--", "--...klmnop [EOF]--"},
    {"w20_the_end_mark_just_fits", 20, "notes.txt", //
     "--notes.txt--", "--notes.txt [EOF]--"},
    {"w40_as_long_as_the_room", 40, "reports/2026/the-yearly-summary.txt",
     "--reports/2026/the-yearly-summary.txt--", "--...026/the-yearly-summary.txt [EOF]--"},
    {"w40_one_more_than_the_room", 40, "reports/2026/the-yearly-summary.text",
     "--...rts/2026/the-yearly-summary.text--", "--...26/the-yearly-summary.text [EOF]--"},
    {"w40_the_end_mark_just_fits", 40, "reports/2026/the-summary.text",
     "--reports/2026/the-summary.text--", "--reports/2026/the-summary.text [EOF]--"},
    {"w40_the_end_mark_one_over", 40, "reports/2026/the-summary.texts",
     "--reports/2026/the-summary.texts--", "--...rts/2026/the-summary.texts [EOF]--"},
};

class narrow_prompt : public machine_test, public ::testing::WithParamInterface<prompt_case> {};

TEST_P(narrow_prompt, shows_the_name_whole_or_its_end)
{
    const prompt_case& c = GetParam();
    // Four lines a screen: the first screen, then the two left and the end.
    fake::set_window(c.columns, 5);
    fake::add_file(c.file, numbered_lines("L", 1, 6, "\n"));
    fake::type(" ");
    ASSERT_EQ(fake::run({c.file}), -1);

    // Erasing the prompt line on these windows: every column but the last.
    const std::string erase_line =
        "\r" + std::string(static_cast<std::size_t>(c.columns - 1), ' ') + "\r";
    EXPECT_EQ(screen_log(), clear_mark + clear_mark + shown_lines("L", 1, 4) + c.first +
                                erase_line + clear_mark + shown_lines("L", 5, 6) + c.last);
}

INSTANTIATE_TEST_SUITE_P(windows, narrow_prompt, ::testing::ValuesIn(cases),
                         case_name<prompt_case>);

} // namespace
