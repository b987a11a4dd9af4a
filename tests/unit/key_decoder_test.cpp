// What the pager receives for the bytes a terminal sends: one key per typed
// character, one key without a character per cursor or function key, and
// ESC told apart from the start of a sequence by the silence after it.
#include "machine/posix/key_decoder.h"

#include <gtest/gtest.h>

#include "../named_case.h"

#include <ostream>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using vellix_test::PrintTo;

// In a case's input: the terminal sent nothing more within the timeout;
// nothing for as many timeouts as a string or report broken off is given;
// and one timeout less than that.
const std::string quiet = "<nothing within the timeout>";
const std::string long_quiet = "<nothing for the answer's timeouts>";
const std::string almost_long_quiet = "<nothing for one timeout less>";

struct decoder_case {
    const char* name;
    std::vector<std::string> input; // pieces of bytes as they arrive, or quiet
    std::vector<std::uint16_t> keys;
    bool still_in_sequence = false; // the last bytes may still start a sequence
};

// PC keys without a character: the scan code in the high byte.
constexpr std::uint16_t up = 0x4800, down = 0x5000, left = 0x4B00, right = 0x4D00;
constexpr std::uint16_t home = 0x4700, end = 0x4F00, page_up = 0x4900, page_down = 0x5100;
constexpr std::uint16_t insert = 0x5200, del_key = 0x5300, back_tab = 0x0F00;
constexpr std::uint16_t f1 = 0x3B00, f2 = 0x3C00, f3 = 0x3D00, f4 = 0x3E00, f5 = 0x3F00;
constexpr std::uint16_t f6 = 0x4000;
constexpr std::uint16_t f10 = 0x4400, f11 = 0x8500, f12 = 0x8600;
constexpr std::uint16_t unknown = 0x0000; // a sequence whose key the PC did not have

std::vector<std::uint16_t> run(key_decoder& decoder, const std::vector<std::string>& input)
{
    std::vector<std::uint16_t> keys;
    for (const std::string& piece : input) {
        int silences = piece == quiet               ? 1
                       : piece == long_quiet        ? answer_silences
                       : piece == almost_long_quiet ? answer_silences - 1
                                                    : 0;
        if (silences > 0) {
            for (int i = 0; i < silences; ++i)
                decoder.silence();
        } else {
            for (char c : piece)
                decoder.byte(static_cast<unsigned char>(c));
        }
        while (decoder.has_key())
            keys.push_back(decoder.take_key());
    }
    return keys;
}

class decoding : public testing::TestWithParam<decoder_case> {};

TEST_P(decoding, gives_the_keys)
{
    const decoder_case& c = GetParam();
    key_decoder decoder;
    EXPECT_EQ(run(decoder, c.input), c.keys);
    EXPECT_EQ(decoder.in_sequence(), c.still_in_sequence);
}

