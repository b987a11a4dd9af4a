// Characters as the display loop counts them in a terminal of today: which
// text a document is, and how many columns each character of UTF-8 text
// takes on the console.
#pragma once

#include <cstddef>
#include <cstdint>

#include "machine/code_page.h"

// Which text a document is, from bytes of it: code page 437 (the PC's) when
// more of its bytes from 80h up lie outside well-formed UTF-8 than inside
// it, so that one stray byte does not turn UTF-8 text into PC text; 65001
// when fewer or as many do; 0 when it holds none, and so far it could be
// either. A character cut short by the end of the bytes counts as inside.
std::uint16_t code_page_of_text(const unsigned char* bytes, std::size_t size);

// The console's widths, asked for a block of code points at a time on first
// use and kept, one byte a code point (the columns plus one; 0 while not
// asked): the line engine may look one up for every character, in one load.
// The pages of blocks never asked stay untouched, so they take no memory.
inline constexpr std::size_t width_block = 256;
inline constexpr char32_t code_points = 0x110000;
extern std::uint8_t character_widths_plus_one[code_points];
int character_columns_asked(char32_t code_point); // asks for its block

// The columns the console gives a character of UTF-8 text: 2 for a wide
// East Asian one, 0 for a combining mark, 1 for the rest (one it does not
// print included: terminals show those in one cell).
inline int character_columns(char32_t code_point)
{
    const int known = character_widths_plus_one[code_point];
    return known != 0 ? known - 1 : character_columns_asked(code_point);
}

// Lets go of the widths kept, so the next look-ups ask the console again.
void forget_character_widths();

struct text_character {
    std::uint8_t size; // its bytes; 0 when the bytes end before it does
    std::uint8_t columns;
};

// The next character of UTF-8 text at p, as far as `available` goes: a
// well-formed character with its columns, or one byte of one column (shown
// as its PC glyph) for a byte that begins none, a stray continuation, an
// overlong form and the first byte of a C1 control.
inline text_character next_utf8_character(const unsigned char* p, std::size_t available)
{
    if (p[0] < 0x80)
        return {1, 1};
    // The characters of Latin and of East Asian text first: two bytes from
    // C3 (past the C1 controls), three bytes past the shorter forms and the
    // surrogates.
    if (p[0] >= 0xC3 && p[0] <= 0xDF && available >= 2 && (p[1] & 0xC0) == 0x80) {
        const char32_t c = static_cast<char32_t>((p[0] & 0x1F) << 6 | (p[1] & 0x3F));
        return {2, static_cast<std::uint8_t>(character_columns(c))};
    }
    if (p[0] >= 0xE1 && p[0] <= 0xEC && available >= 3 && (p[1] & 0xC0) == 0x80 &&
        (p[2] & 0xC0) == 0x80) {
        const char32_t c =
            static_cast<char32_t>((p[0] & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F));
        return {3, static_cast<std::uint8_t>(character_columns(c))};
    }
    const utf8_shape shape = utf8_examine(p, available);
    if (shape.kind == utf8_kind::incomplete)
        return {0, 0};
    if (shape.kind == utf8_kind::malformed || utf8_is_c1(p, shape.size))
        return {1, 1};
    return {shape.size, static_cast<std::uint8_t>(character_columns(utf8_value(p, shape.size)))};
}
