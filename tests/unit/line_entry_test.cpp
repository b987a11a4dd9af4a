// Typed text and the yes/no question on the prompt line, key by key, with
// the bytes they echo.
#include <gtest/gtest.h>

#include "../named_case.h"

#include <ostream>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

#include "console/screen.h"
#include "escapes/escapes.h"
#include "machine/fake/fake.h"
#include "pager/pager.h"

namespace {

using vellix_test::PrintTo;

const std::string erase = "\r" + std::string(53, ' ') + "\r";

// Names each case of a table after its name field.
using vellix_test::case_name;

// Each element is one key with its full BIOS code: a plain character has
// scan code 0 here; u"\x4B00" is the left-arrow key, which has no character.
void type_keys(const std::u16string& keys)
{
    for (char16_t key : keys)
        fake::type_key(static_cast<std::uint16_t>(key));
}

class line_entry_fixture : public ::testing::Test {
  protected:
    void SetUp() override
    {
        fake::reset();
        screen_start();
    }

    // Everything written so far, as the machine saw it.
    static std::string echoed()
    {
        screen_flush();
        return fake::out();
    }
};

struct read_line_case {
    const char* name;
    std::u16string keys;
    int max;
    const char* abort_text;
    int result;
    std::string stored; // buffer[0..result), only when the entry was not abandoned
    std::string echo;
    std::size_t keys_left;
};

class read_line_table : public line_entry_fixture,
                        public ::testing::WithParamInterface<read_line_case> {};

TEST_P(read_line_table, result_buffer_echo_and_keys_taken)
{
    const read_line_case& c = GetParam();
    type_keys(c.keys);
    char buffer[line_buffer_max + 1];
    std::fill(std::begin(buffer), std::end(buffer), '#');

    int result = read_line(buffer, c.max, c.abort_text);

    EXPECT_EQ(result, c.result);
    if (c.result >= 0) {
        EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(result)), c.stored);
        EXPECT_EQ(buffer[result], '\0') << "the text is terminated where the entry stopped";
    }
    EXPECT_EQ(echoed(), c.echo);
    EXPECT_EQ(fake::keys_left(), c.keys_left);
}

const char* const new_file_abort = "New file:  Aborted.";

// Erases the whole of an 80-column line.
const std::string wide_erase = "\r" + std::string(79, ' ') + "\r";

// The echo of n characters x typed from column 0 of an 80-column line: each
// one past the 79th draws the line again with the last 79.
std::string scrolled(int n)
{
    std::string echo(static_cast<std::size_t>(std::min(n, 79)), 'x');
    for (int i = 80; i <= n; ++i)
        echo += wide_erase + std::string(79, 'x');
    return echo;
}
const char* const push_abort = "Push aborted.";

INSTANTIATE_TEST_SUITE_P(
    keys, read_line_table,
    ::testing::Values(
        read_line_case{"enter_ends", u"abc\rX", 13, new_file_abort, 3, "abc", "abc", 1},
        read_line_case{"line_feed_ends", u"abc\nX", 13, new_file_abort, 3, "abc", "abc", 1},
        read_line_case{"enter_at_once_is_empty", u"\r", 13, new_file_abort, 0, "", "", 0},
        read_line_case{"twelfth_of_thirteen_then_enter", u"abcdefghijkl\r", 13, new_file_abort, 12,
                       "abcdefghijkl", "abcdefghijkl", 0},
        // A full entry rings for every further character and still waits
        // for Enter: nothing typed into it is left for the prompt.
        read_line_case{"a_full_entry_rings_for_more", u"abcdefghijklmXY\rZ", 13, new_file_abort, 13,
                       "abcdefghijklm", "abcdefghijklm\a\a", 1},
        read_line_case{"a_full_entry_can_be_taken_back", u"abcX\bd\r", 3, new_file_abort, 3, "abd",
                       "abc\a\b \bd", 0},
        read_line_case{"a_full_entry_can_be_abandoned", u"abcX\a", 3, new_file_abort, -1, "",
                       "abc\a" + erase + "New file:  Aborted.", 0},
        read_line_case{"longest_command_line", std::u16string(115, u'x') + u"Z\r", 115, push_abort,
                       115, std::string(115, 'x'), scrolled(115) + "\a", 0},
        read_line_case{"backspace_in_the_middle", u"ab\bc\r", 13, new_file_abort, 2, "ac",
                       "ab\b \bc", 0},
        read_line_case{"backspace_to_empty_then_new_text", u"ab\b\bxy\r", 13, new_file_abort, 2,
                       "xy", "ab\b \b\b \bxy", 0},
        // Taken-back characters do not count towards the maximum.
        read_line_case{"backspace_frees_room", u"a\bbcX\r", 2, new_file_abort, 2, "bc",
                       "a\b \bbc\a", 0},
        // At the start, Backspace abandons: back to column 0 and the abort
        // text over what was there, without erasing the rest of the line.
        read_line_case{"backspace_at_the_start", u"\bX", 13, new_file_abort, -1, "",
                       "\rNew file:  Aborted.", 1},
        read_line_case{"backspace_once_too_often", u"a\b\bX", 115, push_abort, -1, "",
                       "a\b \b\rPush aborted.", 1},
        read_line_case{"ctrl_g_at_the_start", u"\aX", 13, new_file_abort, -1, "",
                       erase + "New file:  Aborted.", 1},
        read_line_case{"ctrl_g_after_two_letters", u"ab\aX", 115, push_abort, -1, "",
                       "ab" + erase + "Push aborted.", 1},
        // A key without a character code stores 0: the text ends there, the
        // counting goes on.
        read_line_case{"key_with_code_0_ends_the_text",
                       u"a"
                       u"\x4B00"
                       u"b\r",
                       13, new_file_abort, 3, std::string("a\0b", 3), std::string("a\0b", 3), 0},
        read_line_case{"key_with_code_0_counts_towards_max",
                       u"\x4B00"
                       u"bX\r",
                       2, new_file_abort, 2, std::string("\0b", 2), std::string("\0b\a", 3), 0},
        // Only the character code counts; the scan code in the high byte
        // is dropped.
        read_line_case{"scan_code_ignored",
                       u"\x1E61"
                       u"\x3062"
                       u"\x1C0D",
                       13, new_file_abort, 2, "ab", "ab", 0},
        read_line_case{"control_bytes_stored_as_they_are", u"\x1B\x01\x7F\r", 13, new_file_abort, 3,
                       "\x1B\x01\x7F", "\x1B\x01\x7F", 0},
        read_line_case{"max_0_takes_nothing", u"x\r", 0, new_file_abort, 0, "", "\a", 0},
        // Past the last column the line shows the end of the text: the
        // line is erased and drawn again, the first characters out of sight.
        read_line_case{"the_80th_character_scrolls_the_line", std::u16string(80, u'y') + u"\r", 115,
                       push_abort, 80, std::string(80, 'y'),
                       std::string(79, 'y') + wide_erase + std::string(79, 'y'), 0},
        read_line_case{"backspace_brings_the_start_back", std::u16string(80, u'y') + u"\b\b\r", 115,
                       push_abort, 78, std::string(78, 'y'),
                       std::string(79, 'y') + wide_erase + std::string(79, 'y') + wide_erase +
                           std::string(79, 'y') + "\b \b",
                       0}),
    case_name<read_line_case>);

