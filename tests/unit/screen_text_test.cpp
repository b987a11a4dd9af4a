// What the terminal receives for a document's bytes: glyphs where the PC drew
// them, UTF-8 characters whole, and never a byte that could drive the terminal.
#include "machine/posix/screen_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "machine/code_page.h"

using namespace std::string_literals;

namespace {

std::string translate_piece(screen_text& text, std::string_view bytes)
{
    std::string out;
    text.translate(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out);
    return out;
}

// All of it in one call, then finish: what a whole document shows as.
std::string shown(std::string_view bytes, bool utf8 = true)
{
    screen_text text(utf8);
    std::string out = translate_piece(text, bytes);
    text.finish(out);
    return out;
}

// A strict UTF-8 reader written apart from the one under test: it checks the
// decoded value (shortest form, no surrogate, at most U+10FFFF) instead of
// the byte ranges. Nothing when the bytes are not valid UTF-8.
std::optional<std::vector<char32_t>> decode_utf8(std::string_view s)
{
    std::vector<char32_t> code_points;
    std::size_t i = 0;
    while (i < s.size()) {
        const auto lead = static_cast<unsigned char>(s[i]);
        std::size_t size = 0;
        char32_t value = 0;
        char32_t smallest = 0;
        if (lead < 0x80) {
            size = 1, value = lead, smallest = 0;
        } else if ((lead & 0xE0) == 0xC0) {
            size = 2, value = lead & 0x1F, smallest = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            size = 3, value = lead & 0x0F, smallest = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            size = 4, value = lead & 0x07, smallest = 0x10000;
        } else {
            return std::nullopt;
        }
        if (i + size > s.size())
            return std::nullopt;
        for (std::size_t k = 1; k < size; ++k) {
            const auto next = static_cast<unsigned char>(s[i + k]);
            if ((next & 0xC0) != 0x80)
                return std::nullopt;
            value = (value << 6) | (next & 0x3F);
        }
        if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return std::nullopt;
        code_points.push_back(value);
        i += size;
    }
    return code_points;
}

std::string encode_utf8(char32_t c)
{
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

char32_t random_code_point(std::mt19937& rng, std::uint32_t from)
{
    return static_cast<char32_t>(std::uniform_int_distribution<std::uint32_t>(from, 0x10FFFF)(rng));
}

bool is_kept_control(char32_t c)
{
    return c == 7 || c == 8 || c == 9 || c == 10 || c == 13;
}

// --- Whole inputs, UTF-8 terminal ---------------------------------------------------------------

struct shown_case {
    const char* name;
    std::string input;
    std::string expected;
};

void PrintTo(const shown_case& c, std::ostream* os)
{
    *os << c.name;
}

class ShownOnUtf8Terminal : public ::testing::TestWithParam<shown_case> {};

TEST_P(ShownOnUtf8Terminal, Translates)
{
    const shown_case& c = GetParam();
    EXPECT_EQ(shown(c.input), c.expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, ShownOnUtf8Terminal, ::testing::Values(
    // Bytes that go through as they are.
    shown_case{"printable_ascii", " Hello, world! ~{|}", " Hello, world! ~{|}"},
    shown_case{"kept_controls", "a\tb\x07" "c\x08" "d\re\n", "a\tb\x07" "c\x08" "d\re\n"},

    // The PC's pictures for the other controls and DEL; byte 0 is a blank.
    shown_case{"control_glyphs",
        "\x01\x02\x03\x04\x05\x06\x0B\x0C\x0E\x0F\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1A\x1B\x1C\x1D"
        "\x1E\x1F\x7F",
        "\u263A\u263B\u2665\u2666\u2663\u2660\u2642\u2640\u266B\u263C\u25BA\u25C4\u2195\u203C\u00B6\u00A7"
        "\u25AC\u21A8\u2191\u2193\u2192\u2190\u221F\u2194\u25B2\u25BC\u2302"},
    shown_case{"nul_is_blank", "a\0b"s, "a b"},

    // What a hostile file would send to take over the terminal.
    shown_case{"csi_clear_screen", "\x1B[2J", "\u2190[2J"},
    shown_case{"osc_window_title", "\x1B]0;x\x07", "\u2190]0;x\x07"},
    shown_case{"c1_csi_byte", "\x9B" "2J", "\u00A2" "2J"},
    shown_case{"c1_csi_as_utf8", "\xC2\x9B" "2J", "\u252C\u00A2" "2J"},
    shown_case{"c1_first_as_utf8", "\xC2\x80", "\u252C\u00C7"},
    shown_case{"c1_last_as_utf8", "\xC2\x9F", "\u252C\u0192"},
    shown_case{"no_break_space_after_c1", "\xC2\xA0", "\u00A0"},

    // Well-formed characters of each length, at the edges of the valid ranges.
    shown_case{"two_bytes", "caf\xC3\xA9", "caf\u00E9"},
    shown_case{"three_bytes", "\xE2\x82\xAC" "5", "\u20AC" "5"},
    shown_case{"four_bytes", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    shown_case{"smallest_three_byte", "\xE0\xA0\x80", "\u0800"},
    shown_case{"below_surrogates", "\xED\x9F\xBF", "\uD7FF"},
    shown_case{"above_surrogates", "\xEE\x80\x80", "\uE000"},
    shown_case{"smallest_four_byte", "\xF0\x90\x80\x80", "\xF0\x90\x80\x80"},
    shown_case{"largest_code_point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},

    // Not well-formed: the first byte is a glyph and the rest is looked at again.
    shown_case{"lead_then_ascii", "\xC3" "A", "\u251C" "A"},
    shown_case{"lone_continuation", "\x80", "\u00C7"},
    shown_case{"overlong_two_byte", "\xC0\x80\xC1\xBF", "\u2514\u00C7\u2534\u2510"},
    shown_case{"overlong_three_byte", "\xE0\x80\x80", "\u03B1\u00C7\u00C7"},
    shown_case{"overlong_four_byte", "\xF0\x8F\xBF\xBF", "\u2261\u00C5\u2510\u2510"},
    shown_case{"surrogate", "\xED\xA0\x80", "\u03C6\u00E1\u00C7"},
    shown_case{"above_largest", "\xF4\x90\x80\x80", "\u2320\u00C9\u00C7\u00C7"},
    shown_case{"lead_beyond_f4", "\xF5\x80\x80\x80", "\u2321\u00C7\u00C7\u00C7"},
    shown_case{"lead_then_character", "\xC3\xC3\xA9", "\u251C\u00E9"},
    shown_case{"cut_short_then_ascii", "\xE2\x82" "A", "\u0393\u00E9" "A"},
    shown_case{"cut_short_then_escape", "\xC3\x1B[m", "\u251C\u2190[m"},
    shown_case{"cut_short_then_newline", "\xF0\x9F\x98\n", "\u2261\u0192\u00FF\n"},
    shown_case{"cut_short_at_end", "\xE2\x82", "\u0393\u00E9"},
    shown_case{"byte_ff", "\xFF", "\u00A0"},

    // Old PC text: box drawing and shades shown as the PC drew them.
    shown_case{"shades_and_blocks", "\xB0\xB1\xB2\xDB\xDB", "\u2591\u2592\u2593\u2588\u2588"},
    shown_case{"box_side", "\xB3 x \xBA", "\u2502 x \u2551"},
    // A box-drawing byte from C2 to DF followed by one from 80 to BF is a
    // well-formed UTF-8 character and is taken as one: the top right corner
    // here becomes U+013F. That is the price of showing today's text right.
    shown_case{"box_corner_read_as_utf8", "\xDA\xC4\xC4\xBF", "\u250C\u2500\u013F"}
), [](const auto& test) { return std::string(test.param.name); });
// clang-format on

// The high half is the standard code page 437 table, written out here as the
// characters themselves so that a wrong code point in a row shows up.
TEST(Cp437Glyph, HighHalfIsTheStandardTable)
{
    const std::string expected = "ÇüéâäàåçêëèïîìÄÅ"
                                 "ÉæÆôöòûùÿÖÜ¢£¥₧ƒ"
                                 "áíóúñÑªº¿⌐¬½¼¡«»"
                                 "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
                                 "└┴┬├─┼╞╟╚╔╩╦╠═╬╧"
                                 "╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
                                 "αßΓπΣσµτΦΘΩδ∞φε∩"
                                 "≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";
    std::string table;
    for (unsigned byte = 0x80; byte <= 0xFF; ++byte)
        table += cp437_glyph(static_cast<unsigned char>(byte));
    EXPECT_EQ(table, expected);
}

TEST(Cp437Glyph, LowHalfIsAsciiBlankAndPictures)
{
    EXPECT_STREQ(cp437_glyph(0), " ");
    EXPECT_STREQ(cp437_glyph('A'), "A");
    EXPECT_STREQ(cp437_glyph('~'), "~");
    EXPECT_STREQ(cp437_glyph(0x1B), "\u2190");
    EXPECT_STREQ(cp437_glyph(0x7F), "\u2302");
    // The kept controls have pictures of their own on the PC too.
    EXPECT_STREQ(cp437_glyph(7), "\u2022");
    EXPECT_STREQ(cp437_glyph(8), "\u25D8");
    EXPECT_STREQ(cp437_glyph(9), "\u25CB");
    EXPECT_STREQ(cp437_glyph(10), "\u25D9");
    EXPECT_STREQ(cp437_glyph(13), "\u266A");
}

// Every glyph is one printable character and no two bytes share one (but
// byte 0 and the space, both blank), so a slip in the table shows up.
TEST(Cp437Glyph, EveryGlyphIsOneDistinctPrintableCharacter)
{
    std::set<char32_t> seen;
    for (unsigned byte = 0; byte <= 0xFF; ++byte) {
        SCOPED_TRACE(byte);
        const char* glyph = cp437_glyph(static_cast<unsigned char>(byte));
        const auto code_points = decode_utf8(glyph);
        ASSERT_TRUE(code_points.has_value());
        ASSERT_EQ(code_points->size(), 1u);
        const char32_t c = code_points->front();
        EXPECT_TRUE((c >= 0x20 && c < 0x7F) || c >= 0xA0);
        if (byte != 0) {
            EXPECT_TRUE(seen.insert(c).second);
        }
    }
}

// --- Sequences split across calls ----------------------------------------------------------------

struct piece {
    std::string input;
    std::string expected; // appended by this call
    std::size_t pending;  // held back after it
};

struct split_case {
    const char* name;
    std::vector<piece> pieces;
    std::string at_finish; // what finish appends
};

void PrintTo(const split_case& c, std::ostream* os)
{
    *os << c.name;
}

class SplitAcrossCalls : public ::testing::TestWithParam<split_case> {};

TEST_P(SplitAcrossCalls, HoldsBackUntilDecided)
{
    const split_case& c = GetParam();
    screen_text text;
    for (std::size_t k = 0; k < c.pieces.size(); ++k) {
        SCOPED_TRACE("piece " + std::to_string(k));
        EXPECT_EQ(translate_piece(text, c.pieces[k].input), c.pieces[k].expected);
        EXPECT_EQ(text.pending(), c.pieces[k].pending);
    }
    std::string out;
    text.finish(out);
    EXPECT_EQ(out, c.at_finish);
    EXPECT_EQ(text.pending(), 0u);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, SplitAcrossCalls, ::testing::Values(
    split_case{"completed_by_next_call", {{"\xC3", "", 1}, {"\xA9", "\u00E9", 0}}, ""},
    split_case{"settled_by_finish", {{"\xC3", "", 1}}, "\u251C"},
    split_case{"text_before_the_held_start", {{"ab\xE2\x82", "ab", 2}, {"\xAC" "c", "\u20AC" "c", 0}}, ""},
    split_case{"one_byte_per_call",
        {{"\xF0", "", 1}, {"\x9F", "", 2}, {"\x98", "", 3}, {"\x80", "\xF0\x9F\x98\x80", 0}}, ""},
    split_case{"empty_call_keeps_holding", {{"\xC3", "", 1}, {"", "", 1}, {"\xA9", "\u00E9", 0}}, ""},
    split_case{"broken_by_ascii", {{"\xE2\x82", "", 2}, {"A", "\u0393\u00E9" "A", 0}}, ""},
    split_case{"broken_by_second_byte", {{"\xF0", "", 1}, {"\x90" "A", "\u2261\u00C9" "A", 0}}, ""},
    split_case{"broken_then_new_start_held", {{"\xC3", "", 1}, {"\xE2\x82", "\u251C", 2}}, "\u0393\u00E9"},
    split_case{"c1_split", {{"\xC2", "", 1}, {"\x9B", "\u252C\u00A2", 0}}, ""},
    split_case{"finish_leaves_nothing_behind", {{"\xC3", "", 1}}, "\u251C"},
    split_case{"bad_start_is_not_held", {{"\xC0", "\u2514", 0}, {"\xE0\x80", "\u03B1\u00C7", 0}}, ""},
    split_case{"nothing_held_at_finish", {{"plain", "plain", 0}}, ""}
), [](const auto& test) { return std::string(test.param.name); });
// clang-format on

TEST(SplitAcrossCalls, FinishStartsAfresh)
{
    screen_text text;
    std::string out = translate_piece(text, "\xC3");
    text.finish(out);
    // The byte that would have completed the earlier start is on its own now.
    out += translate_piece(text, "\xA9");
    text.finish(out);
    EXPECT_EQ(out, "\u251C\u2310");
}

// --- A terminal whose codeset is not UTF-8 -------------------------------------------------------

class ShownOnOtherTerminal : public ::testing::TestWithParam<shown_case> {};

TEST_P(ShownOnOtherTerminal, Translates)
{
    const shown_case& c = GetParam();
    EXPECT_EQ(shown(c.input, false), c.expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, ShownOnOtherTerminal, ::testing::Values(
    shown_case{"printable_ascii", " Hello, world! ~", " Hello, world! ~"},
    shown_case{"kept_controls", "a\tb\x07" "c\x08" "d\re\n", "a\tb\x07" "c\x08" "d\re\n"},
    shown_case{"high_bytes_unchanged", "\xA0\xA9\xC3\xE9\xFF", "\xA0\xA9\xC3\xE9\xFF"},
    shown_case{"c1_bytes", "\x80\x9B\x9F", "???"},
    shown_case{"utf8_c1_encoding", "\xC2\x9B", "\xC2?"},
    shown_case{"other_controls_and_del", "\x01\x1B[2J\x1F\x7F", "??[2J??"},
    shown_case{"nul_is_blank", "a\0b"s, "a b"}
), [](const auto& test) { return std::string(test.param.name); });
// clang-format on

TEST(ShownOnOtherTerminal, NeverHoldsBack)
{
    screen_text text(false);
    EXPECT_EQ(translate_piece(text, "\xC3"), "\xC3");
    EXPECT_EQ(text.pending(), 0u);
    std::string out;
    text.finish(out);
    EXPECT_EQ(out, "");
}

// --- A document's text on a UTF-8 terminal -------------------------------------------------------

// A translator showing a document's text in a code page.
screen_text document_text(std::uint16_t code_page)
{
    screen_text text(screen_text::terminal::utf8);
    EXPECT_TRUE(text.set_code_page(code_page));
    std::string out;
    text.show_document(true, out);
    EXPECT_EQ(out, "");
    return text;
}

// All of it in one call, then finish.
std::string shown_as_document(std::string_view bytes, std::uint16_t code_page)
{
    screen_text text = document_text(code_page);
    std::string out = translate_piece(text, bytes);
    text.finish(out);
    return out;
}

struct document_case {
    const char* name;
    std::uint16_t code_page;
    std::string input;
    std::string expected; // finish included
};

void PrintTo(const document_case& c, std::ostream* os)
{
    *os << c.name;
}

class ShownAsDocument : public ::testing::TestWithParam<document_case> {};

TEST_P(ShownAsDocument, Translates)
{
    const document_case& c = GetParam();
    EXPECT_EQ(shown_as_document(c.input, c.code_page), c.expected);
}

// What every document's coloured text ends with when it is settled.
const std::string normal = "\x1b[0m";
const std::string bold_on = "\x1b[1m";
const std::string bold_off = "\x1b[22m";
const std::string underline_on = "\x1b[4m";
const std::string underline_off = "\x1b[24m";

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, ShownAsDocument, ::testing::Values(
    // Code page 437: every byte its glyph, pairs that are well-formed UTF-8 too.
    document_case{"pc_frame_corners", 437, "\xDA\xC4\xC4\xBF\r\n\xC0\xC4\xC4\xD9",
        "\u250C\u2500\u2500\u2510\r\n\u2514\u2500\u2500\u2518"},
    document_case{"pc_double_frame_corners", 437, "\xC9\xCD\xBB\xC8\xCD\xBC",
        "\u2554\u2550\u2557\u255A\u2550\u255D"},
    document_case{"pc_pair_that_is_c1_in_utf8", 437, "\xC2\x9B", "\u252C\u00A2"},
    document_case{"pc_accents", 437, "caf\x82", "caf\u00E9"},
    document_case{"pc_controls_as_pictures", 437, "\x01\x7F\0"s, "\u263A\u2302 "},
    document_case{"pc_kept_controls", 437, "a\tb\x07\rc\n", "a\tb\x07\rc\n"},

    // Code page 65001: characters whole, stray bytes as glyphs, C1 as glyphs.
    document_case{"utf8_characters", 65001, "caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x98\x80",
        "caf\u00E9 \u65E5 \xF0\x9F\x98\x80"},
    document_case{"utf8_stray_bytes", 65001, "\xC3" "A\x80\xFF", "\u251C" "A\u00C7\u00A0"},
    document_case{"utf8_overlong", 65001, "\xC0\xAF", "\u2514\u00BB"},
    document_case{"utf8_c1", 65001, "\xC2\x9B" "2J", "\u252C\u00A2" "2J"},
    document_case{"utf8_cut_short_at_the_end", 65001, "x\xE6\x97", "x\u00B5\u00F9"},

    // Colour sequences go through; every other escape stays a glyph.
    document_case{"sgr_through", 65001, "a\x1b[33mb\x1b[mc", "a\x1b[33mb\x1b[mc"},
    document_case{"sgr_through_in_pc_text", 437, "\x1b[1;31m\xDB\x1b[0m", "\x1b[1;31m\u2588\x1b[0m"},
    document_case{"sgr_left_on_is_ended", 65001, "\x1b[31mred", "\x1b[31mred" + normal},
    document_case{"sgr_256_colours", 65001, "\x1b[38;5;208mx\x1b[m", "\x1b[38;5;208mx\x1b[m"},
    document_case{"clear_screen_is_glyphs", 65001, "\x1b[2J", "\u2190[2J"},
    document_case{"status_request_is_glyphs", 65001, "\x1b[6n", "\u2190[6n"},
    document_case{"cursor_move_is_glyphs", 437, "\x1b[1;1H", "\u2190[1;1H"},
    document_case{"osc_is_glyphs", 65001, "\x1b]0;t\x07", "\u2190]0;t\x07"},
    document_case{"c1_csi_is_glyphs", 65001, "\xC2\x9B" "31m", "\u252C\u00A2" "31m"},
    document_case{"sgr_too_long_is_glyphs", 65001, "\x1b[" + std::string(62, '1') + "m",
        "\u2190[" + std::string(62, '1') + "m"},
    document_case{"sgr_unterminated_at_the_end", 65001, "\x1b[31", "\u2190[31"},
    document_case{"sgr_broken_by_newline", 65001, "\x1b[31\nm", "\u2190[31\nm"},
    document_case{"lone_escape", 65001, "\x1b", "\u2190"},

    // Overstrike as manual pages write it.
    document_case{"bold", 65001, "N\bNA\bA", "N\b" + bold_on + "N" + bold_off + "A\b" + bold_on + "A" + bold_off},
    document_case{"underline", 65001, "_\bx", "_\b" + underline_on + "x" + underline_off},
    document_case{"underline_written_after", 65001, "x\b_", "x\b" + underline_on + "x" + underline_off},
    document_case{"bold_underscore", 65001, "_\b_", "_\b" + bold_on + "_" + bold_off},
    document_case{"bold_utf8_character", 65001, "\xC3\xA9\b\xC3\xA9", "\u00E9\b" + bold_on + "\u00E9" + bold_off},
    document_case{"underline_utf8_character", 65001, "_\b\xE2\x80\x90", "_\b" + underline_on + "\u2010" + underline_off},
    document_case{"pc_text_has_no_overstrike", 437, "\xDB\b\xDB_\bx", "\u2588\b\u2588_\bx"},
    document_case{"bold_three_times", 65001, "x\bx\bx", "x\b" + bold_on + "x" + bold_off + "\b" + bold_on + "x" + bold_off},
    document_case{"different_characters_just_move_back", 65001, "a\bb", "a\bb"},
    document_case{"bs_at_the_start", 65001, "\bx", "\bx"},
    document_case{"bs_after_a_newline", 65001, "x\n\bx", "x\n\bx"},
    document_case{"bs_at_the_end", 65001, "x\b", "x\b"},
    document_case{"bs_before_a_control", 65001, "x\b\tx", "x\b\tx"},
    document_case{"a_glyph_underlined_stays_a_glyph", 65001, "\x1f\b_", "\u25BC\b" + underline_on + "\u25BC" + underline_off},
    document_case{"bold_keeps_the_document_colour", 65001, "\x1b[1;33mx\bx",
        "\x1b[1;33mx\b" + bold_on + "x" + bold_off + "\x1b[1;33m" + normal}
), [](const auto& test) { return std::string(test.param.name); });
// clang-format on

TEST(DocumentCodePage, UTF8IsRefusedWithoutAUTF8Terminal)
{
    for (auto kind : {screen_text::terminal::ascii, screen_text::terminal::other}) {
        screen_text text(kind);
        EXPECT_FALSE(text.set_code_page(65001));
        EXPECT_EQ(text.code_page(), 437);
        EXPECT_TRUE(text.set_code_page(437));
        EXPECT_FALSE(text.set_code_page(850));
    }
    screen_text text(screen_text::terminal::utf8);
    EXPECT_TRUE(text.set_code_page(65001));
    EXPECT_EQ(text.code_page(), 65001);
}

// The pager's own text never takes a document's colours or overstrike.
TEST(DocumentAttributes, OwnTextHasNeitherColoursNorOverstrike)
{
    screen_text text(screen_text::terminal::utf8);
    EXPECT_EQ(shown("\x1b[31m_\bx"), "\u2190[31m_\bx");
    std::string out;
    text.show_document(false, out);
    EXPECT_EQ(out, "");
}

// The first overstrike of a document may come after text shown as the
// pager's own, before the console knew the document needed more.
TEST(DocumentAttributes, OverstrikeOfTheLastCellOfOwnText)
{
    screen_text text(screen_text::terminal::utf8);
    text.set_code_page(65001);
    std::string out = translate_piece(text, "\r\nN");
    text.show_document(true, out);
    out += translate_piece(text, "\bNA");
    EXPECT_EQ(out, "\r\nN\b" + bold_on + "N" + bold_off + "A");
}

// Whatever the pager's own text ended with, a character, a byte among
// characters, or a C1 control shown as glyphs (no cell to overstrike), a
// document's overstrike goes on from it.
TEST(DocumentAttributes, OverstrikeOfEveryKindOfLastCellOfOwnText)
{
    struct last_cell_case {
        std::string own;
        std::string document;
        std::string expected;
    };
    const last_cell_case cases[] = {
        {"a\u00e9", "\b\u00e9", "a\u00e9\b" + bold_on + "\u00e9" + bold_off},
        {"\u3042", "\b_", "\u3042\b" + underline_on + "\u3042" + underline_off},
        {"\u3042N", "\bN", "\u3042N\b" + bold_on + "N" + bold_off},
        {"N\u20ac\U0001F600", "\b\U0001F600",
         "N\u20ac\U0001F600\b" + bold_on + "\U0001F600" + bold_off},
        {"\u00e9\xC2\x9B", "\b\u00e9", "\u00e9\u252C\u00A2\b\u00e9"},
        {"\u00e9\t", "\b\u00e9", "\u00e9\t\b\u00e9"},
    };
    for (const last_cell_case& c : cases) {
        screen_text text(screen_text::terminal::utf8);
        text.set_code_page(65001);
        std::string out = translate_piece(text, c.own);
        text.show_document(true, out);
        out += translate_piece(text, c.document);
        EXPECT_EQ(out, c.expected) << c.own;
    }
}

// A coloured span is ended before the pager's own text and set again when
// the document's text goes on; a span that was ended needs nothing.
TEST(DocumentAttributes, EndedForOwnTextAndSetAgainAfter)
{
    screen_text text = document_text(65001);
    std::string out = translate_piece(text, "\x1b[1m\x1b[33mone");
    text.show_document(false, out);
    out += translate_piece(text, "--prompt--");
    text.show_document(true, out);
    out += translate_piece(text, "two\x1b[m");
    text.show_document(false, out);
    out += translate_piece(text, "--prompt--");
    text.show_document(true, out);
    out += translate_piece(text, "three");
    EXPECT_EQ(out, "\x1b[1m\x1b[33mone" + normal + "--prompt--" + "\x1b[1m\x1b[33mtwo\x1b[m" +
                       "--prompt--three");
}

TEST(DocumentAttributes, FinishEndsThemAndTheDocumentSetsThemAgain)
{
    screen_text text = document_text(437);
    std::string out = translate_piece(text, "\x1b[44m\xB0");
    text.finish(out);
    out += translate_piece(text, "");
    out += translate_piece(text, "\xB1");
    text.finish(out);
    text.finish(out);
    EXPECT_EQ(out, "\x1b[44m\u2591" + normal + "\x1b[44m\u2592" + normal);
}

struct attributes_case {
    const char* name;
    std::string sequences;
    std::string kept;
};

void PrintTo(const attributes_case& c, std::ostream* os)
{
    *os << c.name;
}

class DocumentAttributesKept : public ::testing::TestWithParam<attributes_case> {};

TEST_P(DocumentAttributesKept, AsTheTerminalHasThem)
{
    const attributes_case& c = GetParam();
    screen_text text = document_text(65001);
    translate_piece(text, c.sequences);
    EXPECT_EQ(text.document_attributes(), c.kept);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, DocumentAttributesKept, ::testing::Values(
    attributes_case{"none", "text", ""},
    attributes_case{"one", "\x1b[33m", "\x1b[33m"},
    attributes_case{"added_up", "\x1b[1m\x1b[33m", "\x1b[1m\x1b[33m"},
    attributes_case{"reset_empty", "\x1b[1m\x1b[m", ""},
    attributes_case{"reset_zero", "\x1b[1m\x1b[0m", ""},
    attributes_case{"reset_zeros", "\x1b[1m\x1b[0;00m", ""},
    attributes_case{"reset_then_colour", "\x1b[1m\x1b[0;32m", "\x1b[0;32m"},
    attributes_case{"reset_inside", "\x1b[1m\x1b[4;;32m", "\x1b[4;;32m"},
    attributes_case{"black_256_is_not_a_reset", "\x1b[1m\x1b[38;5;0m", "\x1b[1m\x1b[38;5;0m"},
    attributes_case{"black_rgb_is_not_a_reset", "\x1b[1m\x1b[48;2;0;0;0m", "\x1b[1m\x1b[48;2;0;0;0m"},
    attributes_case{"reset_after_rgb", "\x1b[1m\x1b[48;2;0;0;0;0m", "\x1b[48;2;0;0;0;0m"},
    attributes_case{"colons_are_one_parameter", "\x1b[1m\x1b[38:5:0m", "\x1b[1m\x1b[38:5:0m"}
), [](const auto& test) { return std::string(test.param.name); });
// clang-format on

TEST(DocumentAttributes, ManySequencesKeepTheLatest)
{
    screen_text text = document_text(65001);
    for (int i = 0; i < 1000; ++i)
        translate_piece(text, "\x1b[3" + std::to_string(i % 8) + "m");
    EXPECT_LE(text.document_attributes().size(), 1024u);
    EXPECT_EQ(text.document_attributes().substr(text.document_attributes().size() - 5), "\x1b[37m");
    EXPECT_EQ(text.document_attributes().front(), '\x1b');
}

// However the bytes are cut into calls, a document shows the same.
TEST(DocumentSplit, EveryCutShowsTheSame)
{
    const std::string texts[] = {
        "a\x1b[38;5;208mb\x1b[mc",
        "_\bx\xC3\xA9\b\xC3\xA9N\bN",
        "\xE6\x97\xA5\x1b[2J\x1b[6n\xF0\x9F\x98\x80",
        "\x1b[" + std::string(70, '1') + "m",
        "x\b\xE2\x80\x90 \x1b[31",
    };
    for (std::uint16_t code_page : {std::uint16_t{437}, std::uint16_t{65001}}) {
        for (const std::string& doc : texts) {
            const std::string whole = shown_as_document(doc, code_page);
            for (std::size_t cut = 0; cut <= doc.size(); ++cut) {
                for (std::size_t second = cut; second <= doc.size(); ++second) {
                    SCOPED_TRACE(std::to_string(code_page) + " cut at " + std::to_string(cut) +
                                 " and " + std::to_string(second));
                    screen_text text = document_text(code_page);
                    std::string out = translate_piece(text, doc.substr(0, cut));
                    out += translate_piece(text, doc.substr(cut, second - cut));
                    out += translate_piece(text, doc.substr(second));
                    text.finish(out);
                    ASSERT_EQ(out, whole);
                }
            }
        }
    }
}

TEST(DocumentSplit, HeldBackUntilDecided)
{
    screen_text text = document_text(65001);
    EXPECT_EQ(translate_piece(text, "ab\x1b[3"), "ab");
    EXPECT_EQ(text.pending(), 3u);
    EXPECT_EQ(translate_piece(text, "3"), "");
    EXPECT_EQ(translate_piece(text, "mx\b"), "\x1b[33mx");
    EXPECT_EQ(text.pending(), 1u);
    EXPECT_EQ(translate_piece(text, "\xE2\x80"), "");
    EXPECT_EQ(text.pending(), 3u);
    EXPECT_EQ(translate_piece(text, "\x90"), "\b\u2010");
    EXPECT_EQ(text.pending(), 0u);
    // Leaving the document's text settles what it held.
    translate_piece(text, "\x1b");
    std::string out;
    text.show_document(false, out);
    EXPECT_EQ(out, "\u2190" + normal);
    EXPECT_EQ(text.pending(), 0u);
}

// --- The C locale: the PC's own view -------------------------------------------------------------

class ShownInTheCLocale : public ::testing::TestWithParam<shown_case> {};

TEST_P(ShownInTheCLocale, EveryByteItsGlyph)
{
    const shown_case& c = GetParam();
    for (bool document : {false, true}) {
        screen_text text(screen_text::terminal::ascii);
        std::string out;
        text.show_document(document, out);
        out += translate_piece(text, c.input);
        text.finish(out);
        EXPECT_EQ(out, c.expected) << (document ? "a document's text" : "the pager's own text");
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, ShownInTheCLocale, ::testing::Values(
    shown_case{"printable_ascii", " Hello, world! ~", " Hello, world! ~"},
    shown_case{"kept_controls", "a\tb\x07" "c\x08" "d\re\n", "a\tb\x07" "c\x08" "d\re\n"},
    shown_case{"escape_and_colour_are_glyphs", "\x1b[31mx\x1b[2J", "\u2190[31mx\u2190[2J"},
    shown_case{"pairs_that_are_utf8_are_two_glyphs", "\xC3\xA9\xC4\xBF", "\u251C\u2310\u2500\u2510"},
    shown_case{"c1_bytes", "\x9B\xC2\x9B", "\u00A2\u252C\u00A2"},
    shown_case{"overstrike_is_left_alone", "x\bx_\by", "x\bx_\by"},
    shown_case{"nul_is_blank", "a\0b"s, "a b"}
), [](const auto& test) { return std::string(test.param.name); });
// clang-format on

// --- Properties over random bytes ----------------------------------------------------------------

// Random documents rich in what matters here: plain text, controls, ESC,
// stray high bytes, and the encodings of characters of every length
// (C1 controls and the edges of the valid ranges among them), sometimes cut
// short.
std::string random_document(std::mt19937& rng)
{
    static const char32_t edges[] = {0x80,   0x9B,   0x9F,   0xA0,    0x7FF,    0x800,
                                     0xD7FF, 0xE000, 0xFFFF, 0x10000, 0x10FFFF, 0x20AC};
    std::string doc;
    const int parts = std::uniform_int_distribution<int>(0, 60)(rng);
    for (int p = 0; p < parts; ++p) {
        switch (std::uniform_int_distribution<int>(0, 5)(rng)) {
        case 0:
            doc += static_cast<char>(std::uniform_int_distribution<int>(0, 255)(rng));
            break;
        case 1:
            doc += static_cast<char>(std::uniform_int_distribution<int>(0x80, 0xFF)(rng));
            break;
        case 2:
            doc += "\x1B[2J";
            break;
        case 3:
            doc += static_cast<char>(std::uniform_int_distribution<int>(0x20, 0x7E)(rng));
            break;
        case 4: {
            char32_t c = random_code_point(rng, 0x80);
            if (c >= 0xD800 && c <= 0xDFFF)
                c = 0xFFFD;
            doc += encode_utf8(c);
            break;
        }
        default: {
            const std::string whole =
                encode_utf8(edges[std::uniform_int_distribution<int>(0, 11)(rng)]);
            const auto keep = std::uniform_int_distribution<std::size_t>(1, whole.size())(rng);
            doc += whole.substr(0, keep);
            break;
        }
        }
    }
    return doc;
}

// The document cut at random places into a few translate calls, then finish.
std::string shown_in_pieces(std::string_view doc, std::mt19937& rng, bool utf8 = true)
{
    std::vector<std::size_t> cuts;
    const int count = std::uniform_int_distribution<int>(0, 6)(rng);
    for (int k = 0; k < count; ++k)
        cuts.push_back(std::uniform_int_distribution<std::size_t>(0, doc.size())(rng));
    cuts.push_back(doc.size());
    std::sort(cuts.begin(), cuts.end());

    screen_text text(utf8);
    std::string out;
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
        out += translate_piece(text, doc.substr(from, cut - from));
        EXPECT_LE(text.pending(), 3u);
        from = cut;
    }
    text.finish(out);
    return out;
}

TEST(ScreenTextProperty, RandomBytesNeverDriveTheTerminal)
{
    for (std::uint32_t seed = 1; seed <= 2000; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        const std::string doc = random_document(rng);
        const std::string whole = shown(doc);

        EXPECT_EQ(shown_in_pieces(doc, rng), whole);

        const auto code_points = decode_utf8(whole);
        ASSERT_TRUE(code_points.has_value()) << "not valid UTF-8";
        for (char32_t c : *code_points) {
            const auto value = static_cast<std::uint32_t>(c);
            ASSERT_NE(value, 0x1Bu);
            ASSERT_FALSE(value >= 0x80 && value <= 0x9F) << "C1 control " << value;
            ASSERT_TRUE(value >= 0x20 || is_kept_control(c)) << "control " << value;
            ASSERT_NE(value, 0x7Fu);
        }
    }
}

// A document's text, cut anywhere, reaches the terminal as well-formed UTF-8
// in which the only escape sequences are colour sequences and the only
// controls the kept ones.
TEST(ScreenTextProperty, RandomDocumentsOnlyColour)
{
    for (std::uint32_t seed = 1; seed <= 2000; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        std::string doc = random_document(rng);
        // Colour sequences, look-alikes and overstrike among the rest.
        static const char* const extras[] = {"[1;31m", "[m",  "[38;5;", "",
                                             "_",      "[6n", "]0;t",  "["};
        for (int k = std::uniform_int_distribution<int>(0, 8)(rng); k > 0; --k) {
            const auto at = std::uniform_int_distribution<std::size_t>(0, doc.size())(rng);
            doc.insert(at, extras[std::uniform_int_distribution<int>(0, 7)(rng)]);
        }
        const std::uint16_t code_page = seed % 2 ? 437 : 65001;
        const std::string whole = shown_as_document(doc, code_page);

        // The same in pieces.
        std::vector<std::size_t> cuts;
        for (int k = std::uniform_int_distribution<int>(0, 6)(rng); k > 0; --k)
            cuts.push_back(std::uniform_int_distribution<std::size_t>(0, doc.size())(rng));
        cuts.push_back(doc.size());
        std::sort(cuts.begin(), cuts.end());
        screen_text text = document_text(code_page);
        std::string pieces;
        std::size_t from = 0;
        for (std::size_t cut : cuts) {
            pieces += translate_piece(text, doc.substr(from, cut - from));
            EXPECT_LT(text.pending(), sgr_longest);
            from = cut;
        }
        text.finish(pieces);
        EXPECT_EQ(pieces, whole);

        const auto code_points = decode_utf8(whole);
        ASSERT_TRUE(code_points.has_value()) << "not valid UTF-8";
        const std::u32string text32(code_points->begin(), code_points->end());
        for (std::size_t k = 0; k < text32.size(); ++k) {
            const auto value = static_cast<std::uint32_t>(text32[k]);
            if (value == 0x1B) {
                // ESC [ parameters m, nothing else.
                std::size_t end = k + 1;
                ASSERT_LT(end, text32.size());
                ASSERT_EQ(text32[end], U'[');
                ++end;
                while (end < text32.size() && ((text32[end] >= U'0' && text32[end] <= U'9') ||
                                               text32[end] == U';' || text32[end] == U':'))
                    ++end;
                ASSERT_LT(end, text32.size());
                ASSERT_EQ(text32[end], U'm');
                k = end;
                continue;
            }
            ASSERT_FALSE(value >= 0x80 && value <= 0x9F) << "C1 control " << value;
            ASSERT_TRUE(value >= 0x20 || is_kept_control(text32[k])) << "control " << value;
            ASSERT_NE(value, 0x7Fu);
        }
    }
}

// Today's text without controls is shown exactly as it is, however it is cut.
TEST(ScreenTextProperty, PrintableUtf8GoesThroughUnchanged)
{
    for (std::uint32_t seed = 1; seed <= 500; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        std::string doc;
        const int length = std::uniform_int_distribution<int>(0, 40)(rng);
        for (int k = 0; k < length; ++k) {
            char32_t c = random_code_point(rng, 0x20);
            if ((c >= 0x7F && c <= 0x9F) || (c >= 0xD800 && c <= 0xDFFF))
                c = 'x';
            doc += encode_utf8(c);
        }
        EXPECT_EQ(shown_in_pieces(doc, rng), doc);
    }
}

// On another codeset every byte becomes exactly one byte the terminal prints
// or one of the kept controls.
TEST(ScreenTextProperty, OtherCodesetOneSafeBytePerByte)
{
    for (std::uint32_t seed = 1; seed <= 500; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        const std::string doc = random_document(rng);
        const std::string out = shown_in_pieces(doc, rng, false);
        ASSERT_EQ(out.size(), doc.size());
        for (char ch : out) {
            const auto b = static_cast<unsigned char>(ch);
            ASSERT_TRUE((b >= 0x20 && b < 0x7F) || b >= 0xA0 || is_kept_control(b))
                << static_cast<unsigned>(b);
        }
    }
}

// --- A terminal that makes CR LF of an LF itself -------------------------------------------------

struct adds_cr_case {
    const char* name;
    screen_text::terminal terminal;
    std::uint16_t document; // a document's code page, or 0: the pager's own text
    std::vector<std::string> inputs;
    std::vector<std::string> expected; // each call's own
};

void PrintTo(const adds_cr_case& c, std::ostream* os)
{
    *os << c.name;
}

screen_text translator_for(screen_text::terminal terminal, std::uint16_t document)
{
    if (document != 0 && terminal == screen_text::terminal::utf8)
        return document_text(document);
    screen_text text(terminal);
    std::string out;
    text.show_document(document != 0, out);
    return text;
}

class TerminalAddsCr : public ::testing::TestWithParam<adds_cr_case> {};

// The newline's CR is left out, nothing else: with the terminal's CR put
// back before each LF, it shows what the pager wrote.
TEST_P(TerminalAddsCr, TheNewlinesLfGoesAlone)
{
    const adds_cr_case& c = GetParam();
    screen_text text = translator_for(c.terminal, c.document);
    text.set_terminal_adds_cr(true);
    ASSERT_EQ(c.inputs.size(), c.expected.size());
    for (std::size_t k = 0; k < c.inputs.size(); ++k)
        EXPECT_EQ(translate_piece(text, c.inputs[k]), c.expected[k]) << "call " << k;
}

const auto utf8_terminal = screen_text::terminal::utf8;

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, TerminalAddsCr, ::testing::Values(
    adds_cr_case{"newlines", utf8_terminal, 0, {"one\r\ntwo\r\n\r\n"}, {"one\ntwo\n\n"}},
    adds_cr_case{"a_lone_cr_stays", utf8_terminal, 0, {"a\rb\r\n\r"}, {"a\rb\n\r"}},
    adds_cr_case{"a_lone_cr_before_a_newline_stays", utf8_terminal, 0, {"x\r\r\n"}, {"x\r\n"}},
    // The pager may wait for a key between the two.
    adds_cr_case{"a_cr_that_ends_a_call_goes_out", utf8_terminal, 0, {"a\r", "\nb\r\n"},
        {"a\r", "\nb\n"}},
    adds_cr_case{"a_character_held_across_a_newline", utf8_terminal, 0, {"\xC3", "\r\n"},
        {"", "\u251C\n"}},
    adds_cr_case{"document_colours_and_overstrike", utf8_terminal, 65001,
        {"\x1b[31mred\r\n_\bX\r\n"},
        {"\x1b[31mred\n_\b" + underline_on + "X" + underline_off + "\x1b[31m\n"}},
    adds_cr_case{"document_backspace_held_before_a_newline", utf8_terminal, 65001,
        {"X\b", "\r\nY\r"}, {"X", "\b\nY\r"}},
    adds_cr_case{"document_in_code_page_437", utf8_terminal, 437, {"\xDA\r\n\r\xC0"},
        {"\u250C\n\r\u2514"}},
    adds_cr_case{"the_c_locale", screen_text::terminal::ascii, 0, {"\x01\r\n\r\r\n"},
        {"\u263A\n\r\n"}},
    adds_cr_case{"another_codeset", screen_text::terminal::other, 0, {"\xFF\r\n\x01\r"},
        {"\xFF\n?\r"}}
), [](const auto& named) { return std::string(named.param.name); });
// clang-format on

// Random text thick with CRs and LFs, cut into calls anywhere, on every kind
// of terminal and text: each call gives what it gives without the CR left
// to the terminal, less the CR of every CR LF in it.
TEST(TerminalAddsCr, RandomTextLosesOnlyTheNewlinesCr)
{
    const std::pair<screen_text::terminal, std::uint16_t> kinds[] = {
        {utf8_terminal, 0},
        {utf8_terminal, 65001},
        {utf8_terminal, 437},
        {screen_text::terminal::ascii, 0},
        {screen_text::terminal::other, 0}};
    static const char* const extras[] = {"\r\n", "\r", "\n", "\r\r\n", "\b", "_\b", "\x1b[1m"};
    for (std::uint32_t seed = 1; seed <= 500; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        std::string doc = random_document(rng);
        for (int k = std::uniform_int_distribution<int>(0, 12)(rng); k > 0; --k) {
            const auto at = std::uniform_int_distribution<std::size_t>(0, doc.size())(rng);
            doc.insert(at, extras[std::uniform_int_distribution<int>(0, 6)(rng)]);
        }
        std::vector<std::size_t> cuts;
        for (int k = std::uniform_int_distribution<int>(0, 6)(rng); k > 0; --k)
            cuts.push_back(std::uniform_int_distribution<std::size_t>(0, doc.size())(rng));
        cuts.push_back(doc.size());
        std::sort(cuts.begin(), cuts.end());
        for (const auto& [terminal, document] : kinds) {
            screen_text as_written = translator_for(terminal, document);
            screen_text adds_cr = translator_for(terminal, document);
            adds_cr.set_terminal_adds_cr(true);
            std::size_t from = 0;
            for (std::size_t cut : cuts) {
                const std::string piece = doc.substr(from, cut - from);
                std::string expected = translate_piece(as_written, piece);
                for (std::size_t at = expected.find("\r\n"); at != std::string::npos;
                     at = expected.find("\r\n", at + 1))
                    expected.erase(at, 1);
                ASSERT_EQ(translate_piece(adds_cr, piece), expected)
                    << "terminal " << static_cast<int>(terminal) << ", document " << document;
                from = cut;
            }
        }
    }
}

// --- A terminal that takes no escape sequences (TERM dumb) ---------------------------------------

screen_text dumb_document_text(std::uint16_t code_page)
{
    screen_text text = document_text(code_page);
    text.set_takes_escapes(false);
    return text;
}

std::string shown_on_dumb_terminal(std::string_view bytes, std::uint16_t code_page)
{
    screen_text text = dumb_document_text(code_page);
    std::string out = translate_piece(text, bytes);
    text.finish(out);
    return out;
}

class ShownOnDumbTerminal : public ::testing::TestWithParam<document_case> {};

TEST_P(ShownOnDumbTerminal, Translates)
{
    const document_case& c = GetParam();
    EXPECT_EQ(shown_on_dumb_terminal(c.input, c.code_page), c.expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, ShownOnDumbTerminal, ::testing::Values(
    // A document's colours are left out, and none is ended at the end.
    document_case{"colours_left_out", 65001, "a\x1b[33mb\x1b[mc", "abc"},
    document_case{"a_log_line", 65001,
        "\x1b[33mcommit 0a3a918\x1b[m\x1b[33m (\x1b[m\x1b[1;36mHEAD -> \x1b[m\x1b[1;32mmain\x1b[m\x1b[33m)\x1b[m\r\n",
        "commit 0a3a918 (HEAD -> main)\r\n"},
    document_case{"colour_left_on", 65001, "\x1b[31mred", "red"},
    document_case{"colours_in_pc_text", 437, "\x1b[1;31m\xDB\x1b[0m", "\u2588"},
    // Every other escape is still its glyphs, as it is on any terminal.
    document_case{"clear_is_glyphs", 65001, "\x1b[2J", "\u2190[2J"},
    document_case{"unterminated_colour_is_glyphs", 65001, "\x1b[31", "\u2190[31"},
    document_case{"colour_too_long_is_glyphs", 65001, "\x1b[" + std::string(62, '1') + "m",
        "\u2190[" + std::string(62, '1') + "m"},
    // Overstrike: the character it leaves, and no attribute.
    document_case{"bold", 65001, "N\bNA\bA", "NA"},
    document_case{"underline", 65001, "_\bx", "_\bx"},
    document_case{"underline_written_after", 65001, "x\b_", "x"},
    document_case{"bold_underscore", 65001, "_\b_", "_"},
    document_case{"bold_three_times", 65001, "x\bx\bx", "x"},
    document_case{"bold_utf8_character", 65001, "\xC3\xA9\b\xC3\xA9", "\u00E9"},
    document_case{"underline_utf8_character", 65001, "_\b\xE2\x80\x90", "_\b\u2010"},
    document_case{"a_glyph_underlined", 65001, "\x1f\b_", "\u25BC"},
    document_case{"a_manual_page_heading", 65001, "N\bNA\bAM\bME\bE\r\n  _\bl_\bs [\b[-\b-a\ba]\b]",
        "NAME\r\n  _\bl_\bs [-a]"},
    document_case{"bold_in_a_colour", 65001, "\x1b[1;33mx\bx\x1b[m", "x"},
    document_case{"different_characters_just_move_back", 65001, "a\bb", "a\bb"},
    document_case{"bs_at_the_end", 65001, "x\b", "x\b"},
    document_case{"pc_text_has_no_overstrike", 437, "\xDB\b\xDB_\bx", "\u2588\b\u2588_\bx"}
), [](const auto& test) { return std::string(test.param.name); });
// clang-format on

// Leaving a document's text for the pager's own ends no attribute, and going
// back sets none again: the prompt between two screens of a coloured
// document is only its text.
TEST(DumbTerminal, TheSwitchBetweenADocumentAndOwnTextWritesNothing)
{
    screen_text text = dumb_document_text(65001);
    std::string out = translate_piece(text, "\x1b[1m\x1b[33mone\r\n");
    text.show_document(false, out);
    out += translate_piece(text, "--prompt--");
    text.show_document(true, out);
    out += translate_piece(text, "two\x1b[4m");
    text.finish(out);
    out += translate_piece(text, "three");
    text.show_document(false, out);
    out += translate_piece(text, "\x1b[31m");
    text.finish(out);
    EXPECT_EQ(out, "one\r\n--prompt--twothree\u2190[31m");
    EXPECT_EQ(text.document_attributes(), "");
}

// Overstrike that begins on the last cell of the pager's own text.
TEST(DumbTerminal, OverstrikeOfTheLastCellOfOwnText)
{
    for (const auto& [own, document, expected] :
         {std::tuple<std::string, std::string, std::string>{"\r\nN", "\bNA", "\r\nNA"},
          {"\u3042", "\b_", "\u3042"},
          {"_", "\bx", "_\bx"}}) {
        screen_text text(screen_text::terminal::utf8);
        text.set_takes_escapes(false);
        text.set_code_page(65001);
        std::string out = translate_piece(text, own);
        text.show_document(true, out);
        out += translate_piece(text, document);
        text.finish(out);
        EXPECT_EQ(out, expected) << own;
    }
}

// The pager's own text, and any text in the C locale or another codeset,
// hold no escape sequence on any terminal: a dumb one gets the same bytes.
TEST(DumbTerminal, OwnTextAndOtherLocalesAsOnAnyTerminal)
{
    const std::string doc = "a\x1b[31mb\x1b[2J_\bx\xC3\xA9\x01\r\n";
    const std::pair<screen_text::terminal, bool> kinds[] = {{screen_text::terminal::utf8, false},
                                                            {screen_text::terminal::ascii, false},
                                                            {screen_text::terminal::ascii, true},
                                                            {screen_text::terminal::other, false},
                                                            {screen_text::terminal::other, true}};
    for (const auto& [kind, document] : kinds) {
        std::string shown_on[2];
        for (bool escapes : {true, false}) {
            screen_text text(kind);
            text.set_takes_escapes(escapes);
            std::string& out = shown_on[escapes];
            text.show_document(document, out);
            out += translate_piece(text, doc);
            text.finish(out);
        }
        EXPECT_EQ(shown_on[false], shown_on[true])
            << static_cast<int>(kind) << (document ? ", a document's text" : ", own text");
    }
}

// What a screen shows for a terminal's input, cell by cell, one code point
// a cell: BS moves one cell back, CR to the start, LF to a new row; a
// character written over another replaces it. Enough to tell what the eye
// sees from the way it was written.
std::vector<std::u32string> screen_of(std::string_view bytes)
{
    const auto code_points = decode_utf8(bytes);
    EXPECT_TRUE(code_points.has_value()) << "not valid UTF-8";
    std::vector<std::u32string> rows(1);
    std::size_t column = 0;
    for (char32_t c : code_points.value_or(std::vector<char32_t>{})) {
        if (c == U'\b') {
            column = column > 0 ? column - 1 : 0;
        } else if (c == U'\r') {
            column = 0;
        } else if (c == U'\n') {
            rows.emplace_back();
        } else {
            std::u32string& row = rows.back();
            if (row.size() <= column)
                row.resize(column + 1, U' ');
            row[column++] = c;
        }
    }
    return rows;
}

// Without its colour sequences (ESC [ parameters m).
std::string without_colours(std::string text)
{
    for (std::size_t at = text.find('\x1b'); at != std::string::npos; at = text.find('\x1b', at)) {
        std::size_t end = at + 1;
        if (end < text.size() && text[end] == '[') {
            ++end;
            while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) ||
                                         text[end] == ';' || text[end] == ':'))
                ++end;
        }
        EXPECT_TRUE(end < text.size() && text[end] == 'm') << "not a colour sequence";
        text.erase(at, end + 1 - at);
    }
    return text;
}

// Random documents thick with colours, look-alikes and overstrike, cut
// anywhere: a dumb terminal receives no ESC at all, and shows what an ANSI
// terminal shows, but for the attributes.
TEST(DumbTerminal, RandomDocumentsShowTheSameTextWithoutAnEscape)
{
    static const char* const extras[] = {"\x1b[1;31m", "\x1b[m", "\x1b[38;5;", "\x1b", "_\b",
                                         "\b",         "\b_",    "\x1b[6n",    "N\bN"};
    for (std::uint32_t seed = 1; seed <= 2000; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        std::string doc = random_document(rng);
        for (int k = std::uniform_int_distribution<int>(0, 10)(rng); k > 0; --k) {
            const auto at = std::uniform_int_distribution<std::size_t>(0, doc.size())(rng);
            doc.insert(at, extras[std::uniform_int_distribution<int>(0, 8)(rng)]);
        }
        const std::uint16_t code_page = seed % 2 ? 437 : 65001;
        const std::string whole = shown_on_dumb_terminal(doc, code_page);
        ASSERT_EQ(whole.find('\x1b'), std::string::npos);
        EXPECT_EQ(screen_of(whole), screen_of(without_colours(shown_as_document(doc, code_page))));

        std::vector<std::size_t> cuts;
        for (int k = std::uniform_int_distribution<int>(0, 6)(rng); k > 0; --k)
            cuts.push_back(std::uniform_int_distribution<std::size_t>(0, doc.size())(rng));
        cuts.push_back(doc.size());
        std::sort(cuts.begin(), cuts.end());
        screen_text text = dumb_document_text(code_page);
        std::string pieces;
        std::size_t from = 0;
        for (std::size_t cut : cuts) {
            pieces += translate_piece(text, doc.substr(from, cut - from));
            from = cut;
        }
        text.finish(pieces);
        EXPECT_EQ(pieces, whole);
    }
}

} // namespace
