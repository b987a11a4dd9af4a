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
// Alt with a key: the PC's code for it, no character.
constexpr std::uint16_t alt_q = 0x1000, alt_w = 0x1100, alt_a = 0x1E00, alt_z = 0x2C00;
constexpr std::uint16_t alt_x = 0x2D00, alt_1 = 0x7800, alt_equals = 0x8300, alt_slash = 0x3500;
constexpr std::uint16_t alt_backquote = 0x2900, alt_backslash = 0x2B00;
constexpr std::uint16_t space_bar = 0x3920; // the space bar, with Alt or without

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
    {"esc_and_a_letter_inside_a_string", {"\x1bPabc\x1bq"}, {alt_q}},
    // A string broken off is given up after the longer wait, with no key.
    {"broken_off_string_is_waited_for", {"\x1b]11;rgb", almost_long_quiet}, {}, true},
    {"broken_off_string_is_given_up", {"\x1b]11;rgb", long_quiet, "q"}, {'q'}},
    {"its_rest_after_a_pause_is_still_the_string",
     {"\x1b]11;rgb:", almost_long_quiet, "ffff/ffff/ffff\x07q"},
     {'q'}},
    {"esc_inside_a_string_then_silence", {"\x1b]11;x\x1b", long_quiet, "q"}, {'q'}},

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

// Alt with a key: the terminal sends ESC and the key's character at once.
// It is the PC's Alt key, without a character, so no letter of it is taken
// for a command. Only a printable character after ESC makes one: ESC
// before a control key, another ESC or a byte past ASCII is the ESC key
// and then that key, and a byte that starts a sequence starts it.
const decoder_case alt_keys[] = {
    {"alt_letters",
     {"\x1bq\x1bw\x1b"
      "a\x1bz"},
     {alt_q, alt_w, alt_a, alt_z}},
    {"alt_with_shift_is_the_same_key",
     {"\x1bQ\x1b"
      "A"},
     {alt_q, alt_a}},
    {"alt_digits_and_signs",
     {"\x1b"
      "1\x1b!\x1b=\x1b+\x1b/\x1b?\x1b`\x1b~\x1b\\"},
     {alt_1, alt_1, alt_equals, alt_equals, alt_slash, alt_slash, alt_backquote, alt_backquote,
      alt_backslash}},
    {"alt_key_split_across_reads", {"\x1b", "q", "r"}, {alt_q, 'r'}},
    {"alt_space_is_the_space_bar", {"\x1b "}, {space_bar}},
    {"esc_bracket_starts_a_sequence", {"\x1b["}, {}, true},
    {"esc_bracket_cut_short", {"\x1b[", quiet, "q"}, {unknown, 'q'}},
    {"esc_o_starts_a_sequence", {"\x1bO"}, {}, true},
    {"esc_esc", {"\x1b\x1b", quiet}, {27, 27}},
    {"esc_esc_then_a_letter", {"\x1b\x1bq"}, {27, alt_q}},
    {"esc_then_ctrl_g_and_tab", {"\x1b\x07\x1b\t"}, {27, 7, 27, 9}},
    {"esc_then_a_utf8_character", {"\x1b\xc3\xa9"}, {27, 0xC3, 0xA9}},
    {"esc_silence_then_q_is_two_keys", {"\x1b", quiet, "q"}, {27, 'q'}},
    // Delete: ESC [ 3 ~, with modifiers or without, is the PC's Delete.
    {"delete", {"\x1b[3~"}, {del_key}},
    {"delete_in_pieces", {"\x1b", "[3", "~"}, {del_key}},
    {"delete_with_modifiers", {"\x1b[3;5~\x1b[3;2~"}, {del_key, del_key}},
};

INSTANTIATE_TEST_SUITE_P(alt_keys, decoding, testing::ValuesIn(alt_keys),
                         [](const testing::TestParamInfo<decoder_case>& test) {
                             return std::string(test.param.name);
                         });

// A clipboard's answer (OSC 52) is as long as what was copied: 8 KiB of
// base64, each "QUFB" four commands of the pager (Q quits).
const std::string clipboard = std::string("\x1b]52;c;") + [] {
    std::string text;
    while (text.size() < 8192)
        text += "QUFB";
    return text;
}();

// The same bytes in reads of at most `size`.
std::vector<std::string> in_reads(const std::string& bytes, std::size_t size)
{
    std::vector<std::string> reads;
    for (std::size_t at = 0; at < bytes.size(); at += size)
        reads.push_back(bytes.substr(at, size));
    return reads;
}

std::vector<std::string> then(std::vector<std::string> first, const std::vector<std::string>& more)
{
    first.insert(first.end(), more.begin(), more.end());
    return first;
}

// Past any length a terminal's answer has: still taken whole to its end.
const std::string mebibyte_string = "\x1b]52;c;" + std::string(1 << 20, 'Q');

// Strings of any length are taken whole: to their terminator, or given up
// after the longer silence; never a key from inside one.
const decoder_case long_answers[] = {
    {"clipboard_bel", {clipboard + "\x07q"}, {'q'}},
    {"clipboard_st", {clipboard + "\x1b\\q"}, {'q'}},
    {"clipboard_in_reads", then(in_reads(clipboard + "\x07", 1000), {"q"}), {'q'}},
    {"long_dcs", {"\x1bP1+r" + std::string(10000, 'Q') + "\x1b\\q"}, {'q'}},
    {"long_apc", {"\x1b_G" + std::string(10000, 'q') + "\x1b\\q"}, {'q'}},
    {"long_pm_and_sos",
     {"\x1b^" + std::string(5000, 'q') + "\x07\x1bX" + std::string(5000, 'q') + "\x07q"},
     {'q'}},
    {"clipboard_cut_by_the_timeout", {clipboard, long_quiet, "q"}, {'q'}},
    {"clipboard_paused_shorter_is_still_one", {clipboard, almost_long_quiet, "QUFB\x07q"}, {'q'}},
    {"unterminated_clipboard_waits", {clipboard}, {}, true},
    {"past_64_kib", {"\x1b]52;c;" + std::string(65537, 'Q') + "\x07q"}, {'q'}},
    {"a_mebibyte_waits", {mebibyte_string}, {}, true},
    {"a_mebibyte_to_its_end", {mebibyte_string + "\x1b\\q"}, {'q'}},
    {"a_mebibyte_given_up", {mebibyte_string, long_quiet, "q"}, {'q'}},
};

INSTANTIATE_TEST_SUITE_P(long_answers, decoding, testing::ValuesIn(long_answers),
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
    for (char c : std::string("ab\x1b[Ac\x1bx\x1b\r"))
        decoder.byte(static_cast<unsigned char>(c));
    std::vector<std::uint16_t> keys;
    while (decoder.has_key())
        keys.push_back(decoder.take_key());
    EXPECT_EQ(keys, (std::vector<std::uint16_t>{'a', 'b', up, 'c', alt_x, 27, 13}));
}

} // namespace
