// The display loop's own accounting: which column it believes the cursor is
// in, when a screen line is full, and when a chunk clears the screen. The
// loop never returns, so each case runs the whole pager on the scripted
// machine and reads what it showed.
#include "../program/program_test.h"

#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

using namespace vellix_test;

std::string xs(int n)
{
    return std::string(static_cast<std::size_t>(n), 'x');
}

class display_accounting : public machine_test {};

struct line_case {
    const char* what;
    std::string text;  // the start of the document
    std::string shown; // what the screen receives for it
    int screen_lines;  // how many of the 24 lines of the first screen it takes
};

// The first screen shows the text, then numbered lines up to 24 screen lines
// in all: a line too many or too few moves the prompt.
const line_case line_cases[] = {
    {"79 characters take one line", xs(79) + "\n", xs(79) + "\r\n", 1},
    {"the 80th character starts the next line", xs(80) + "\n", xs(79) + "\r\nx\r\n", 2},
    {"158 characters take two lines", xs(158) + "\n", xs(79) + "\r\n" + xs(79) + "\r\n", 2},
    {"159 characters take three lines", xs(159) + "\n", xs(79) + "\r\n" + xs(79) + "\r\nx\r\n", 3},
    {"a CR LF line of 79 characters takes one line", xs(79) + "\r\n", xs(79) + "\r\n", 1},

    // A TAB at a multiple of 8 moves the cursor 8 columns, and the count
    // with it.
    {"a TAB at column 0 moves to column 8", "\t" + xs(71) + "\n", "\t" + xs(71) + "\r\n", 1},
    {"a TAB at column 0 then 72 characters", "\t" + xs(72) + "\n", "\t" + xs(71) + "\r\nx\r\n", 2},
    {"a TAB at column 5 moves to column 8", "abcde\t" + xs(71) + "\n", "abcde\t" + xs(71) + "\r\n",
     1},
    {"a TAB at column 5 then 72 characters", "abcde\t" + xs(72) + "\n",
     "abcde\t" + xs(71) + "\r\nx\r\n", 2},
    {"a TAB at column 7 moves to column 8", xs(7) + "\t" + xs(71) + "\n",
     xs(7) + "\t" + xs(71) + "\r\n", 1},
    {"a TAB at column 8 moves to column 16", xs(8) + "\t" + xs(63) + "\n",
     xs(8) + "\t" + xs(63) + "\r\n", 1},
    {"a TAB at column 8 then 64 characters", xs(8) + "\t" + xs(64) + "\n",
     xs(8) + "\t" + xs(63) + "\r\nx\r\n", 2},
    {"TABs at columns 0 to 64 take 72 columns", std::string(9, '\t') + xs(7) + "\n",
     std::string(9, '\t') + xs(7) + "\r\n", 1},
    {"TABs at columns 0 to 64 then 8 characters", std::string(9, '\t') + xs(8) + "\n",
     std::string(9, '\t') + xs(7) + "\r\nx\r\n", 2},
    // From column 72 a TAB would reach column 79: it goes to the next line,
    // where it counts from column 0 again.
    {"a TAB at column 72 starts the next line", xs(72) + "\t" + xs(6) + "\n",
     xs(72) + "\r\n\t" + xs(6) + "\r\n", 2},
    {"a TAB at column 73 starts the next line", xs(73) + "\t" + xs(71) + "\n",
     xs(73) + "\r\n\t" + xs(71) + "\r\n", 2},
    {"ten TABs: the tenth starts the next line", std::string(10, '\t') + "y\n",
     std::string(9, '\t') + "\r\n\ty\r\n", 2},
    {"a TAB at column 74 ends the line", xs(74) + "\ty\n", xs(74) + "\r\ny\r\n", 2},
    {"a TAB at column 78 ends the line", xs(78) + "\ty\n", xs(78) + "\r\ny\r\n", 2},
    {"a TAB after 79 characters ends the line once", xs(79) + "\ty\n", xs(79) + "\r\ny\r\n", 2},

    {"byte 0 is not written and takes no column", xs(78) + "\0y\n"s, xs(78) + "y\r\n", 1},
    {"bytes 0 at the start take no column", "\0\0\0"s + xs(79) + "\n", xs(79) + "\r\n", 1},
    {"byte 0 where the 80th character would go still ends the line", xs(79) + "\0\n"s,
     xs(79) + "\r\n\r\n", 2},
    // A sparse file's hole: longer than a read, so it is crossed in pieces.
    {"a run of byte 0 longer than a read takes no column",
     "ab" + std::string(150000, '\0') + xs(77) + "\n", "ab" + xs(77) + "\r\n", 1},
    {"a run of byte 0 at the last column ends the line once",
     xs(79) + std::string(100, '\0') + "y\n", xs(79) + "\r\ny\r\n", 2},
    {"TABs between runs of byte 0", "\0\0\tab"s + std::string(40, '\0') + "\tc\n", "\tab\tc\r\n",
     1},

    {"a lone CR counts one column", "\r" + xs(78) + "\n", "\r" + xs(78) + "\r\n", 1},
    {"CR LF pairs in a row are one line each", "a\r\n\r\nb\r\n", "a\r\n\r\nb\r\n", 3},
    {"a lone CR at the last column begins the next line", xs(79) + "\ry\n", xs(79) + "\r\n\ry\r\n",
     2},
    {"CR CR LF: a lone CR, then a newline", "a\r\r\n", "a\r\r\n", 1},
    {"a lone CR then 79 characters", "\r" + xs(79) + "\n", "\r" + xs(78) + "\r\nx\r\n", 2},
    {"BS counts one column", "\b" + xs(78) + "\n", "\b" + xs(78) + "\r\n", 1},
    {"control and high bytes count one column each", "\x1b\x01\x7f\xff" + xs(75) + "\n",
     "\x1b\x01\x7f\xff" + xs(75) + "\r\n", 1},
    {"control and high bytes then one more", "\x1b\x01\x7f\xff" + xs(76) + "\n",
     "\x1b\x01\x7f\xff" + xs(75) + "\r\nx\r\n", 2},
    {"BEL counts one column", "\a" + xs(79) + "\n", "\a" + xs(78) + "\r\nx\r\n", 2},
};

