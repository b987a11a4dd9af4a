// The keys without a character that the pager looks at beyond the character
// code: Alt with a key (which a terminal sends as ESC and the key) rings and
// types nothing, and the Delete key takes back what Backspace takes back.
// Whole runs on the scripted machine, compared byte for byte.
#include "program_test.h"

#include <cstdint>
#include <string>
#include <vector>

#include "../named_case.h"
#include "machine/pc_keys.h"

using namespace std::string_literals;

namespace {

using namespace vellix_test;
using vellix_test::PrintTo;

const std::string bell = "\a";
const std::string rub_out = "\b \b";

constexpr std::uint16_t alt_q = 0x1000;   // Alt-Q, as the PC gave it
constexpr std::uint16_t del_key = 0x5300; // the Delete key

// A key as the scripted machine takes it: a character, or a whole code.
struct key {
    std::uint16_t code;
    key(char c) : code(static_cast<unsigned char>(c)) {}
    key(std::uint16_t full) : code(full) {}
};

void type(const std::vector<key>& keys)
{
    for (const key& k : keys)
        fake::type_key(k.code);
}

// The first screen of a 100-line file f, with its two clears.
const std::string f_first = clear_mark + clear_mark + chunk("f", "L", 1, 24);

std::string f_lines(int from, int to)
{
    return erase + clear_mark + chunk("f", "L", from, to);
}

struct prompt_case {
    const char* name;
    std::vector<key> keys; // at the first prompt, before a q
    std::string shown;     // after the first screen, before q's erase
};

class at_the_prompt : public machine_test, public ::testing::WithParamInterface<prompt_case> {};

TEST_P(at_the_prompt, shows)
{
    const prompt_case& c = GetParam();
    fake::add_file("f", numbered_lines("L", 1, 100, "\n"));
    type(c.keys);
    fake::type("q");
    ASSERT_EQ(fake::run({"f"}), 0);
    EXPECT_EQ(screen_log(), f_first + c.shown + erase);
    EXPECT_EQ(fake::keys_left(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    keys, at_the_prompt,
    ::testing::Values(
        // Alt-Q is not Q: it rings, and the pager is still there for a space.
        prompt_case{"alt_q_rings_and_does_not_quit", {alt_q, ' '}, bell + f_lines(25, 48)},
        prompt_case{
            "alt_keys_keep_the_count", {'2', alt_q, ' '}, erase + "2" + bell + f_lines(25, 72)},
        prompt_case{"delete_takes_a_digit_back",
                    {'2', '5', del_key, ' '},
                    erase + "25" + rub_out + f_lines(25, 72)},
        prompt_case{"delete_then_another_digit",
                    {'7', del_key, '3', ' '},
                    erase + "7" + rub_out + "3" + f_lines(25, 96)},
        prompt_case{"delete_with_no_digits_rings", {del_key, ' '}, bell + f_lines(25, 48)},
        prompt_case{"delete_once_too_often_rings",
                    {'2', del_key, del_key, ' '},
                    erase + "2" + rub_out + bell + f_lines(25, 48)},
        // Every other key without a character rings as it did.
        prompt_case{"other_keys_without_a_character_ring",
                    {std::uint16_t{0x5200}, std::uint16_t{0x4800}, std::uint16_t{0x3B00},
                     std::uint16_t{0}, '2', std::uint16_t{0x4F00}, ' '},
                    bell + bell + bell + bell + erase + "2" + bell + f_lines(25, 72)}),
    case_name<prompt_case>);

// Alt with every key that types a character the terminal can send after
// ESC: each rings, none is taken for a command (q quits, r rewinds, n and p
// step, f and ! start an entry, v and ? show a text).
class alt_keys : public machine_test {};

TEST_F(alt_keys, alt_with_any_key_rings)
{
    fake::add_file("f", numbered_lines("L", 1, 100, "\n"));
    std::size_t typed = 0;
    for (int c = '!'; c <= '~'; ++c) {
        std::uint16_t code = alt_key_for(static_cast<unsigned char>(c));
        if (code == 0)
            continue;
        ASSERT_EQ(code & 0xFF, 0) << "Alt with " << char(c) << " has a character";
        fake::type_key(code);
        ++typed;
    }
    // Every printable character is on a key of the PC's.
    EXPECT_EQ(typed, std::size_t{'~' - '!' + 1});
    fake::type("q");
    ASSERT_EQ(fake::run({"f"}), 0);
    EXPECT_EQ(screen_log(), f_first + std::string(typed, '\a') + erase);
}

// Entries on the prompt line: the file opened, or the command handed over,
// is the text as Delete and the Alt keys left it.
class in_an_entry : public machine_test {
  protected:
    void SetUp() override
    {
        machine_test::SetUp();
        fake::add_file("a.txt", numbered_lines("a", 1, 60, "\n"));
        fake::add_file("b.txt", "b1\nb2\n");
        fake::set_env("COMSPEC", "/bin/sh");
    }
    const std::string a_first = chunk("a.txt", "a", 1, 24);
    const std::string b_shown = erase + "b1\r\nb2\r\n" + prompt_for("b.txt", true);
};

TEST_F(in_an_entry, delete_takes_back_a_typed_character)
{
    type({'f', 'b', '.', 't', 'x', 't', 'x', del_key, '\r', 'q'});
    ASSERT_EQ(fake::run({"a.txt"}), 0);
    EXPECT_EQ(fake::out(), a_first + erase + "New file:  b.txtx" + rub_out + b_shown + erase);
}

TEST_F(in_an_entry, delete_on_an_empty_entry_abandons_it)
{
    type({'f', del_key, ' ', 'q'});
    ASSERT_EQ(fake::run({"a.txt"}), 0);
    EXPECT_EQ(fake::out(), a_first + erase + "New file:  " + "\rNew file:  Aborted." + erase +
                               chunk("a.txt", "a", 25, 48) + erase);
}

TEST_F(in_an_entry, an_alt_key_rings_and_types_nothing)
{
    type({'f', 'b', '.', alt_q, 't', 'x', 't', '\r', 'q'});
    ASSERT_EQ(fake::run({"a.txt"}), 0);
    EXPECT_EQ(fake::out(), a_first + erase + "New file:  b." + bell + "txt" + b_shown + erase);
}

TEST_F(in_an_entry, a_command_as_delete_and_alt_keys_left_it)
{
    type({'!', 'l', 's', 'x', del_key, alt_q, ' ', '-', 'l', '\r', 'q'});
    ASSERT_EQ(fake::run({"a.txt"}), 0);
    ASSERT_EQ(fake::execs().size(), 1u);
    EXPECT_EQ(fake::execs()[0].tail, "\x08/C ls -l\r"s);
    EXPECT_EQ(fake::out().substr(a_first.size()), erase + "!lsx" + rub_out + bell + " -l" +
                                                      "\r\n\r\nReturning to vellix...\r\n\r\n" +
                                                      prompt_for("a.txt") + erase);
}

TEST_F(in_an_entry, delete_once_too_often_abandons_a_command)
{
    type({'!', 'l', del_key, del_key, 'q'});
    ASSERT_EQ(fake::run({"a.txt"}), 0);
    EXPECT_TRUE(fake::execs().empty());
    EXPECT_EQ(fake::out(), a_first + erase + "!l" + rub_out + "\rPush aborted." + erase);
}

} // namespace
