// What the console's two code pages are made of, as both sides of the
// machine seam must agree on it: the pager counts the columns of what it
// writes, the console shows it. Code page 437 is the PC's own, one cell for
// every byte. Code page 65001 is UTF-8: a well-formed character is shown as
// itself, a byte that is not part of one as the PC's glyph for it. In both,
// a colour sequence (Select Graphic Rendition, as the PC's ANSI console
// driver took it) takes no cell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr std::uint16_t code_page_pc = 437;
inline constexpr std::uint16_t code_page_utf8 = 65001;

// What the bytes at p hold (p[0] from 80h up), as far as `available` goes.
enum class utf8_kind : std::uint8_t {
    character,  // a well-formed character of `size` bytes
    malformed,  // p[0] does not begin one
    incomplete, // it could still begin one: the bytes end first
};

struct utf8_shape {
    utf8_kind kind;
    std::uint8_t size; // bytes of the character, when kind is character
};

// Only the shortest form of a character, no surrogate and nothing above
// U+10FFFF counts: the lead byte bounds the second byte's range, and every
// later byte is a plain continuation. Decided at the first byte that breaks
// the pattern, so a bad sequence is never waited on.
constexpr utf8_shape utf8_examine(const unsigned char* p, std::size_t available)
{
    const unsigned char lead = p[0];
    std::uint8_t size = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        size = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        size = 3;
        if (lead == 0xE0)
            low = 0xA0; // shorter forms
        else if (lead == 0xED)
            high = 0x9F; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        size = 4;
        if (lead == 0xF0)
            low = 0x90; // shorter forms
        else if (lead == 0xF4)
            high = 0x8F; // above U+10FFFF
    } else {
        return {utf8_kind::malformed, 0};
    }
    for (std::size_t k = 1; k < size; ++k) {
        if (k >= available)
            return {utf8_kind::incomplete, 0};
        if (p[k] < low || p[k] > high)
            return {utf8_kind::malformed, 0};
        low = 0x80;
        high = 0xBF;
    }
    return {utf8_kind::character, size};
}

// A C1 control (U+0080 to U+009F) is well-formed, but a terminal would obey
// it: the console shows its two bytes as two glyphs, and the pager counts two
// columns for it.
constexpr bool utf8_is_c1(const unsigned char* p, std::size_t size)
{
    return size == 2 && p[0] == 0xC2 && p[1] <= 0x9F;
}

// The code point of a well-formed character of `size` bytes.
constexpr char32_t utf8_value(const unsigned char* p, std::size_t size)
{
    switch (size) {
    case 2:
        return static_cast<char32_t>((p[0] & 0x1F) << 6 | (p[1] & 0x3F));
    case 3:
        return static_cast<char32_t>((p[0] & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F));
    case 4:
        return static_cast<char32_t>((p[0] & 0x07) << 18 | (p[1] & 0x3F) << 12 |
                                     (p[2] & 0x3F) << 6 | (p[3] & 0x3F));
    default:
        return p[0];
    }
}

// A colour sequence: ESC, '[', digits, ';' and ':', then 'm'; at most this
// many bytes in all. Anything longer, or holding any other byte, is not one,
// and its ESC stays a glyph like every other escape.
inline constexpr std::size_t sgr_longest = 64;

enum class sgr_kind : std::uint8_t {
    sgr,        // a colour sequence of `size` bytes
    other,      // p[0] does not begin one
    incomplete, // it could still begin one: the bytes end first
};

struct sgr_shape {
    sgr_kind kind;
    std::uint8_t size; // bytes of the sequence, when kind is sgr
};

// What the bytes at p hold (p[0] is ESC), as far as `available` goes.
constexpr sgr_shape sgr_examine(const unsigned char* p, std::size_t available)
{
    if (available < 2)
        return {sgr_kind::incomplete, 0};
    if (p[1] != '[')
        return {sgr_kind::other, 0};
    for (std::size_t k = 2; k < sgr_longest; ++k) {
        if (k >= available)
            return {sgr_kind::incomplete, 0};
        const unsigned char c = p[k];
        if (c == 'm')
            return {sgr_kind::sgr, static_cast<std::uint8_t>(k + 1)};
        if (!((c >= '0' && c <= '9') || c == ';' || c == ':'))
            return {sgr_kind::other, 0};
    }
    return {sgr_kind::other, 0};
}