// The Delete key takes back as Backspace does; Alt with a key types nothing
// and rings, where a key without a character would end the text.
INSTANTIATE_TEST_SUITE_P(
    pc_keys, read_line_table,
    ::testing::Values(
        read_line_case{"delete_takes_one_back",
                       u"ab"
                       u"\x5300"
                       u"c\r",
                       13, new_file_abort, 2, "ac", "ab\b \bc", 0},
        read_line_case{"delete_at_the_start_abandons",
                       u"\x5300"
                       u"X",
                       13, new_file_abort, -1, "", "\rNew file:  Aborted.", 1},
        read_line_case{"delete_once_too_often",
                       u"a"
                       u"\x5300\x5300"
                       u"X",
                       115, push_abort, -1, "", "a\b \b\rPush aborted.", 1},
        read_line_case{"delete_brings_the_start_back", std::u16string(80, u'y') + u"\x5300\r", 115,
                       push_abort, 79, std::string(79, 'y'),
                       std::string(79, 'y') + wide_erase + std::string(79, 'y') + wide_erase +
                           std::string(79, 'y'),
                       0},
        read_line_case{"alt_keys_type_nothing",
                       u"a"
                       u"\x1000\x2C00\x7800\x3500"
                       u"b\r",
                       13, new_file_abort, 2, "ab", "a\a\a\a\ab", 0},
        read_line_case{"alt_key_at_the_start", u"\x1000\r", 13, new_file_abort, 0, "", "\a", 0},
        read_line_case{"alt_key_in_a_full_entry",
                       u"ab"
                       u"\x1000"
                       u"\r",
                       2, new_file_abort, 2, "ab", "ab\a", 0},
        // Keys without a character that are not Alt with a key still end
        // the text there.
        read_line_case{"other_keys_without_a_character_are_stored",
                       u"a"
                       u"\x5200\x3B00"
                       u"\r",
                       13, new_file_abort, 3, std::string("a\0\0", 3), std::string("a\0\0", 3), 0}),
    case_name<read_line_case>);

struct confirm_case {
    const char* name;
    std::uint16_t key;
    bool yes;
    std::string echo; // the key as it overwrites the N
};

class confirm_table : public line_entry_fixture,
                      public ::testing::WithParamInterface<confirm_case> {};

TEST_P(confirm_table, answer_and_echo)
{
    const confirm_case& c = GetParam();
    fake::type_key(c.key);
    fake::type("y"); // a second key that must be left alone

    EXPECT_EQ(confirm(), c.yes);
    EXPECT_EQ(echoed(), "Confirm [N]\b\b" + c.echo);
    EXPECT_EQ(fake::keys_left(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    answers, confirm_table,
    ::testing::Values(confirm_case{"y", 'y', true, "y"}, confirm_case{"Y", 'Y', true, "Y"},
                      confirm_case{"y_with_scan_code", 0x1579, true, "y"},
                      confirm_case{"n", 'n', false, "n"}, confirm_case{"N", 'N', false, "N"},
                      confirm_case{"enter", '\r', false, "\r"},
                      confirm_case{"line_feed", '\n', false, "\r\n"},
                      confirm_case{"other_letter", 'x', false, "x"},
                      confirm_case{"key_with_code_0", 0x1500, false, std::string(1, '\0')}),
    case_name<confirm_case>);

} // namespace