TEST_F(display_accounting, columns_and_lines_of_the_first_screen)
{
    for (const line_case& c : line_cases) {
        SCOPED_TRACE(c.what);
        fake::reset();
        fake::add_file("f", c.text + numbered_lines("n", 1, 30, "\n"));
        fake::type("q");
        ASSERT_EQ(fake::run({"f"}), 0);
        EXPECT_EQ(fake::out(),
                  c.shown + shown_lines("n", 1, 24 - c.screen_lines) + prompt_for("f") + erase);
    }
}

TEST_F(display_accounting, a_sparse_files_hole_is_passed_over_unread)
{
    // Ten MiB of NUL bytes in whole blocks of the file system: a hole, which
    // shows nothing, wherever the column stands, and is not read.
    const std::string hole(10 * 1024 * 1024, '\0');
    fake::add_file("f", "a\n" + xs(70) + std::string(5000, '\0') + hole + "b\n" +
                            numbered_lines("n", 1, 30, "\n"));
    fake::type("q");
    ASSERT_EQ(fake::run({"f"}), 0);
    EXPECT_EQ(fake::out(),
              "a\r\n" + xs(70) + "b\r\n" + shown_lines("n", 1, 22) + prompt_for("f") + erase);
    EXPECT_LE(fake::reads(), 8u);
}

TEST_F(display_accounting, a_sparse_files_hole_is_passed_over_unread_in_a_terminal_of_today)
{
    // The same hole met where the loop counts by the cursor: the NUL that
    // begins a fresh block is taken alone, and the rest must still be seen
    // as the hole it is.
    const std::string hole(10 * 1024 * 1024, '\0');
    fake::set_utf8_console(true);
    fake::add_file("f", "a\n" + xs(70) + std::string(5000, '\0') + hole + "b\n" +
                            numbered_lines("n", 1, 30, "\n"));
    fake::type("q");
    ASSERT_EQ(fake::run({"f"}), 0);
    EXPECT_NE(fake::out().find("a\r\n" + xs(70) + "b\r\n" + shown_lines("n", 1, 22)),
              std::string::npos);
    EXPECT_LE(fake::reads(), 8u);
}

TEST_F(display_accounting, a_wrapped_character_begins_the_next_chunk)
{
    // The 24th screen line is full after 79 characters of the long line: the
    // chunk ends there and the 80th character opens the next one.
    fake::add_file("f", numbered_lines("n", 1, 23, "\n") + xs(79) + "y\n" +
                            numbered_lines("m", 1, 30, "\n"));
    fake::type(" q");
    ASSERT_EQ(fake::run({"f"}), 0);
    EXPECT_EQ(screen_log(), clear_mark + clear_mark + shown_lines("n", 1, 23) + xs(79) + "\r\n" +
                                prompt_for("f") + erase + clear_mark + "y\r\n" +
                                shown_lines("m", 1, 23) + prompt_for("f") + erase);
}

TEST_F(display_accounting, the_column_count_carries_over_the_end_of_data)
{
    // a ends at column 79 without a newline; the loop still believes the
    // cursor is there when b begins, so b opens with a line break.
    fake::add_file("a", xs(79));
    fake::add_file("b", numbered_lines("b", 1, 30, "\n"));
    fake::type(" q");
    ASSERT_EQ(fake::run({"a", "b"}), 0);
    EXPECT_EQ(screen_log(), clear_mark + clear_mark + xs(79) + prompt_for("a", true) + clear_mark +
                                erase + "\r\n" + shown_lines("b", 1, 23) + prompt_for("b") + erase);
}

TEST_F(display_accounting, the_column_count_carries_over_into_the_next_file)
{
    // Three columns of a are still counted: 76 characters of b fit beside
    // them, 77 do not.
    for (int width : {76, 77}) {
        SCOPED_TRACE(width);
        fake::reset();
        fake::add_file("a", "abc");
        fake::add_file("b", xs(width) + "\n" + numbered_lines("b", 1, 30, "\n"));
        fake::type(" q");
        ASSERT_EQ(fake::run({"a", "b"}), 0);
        std::string b_start = width == 76 ? xs(76) + "\r\n" + shown_lines("b", 1, 23)
                                          : xs(76) + "\r\nx\r\n" + shown_lines("b", 1, 22);
        EXPECT_EQ(fake::out(),
                  "abc" + prompt_for("a", true) + erase + b_start + prompt_for("b") + erase);
    }
}