// A sequence that erases part of the screen: ESC [ K or ESC [ J, with a 0, 1,
// 2 (or for J, 3) between. A document's would erase what the pager showed,
// so its bytes are left out; `size` is its bytes when kind is sgr.
constexpr sgr_shape erase_examine(const unsigned char* p, std::size_t available)
{
    if (available < 2)
        return {sgr_kind::incomplete, 0};
    if (p[1] != '[')
        return {sgr_kind::other, 0};
    if (available < 3)
        return {sgr_kind::incomplete, 0};
    if (p[2] == 'K' || p[2] == 'J')
        return {sgr_kind::sgr, 3};
    if (p[2] < '0' || p[2] > '3')
        return {sgr_kind::other, 0};
    if (available < 4)
        return {sgr_kind::incomplete, 0};
    if (p[3] == 'J' || (p[3] == 'K' && p[2] != '3'))
        return {sgr_kind::sgr, 4};
    return {sgr_kind::other, 0};
}

// Whether the well-formed character of `size` bytes at p is one of the
// controls of bidirectional text (U+061C, U+200E, U+200F, U+202A to U+202E,
// U+2066 to U+2069), which would make a terminal reorder what it shows.
constexpr bool utf8_is_bidi_control(const unsigned char* p, std::size_t size)
{
    if (size == 2)
        return p[0] == 0xD8 && p[1] == 0x9C;
    if (size != 3 || p[0] != 0xE2)
        return false;
    if (p[1] == 0x80)
        return p[2] == 0x8E || p[2] == 0x8F || (p[2] >= 0xAA && p[2] <= 0xAE);
    return p[1] == 0x81 && p[2] >= 0xA6 && p[2] <= 0xA9;
}

// What shows in the place of such a control: U+FFFD, one column.
inline constexpr unsigned char utf8_replacement[3] = {0xEF, 0xBF, 0xBD};

// The PC's glyphs for a lone CR and a BS that overstrikes nothing, as UTF-8:
// where today's console shows them rather than obey them, so that no byte of
// a document moves the cursor back over what it showed.
inline constexpr unsigned char utf8_glyph_of_cr[3] = {0xE2, 0x99, 0xAA}; // U+266A
inline constexpr unsigned char utf8_glyph_of_bs[3] = {0xE2, 0x97, 0x98}; // U+25D8

// The glyph shown in place of a document's byte that today's console does
// not obey (CR, BS, or the first byte of a control of bidirectional text).
constexpr const unsigned char* utf8_glyph_in_place_of(unsigned char first)
{
    return first == 13 ? utf8_glyph_of_cr : first == 8 ? utf8_glyph_of_bs : utf8_replacement;
}

// Whether a colour sequence sets everything back to normal on its way
// (a parameter that is 0 or empty, not inside a colour's own numbers), and
// whether it does nothing else.
struct sgr_reading {
    bool resets;
    bool only_resets;
};

constexpr sgr_reading sgr_read(const unsigned char* sequence, std::size_t size)
{
    sgr_reading reading{false, true};
    bool colour_kind_next = false; // after 38, 48 or 58: 5 (one number follows) or 2 (three)
    int colour_numbers = 0;        // numbers still belonging to that colour
    // The parameters lie between "ESC [" and "m".
    const std::size_t end = size - 1;
    std::size_t i = 2;
    for (;;) {
        const std::size_t from = i;
        while (i < end && sequence[i] != ';')
            ++i;
        bool sub_parameters = false;
        int code = 0;
        for (std::size_t k = from; k < i && !sub_parameters; ++k) {
            if (sequence[k] == ':')
                sub_parameters = true;
            else if (code < 1000)
                code = code * 10 + (sequence[k] - '0');
        }
        if (colour_kind_next) {
            colour_kind_next = false;
            colour_numbers = code == 5 ? 1 : code == 2 ? 3 : 0;
        } else if (colour_numbers > 0) {
            --colour_numbers;
        } else if (i == from || code == 0) {
            reading.resets = true;
        } else {
            reading.only_resets = false;
            colour_kind_next = !sub_parameters && (code == 38 || code == 48 || code == 58);
        }
        if (i >= end)
            break;
        ++i; // the ';'
    }
    return reading;
}

// The colour sequences in force, as one string that sets them all again,
// after one more: a sequence that sets everything back starts it afresh;
// beyond this many bytes the oldest sequences are let go.
inline constexpr std::size_t sgr_kept_most = 1024;

inline void sgr_keep(std::string& in_force, const unsigned char* sequence, std::size_t size)
{
    const sgr_reading reading = sgr_read(sequence, size);
    if (reading.resets)
        in_force.clear();
    if (!reading.only_resets)
        in_force.append(reinterpret_cast<const char*>(sequence), size);
    if (in_force.size() > sgr_kept_most)
        in_force.erase(0, in_force.find('\x1b', in_force.size() - sgr_kept_most));
}