const decoder_case cases[] = {
    // Typed characters: one key each, the byte as the character code.
    {"letters_and_digits", {"q", "3b"}, {'q', '3', 'b'}},
    {"enter_is_cr_and_ctrl_j_is_lf", {"\r\n"}, {13, 10}},
    {"controls_stay_themselves", {"\x07\x08\x09\x01"}, {7, 8, 9, 1}},
    {"del_is_backspace", {"\x7f"}, {8}},
    {"byte_zero_is_a_key", {std::string(1, '\0')}, {0}},
    {"eight_bit_csi_is_a_plain_byte", {"\x9b", "A"}, {0x9B, 'A'}},
    {"utf8_bytes_are_keys_one_by_one", {"\xc3\xa9"}, {0xC3, 0xA9}},

    // Cursor keys, in either cursor key mode, with or without modifiers.
    {"csi_arrows", {"\x1b[A\x1b[B\x1b[C\x1b[D"}, {up, down, right, left}},
    {"ss3_arrows", {"\x1bOA\x1bOB\x1bOC\x1bOD"}, {up, down, right, left}},
    {"home_and_end_by_letter", {"\x1b[H\x1b[F\x1bOH\x1bOF"}, {home, end, home, end}},
    {"modified_arrow_is_the_arrow", {"\x1b[1;5C"}, {right}},
    {"editing_keys_by_number",
     {"\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[5~\x1b[6~"},
     {home, insert, del_key, end, page_up, page_down}},
    {"back_tab", {"\x1b[Z"}, {back_tab}},

    // Function keys in the forms terminals send them.
    {"ss3_f1_to_f4", {"\x1bOP\x1bOQ\x1bOS"}, {f1, f2, f4}},
    {"numbered_f5_f6_f10_f11_f12",
     {"\x1b[15~\x1b[17~\x1b[21~\x1b[23~\x1b[24~"},
     {f5, f6, f10, f11, f12}},
    {"numbered_f1", {"\x1b[11~"}, {f1}},
    {"modified_function_key", {"\x1b[15;2~"}, {f5}},
    {"text_console_f1_and_f5", {"\x1b[[A\x1b[[E"}, {f1, f5}},
    {"unknown_sequences_are_one_key_each",
     {"\x1b[200~\x1b[?1;2c\x1b[>0;95;0c"},
     {unknown, unknown, unknown}},
    {"intermediate_bytes_belong_to_the_sequence", {"\x1b[1 q"}, {unknown}},

    // ESC alone: only the silence after it makes it a key.
    {"lone_esc_waits", {"\x1b"}, {}, true},
    {"lone_esc_then_silence", {"\x1b", quiet}, {27}},
    {"esc_silence_then_a_letter", {"\x1b", quiet, "q"}, {27, 'q'}},
    {"esc_then_a_letter_at_once", {"\x1bq"}, {27, 'q'}},
    {"esc_then_del", {"\x1b\x7f"}, {27, 8}},
    {"esc_then_enter", {"\x1b\r"}, {27, 13}},
    {"esc_before_an_arrow", {"\x1b\x1b[A"}, {27, up}},
    {"two_lone_escs", {"\x1b", quiet, "\x1b", quiet}, {27, 27}},
    {"silence_between_keys_changes_nothing", {"a", quiet, quiet, "b"}, {'a', 'b'}},

    // Sequences that arrive in pieces, or are broken off.
    {"sequence_split_across_reads", {"\x1b", "[", "1", "5~"}, {f5}},
    {"ss3_split_across_reads", {"\x1bO", "P"}, {f1}},
    {"unfinished_sequence_waits", {"\x1b[1"}, {}, true},
    {"sequence_cut_short_by_silence", {"\x1b[1", quiet, "5~"}, {unknown, '5', '~'}},
    {"ss3_cut_short_by_silence", {"\x1bO", quiet, "q"}, {unknown, 'q'}},
    {"control_byte_breaks_a_sequence", {"\x1b[1\r"}, {unknown, 13}},
    {"esc_breaks_a_sequence_and_starts_one", {"\x1b[1\x1b[B"}, {unknown, down}},

    // Answers that stay what they were: one key each, which does nothing.
    {"device_attributes_and_cursor_position_answers", {"\x1b[?62;22c\x1b[12;40R"}, {unknown, f3}},
    {"a_long_csi_is_one_key", {"\x1b[" + std::string(5000, '1') + "~q"}, {unknown, 'q'}},
};

INSTANTIATE_TEST_SUITE_P(key_decoder, decoding, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<decoder_case>& test) {
                             return std::string(test.param.name);
                         });