class clear_rule : public machine_test {};

struct clear_case {
    const char* what;
    int f_lines;      // lines of f; g, the next name, has 200
    std::string keys; // after the first screen; q is added
    std::string log;  // the screen log after the first prompt, q's erase excluded
};

std::string f_chunk(int from, int to, bool at_eof = false)
{
    return chunk("f", "L", from, to, at_eof);
}

std::string g_chunk(int from, int to)
{
    return chunk("g", "G", from, to);
}

const std::string clear = clear_mark;

const clear_case clear_cases[] = {
    {"Enter on a full screen shows one line without a clear", 100, "\r", erase + f_chunk(25, 25)},
    {"LF is Enter", 100, "\n", erase + f_chunk(25, 25)},
    {"Enter three times never clears", 100, "\r\r\r",
     erase + f_chunk(25, 25) + erase + f_chunk(26, 26) + erase + f_chunk(27, 27)},
    {"a count of 1 is one line: no clear", 100, "1\r", erase + "1" + erase + f_chunk(25, 25)},
    {"a count of 0 is one line: no clear", 100, "0\r", erase + "0" + erase + f_chunk(25, 25)},
    {"2 then Enter on a full screen clears first", 100, "2\r",
     erase + "2" + erase + clear + f_chunk(25, 26)},
    {"space on a full screen clears first", 100, " ", erase + clear + f_chunk(25, 48)},
    {"space after single lines clears first", 100, "\r\r ",
     erase + f_chunk(25, 25) + erase + f_chunk(26, 26) + erase + clear + f_chunk(27, 50)},
    {"a half screen clears; the next one does not, 24 are not yet shown", 100, "hhh",
     erase + clear + f_chunk(25, 36) + erase + f_chunk(37, 48) + erase + clear + f_chunk(49, 60)},
    {"after a half screen a space shows 24 lines without a clear", 100, "h  ",
     erase + clear + f_chunk(25, 36) + erase + f_chunk(37, 60) + erase + clear + f_chunk(61, 84)},
    {"the end of data comes in the middle of a chunk", 30, " ",
     erase + clear + f_chunk(25, 30, true)},
    {"a file of exactly 24 lines: the end mark comes on a cleared screen", 24, " ",
     erase + clear + prompt_for("f", true)},
    {"after the end of data a rewind shows 24 lines without a clear", 30, " r",
     erase + clear + f_chunk(25, 30, true) + erase + f_chunk(1, 24)},
    {"after the end of data the next chunk counts from 0: a space then clears", 30, " r ",
     erase + clear + f_chunk(25, 30, true) + erase + f_chunk(1, 24) + erase + clear +
         f_chunk(25, 30, true)},
    // 20 lines before the end, 12 after it: 32 since the clear, but the end of
    // the data started the count again.
    {"a half screen into the next file: only its opening clears", 44, " h  ",
     erase + clear + f_chunk(25, 44, true) + clear + erase + g_chunk(1, 12) + erase +
         g_chunk(13, 36) + erase + clear + g_chunk(37, 60)},
    {"one line into the next file", 30, " \r\r",
     erase + clear + f_chunk(25, 30, true) + clear + erase + g_chunk(1, 1) + erase + g_chunk(2, 2)},
};

TEST_F(clear_rule, one_line_never_clears_anything_else_after_24_lines_shown)
{
    for (const clear_case& c : clear_cases) {
        SCOPED_TRACE(c.what);
        fake::reset();
        fake::add_file("f", numbered_lines("L", 1, c.f_lines, "\n"));
        fake::add_file("g", numbered_lines("G", 1, 200, "\n"));
        fake::type(c.keys + "q");
        ASSERT_EQ(fake::run({"f", "g"}), 0);
        EXPECT_EQ(screen_log(), clear + clear + f_chunk(1, 24) + c.log + erase);
    }
}

TEST_F(clear_rule, lines_shown_does_not_wrap_after_many_single_lines)
{
    // More single-line steps than a 16-bit count of lines shown can hold: the
    // next screen must still clear first.
    const int steps = 32800;
    fake::add_file("f", numbered_lines("L", 1, 24 + steps + 30, "\n"));
    fake::type(std::string(steps, '\r') + " q");
    ASSERT_EQ(fake::run({"f"}), 0);
    std::vector<std::size_t> at = clears();
    ASSERT_EQ(at.size(), 3u);
    std::string last_chunk = erase + f_chunk(25 + steps, 48 + steps) + erase;
    ASSERT_GT(fake::out().size(), last_chunk.size());
    EXPECT_EQ(fake::out().substr(fake::out().size() - last_chunk.size()), last_chunk);
    EXPECT_EQ(at[2], fake::out().size() - last_chunk.size() + erase.size());
}

} // namespace
