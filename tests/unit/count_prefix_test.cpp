// The count typed before a display command: which keys build it, what the
// prompt line shows meanwhile, and how many lines the command then asks for.
// The prompt runs inside the display loop, which never returns, so each case
// runs the whole pager on the scripted machine.
#include "../program/program_test.h"

#include <cstdint>
#include <string>

using namespace std::string_literals;

namespace {

using namespace vellix_test;

constexpr int document_lines = 24 + 999 * 24 + 10; // room for the largest count

const std::string& document()
{
    static const std::string text = numbered_lines("L", 1, document_lines, "\n");
    return text;
}

const std::string bell = "\a";
const std::string rub_out = "\b \b";

class count_prefix : public machine_test {};

struct count_case {
    const char* what;
    std::string keys; // typed at the first prompt, the command included
    std::string line; // what the prompt line receives before the command's own erase
    int lines;        // lines the command shows
};

const count_case count_cases[] = {
    {"space alone is one screen", " ", "", 24},
    {"5 then space asks 120 lines", "5 ", erase + "5", 120},
    {"0 then space asks 24", "0 ", erase + "0", 24},
    {"1 and 2 then Enter ask 12 lines", "12\r", erase + "12", 12},
    {"LF takes the count as Enter does", "12\n", erase + "12", 12},
    {"3 then h asks 36", "3h", erase + "3", 36},
    {"3 then H asks 36", "3H", erase + "3", 36},
    {"leading zeros do not matter", "007 ", erase + "007", 168},
    {"00 then Enter is one line", "00\r", erase + "00", 1},
    {"the largest count of screens", "999 ", erase + "999", 999 * 24},
    {"the largest count of half screens", "999h", erase + "999", 999 * 12},

    {"a fourth digit empties the count", "1234 ", erase + "1234" + erase + "Argument too long.",
     24},
    {"after a fourth digit the next digit starts a new count", "12345 ",
     erase + "1234" + erase + "Argument too long." + erase + "5", 120},
    {"Backspace after a fourth digit rings", "1234\b ",
     erase + "1234" + erase + "Argument too long." + bell, 24},

    {"Backspace after 7 erases it and leaves the line empty", "7\b ", erase + "7" + rub_out, 24},
    {"a digit after Backspace does not erase the line again", "7\b3 ", erase + "7" + rub_out + "3",
     72},
    {"Backspace takes the last digit only", "12\b\r", erase + "12" + rub_out, 1},
    {"Backspace with no digits rings", "\b ", bell, 24},
    {"Backspace once too often rings", "2\b\b ", erase + "2" + rub_out + bell, 24},

    {"Ctrl-G puts the prompt back and drops the count", "5\a ",
     erase + "5" + erase + prompt_for("f"), 24},
    {"a digit after Ctrl-G erases the line again", "5\a2 ",
     erase + "5" + erase + prompt_for("f") + erase + "2", 48},
    {"Ctrl-G with no count", "\a ", erase + prompt_for("f"), 24},

    {"digits then a key without an action: bell, the digits still count", "2x ", erase + "2" + bell,
     48},
    {"a key with no character code rings and keeps the count", "2\0 "s, erase + "2" + bell, 48},
    {"ESC rings and keeps the count", "2\x1b ", erase + "2" + bell, 48},
    {"a byte above 127 rings and keeps the count", "2\xff ", erase + "2" + bell, 48},
    {"bells between digits", "1x2 ", erase + "1" + bell + "2", 288},

    {"v forgets the count", "3v ", erase + "3" + erase + "Vellix v" VELLIX_VERSION, 24},
    {"a refused p forgets the count", "3p ", erase + "3" + erase + "At first file.", 24},
};

TEST_F(count_prefix, asks_for_lines_by_the_typed_count)
{
    for (const count_case& c : count_cases) {
        SCOPED_TRACE(c.what);
        fake::reset();
        fake::add_file("f", document());
        fake::type(c.keys + "q");
        ASSERT_EQ(fake::run({"f"}), 0);
        // One line never clears; everything else clears, 24 lines having been
        // shown.
        std::string cleared = c.lines == 1 ? "" : clear_mark;
        EXPECT_EQ(screen_log(), clear_mark + clear_mark + chunk("f", "L", 1, 24) + c.line + erase +
                                    cleared + chunk("f", "L", 25, 24 + c.lines) + erase);
    }
}

TEST_F(count_prefix, only_the_character_code_of_a_key_counts)
{
    struct coded_case {
        const char* what;
        std::uint16_t code;
        std::string line;
        int lines;
    };
    const coded_case cases[] = {
        {"space with its scan code", 0x3920, erase + "2", 48},
        {"Enter with its scan code", 0x1C0D, erase + "2", 2},
        {"h with its scan code", 0x2368, erase + "2", 24},
    };
    for (const coded_case& c : cases) {
        SCOPED_TRACE(c.what);
        fake::reset();
        fake::add_file("f", document());
        fake::type_key(0x0332); // the digit 2
        fake::type_key(0x4800); // cursor up: no character code
        fake::type_key(c.code);
        fake::type("q");
        ASSERT_EQ(fake::run({"f"}), 0);
        EXPECT_EQ(screen_log(), clear_mark + clear_mark + chunk("f", "L", 1, 24) + c.line + bell +
                                    erase + clear_mark + chunk("f", "L", 25, 24 + c.lines) + erase);
    }
}

TEST_F(count_prefix, other_commands_ignore_the_count)
{
    struct other_case {
        const char* what;
        std::string keys;
        std::string shown; // after the echoed digit
    };
    // A rewind erases the line and then the loop clears, 24 lines having
    // been shown; a new file clears as it opens too, before the line is
    // erased.
    const other_case cases[] = {
        {"rewind", "5r", erase + clear_mark + chunk("f", "L", 1, 24)},
        {"next file", "5n", clear_mark + erase + clear_mark + chunk("g", "G", 1, 24)},
    };
    for (const other_case& c : cases) {
        SCOPED_TRACE(c.what);
        fake::reset();
        fake::add_file("f", document());
        fake::add_file("g", numbered_lines("G", 1, 200, "\n"));
        fake::type(c.keys + "q");
        ASSERT_EQ(fake::run({"f", "g"}), 0);
        EXPECT_EQ(screen_log(),
                  clear_mark + clear_mark + chunk("f", "L", 1, 24) + erase + "5" + c.shown + erase);
    }
}

} // namespace