// What a terminal sends that is not a key: taken whole, no key from it. The q
// after each shows that the keys after it are read as keys again.
const decoder_case answers[] = {
    // Strings, with either terminator: BEL, or ESC \.
    {"osc_colour_answer_bel", {"\x1b]11;rgb:1e1e/1e1e/1e1e\x07q"}, {'q'}},
    {"osc_colour_answer_st", {"\x1b]11;rgb:ffff/ffff/ffff\x1b\\q"}, {'q'}},
    {"dcs_answer", {"\x1bP1$r0;1m\x1b\\q"}, {'q'}},
    {"dcs_capability_answer", {"\x1bP1+r544e=787465726d\x1b\\q"}, {'q'}},
    {"apc_answer", {"\x1b_Gi=31;OK\x1b\\q"}, {'q'}},
    {"pm_string", {"\x1b^private message\x1b\\q"}, {'q'}},
    {"sos_string", {"\x1bXstart of string\x07q"}, {'q'}},
    {"controls_and_utf8_inside", {"\x1b]2;a\rb\tc\x08 \xc3\xa9\x07q"}, {'q'}},
    {"two_answers_in_a_row", {"\x1b]10;rgb:0/0/0\x07\x1b]11;rgb:f/f/f\x07q"}, {'q'}},
    {"string_split_across_reads", {"\x1b]11;rgb:", "ffff/ff", "ff/ffff\x1b", "\\", "q"}, {'q'}},
    {"unterminated_string_waits", {"\x1b]11;rgb:ff"}, {}, true},
    {"empty_string", {"\x1b]\x07q"}, {'q'}},
    // The 8-bit terminator ends a string between characters, not inside one
    // (0x9C is the last byte of U+015C).
    {"eight_bit_terminator", {"\x1b]0;title\x9cq"}, {'q'}},
    {"eight_bit_terminator_inside_a_character_is_text", {"\x1b]0;\xc5\x9cq\x07r"}, {'r'}},
    {"eight_bit_introducer_is_a_plain_byte", {"\x9d"}, {0x9D}},
    // Another sequence inside a string ends the string and counts itself.
    {"arrow_inside_a_string_ends_it", {"\x1b]0;abc\x1b[Aq"}, {up, 'q'}},
    {"esc_and_a_letter_inside_a_string", {"\x1bPabc\x1bq"}, {27, 'q'}},
    // A string broken off is given up after the longer wait, with no key.
    {"broken_off_string_is_waited_for", {"\x1b]11;rgb", almost_long_quiet}, {}, true},
    {"broken_off_string_is_given_up", {"\x1b]11;rgb", long_quiet, "q"}, {'q'}},
    {"its_rest_after_a_pause_is_still_the_string",
     {"\x1b]11;rgb:", almost_long_quiet, "ffff/ffff/ffff\x07q"},
     {'q'}},
    {"esc_inside_a_string_then_silence", {"\x1b]11;x\x1b", long_quiet, "q"}, {'q'}},
    // At most answer_string_max bytes: the next byte is a key again.
    {"longest_string", {"\x1b]" + std::string(answer_string_max, 'a') + "\x07q"}, {'q'}},
    {"string_past_its_bound", {"\x1b]" + std::string(answer_string_max, 'a') + "qr"}, {'q', 'r'}},
    {"string_at_its_bound_waits", {"\x1b]" + std::string(answer_string_max, 'a')}, {}, true},

    // Mouse reports: X10 is ESC [ M and three bytes of any value.
    {"x10_press", {"\x1b[M !!q"}, {'q'}},
    {"x10_any_bytes", {"\x1b[M\x23\xff\x1bq"}, {'q'}},
    {"x10_split_across_reads", {"\x1b[M", " ", "!", "!q"}, {'q'}},
    {"x10_broken_off", {"\x1b[M ", long_quiet, "q"}, {'q'}},
    {"sgr_press_and_release", {"\x1b[<0;10;5M\x1b[<0;10;5mq"}, {'q'}},
    {"sgr_wheel_far_out", {"\x1b[<65;65535;65535Mq"}, {'q'}},
    {"sgr_broken_off", {"\x1b[<0;10", almost_long_quiet, ";5Mq"}, {'q'}},
    {"sgr_past_its_bound_is_a_sequence", {"\x1b[<" + std::string(40, '1') + "Mq"}, {unknown, 'q'}},
    {"parameters_then_m_is_a_sequence", {"\x1b[2Mq"}, {unknown, 'q'}},

    // Focus in and out.
    {"focus_in_and_out", {"\x1b[I\x1b[Oq"}, {'q'}},
    {"focus_letters_with_parameters_are_sequences", {"\x1b[1Iq"}, {unknown, 'q'}},
};

INSTANTIATE_TEST_SUITE_P(terminal_answers, decoding, testing::ValuesIn(answers),
                         [](const testing::TestParamInfo<decoder_case>& test) {
                             return std::string(test.param.name);
                         });

// The layer reads one byte at a time and returns a key as soon as there is
// one: nothing may come out of a sequence before its last byte, and the key
// must come out with that byte, not with the next wait.
TEST(key_decoder, gives_a_sequence_with_its_last_byte)
{
    key_decoder decoder;
    for (char c : std::string("\x1b[24")) {
        decoder.byte(static_cast<unsigned char>(c));
        EXPECT_FALSE(decoder.has_key()) << "after byte " << int(c);
        EXPECT_TRUE(decoder.in_sequence());
    }
    decoder.byte('~');
    ASSERT_TRUE(decoder.has_key());
    EXPECT_EQ(decoder.take_key(), f12);
    EXPECT_FALSE(decoder.has_key());
    EXPECT_FALSE(decoder.in_sequence());
}

// Keys decoded before the caller takes them come out in the order typed.
TEST(key_decoder, keeps_untaken_keys_in_order)
{
    key_decoder decoder;
    for (char c : std::string("ab\x1b[Ac\x1bx"))
        decoder.byte(static_cast<unsigned char>(c));
    std::vector<std::uint16_t> keys;
    while (decoder.has_key())
        keys.push_back(decoder.take_key());
    EXPECT_EQ(keys, (std::vector<std::uint16_t>{'a', 'b', up, 'c', 27, 'x'}));
}

} // namespace
