// What a byte meant for the PC's console becomes on a POSIX terminal.
//
// Three outcomes for a byte: it goes through as it is (printable ASCII and
// the five controls whose effect the pager counts on), it starts a UTF-8
// character that goes through whole, or it is shown as the glyph the PC drew
// for it. Nothing else reaches the terminal, so no file can make ESC or a C1
// control out of its bytes.
#include "machine/screen_text.h"

#include <array>
#include <cstdint>

namespace {

// The PC's glyph for every byte, as code points. The low half is ASCII
// except for the controls, which the PC drew as pictures; byte 0 drew nothing.
constexpr std::array<char16_t, 256> cp437_code_points = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C, // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027, // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F, // 28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, // 38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, // 48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057, // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F, // 58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F, // 68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077, // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, // 78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0, // F8
};

// A glyph kept ready as UTF-8, so showing one is a single append. Every
// code point above is in the Basic Multilingual Plane: three bytes at most.
struct glyph {
    char text[4];       // UTF-8, NUL-terminated
    std::uint8_t size;  // bytes in text, without the NUL
};

constexpr glyph encode(char16_t code_point)
{
    glyph g{};
    if (code_point < 0x80) {
        g.text[0] = static_cast<char>(code_point);
        g.size = 1;
    } else if (code_point < 0x800) {
        g.text[0] = static_cast<char>(0xC0 | (code_point >> 6));
        g.text[1] = static_cast<char>(0x80 | (code_point & 0x3F));
        g.size = 2;
    } else {
        g.text[0] = static_cast<char>(0xE0 | (code_point >> 12));
        g.text[1] = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        g.text[2] = static_cast<char>(0x80 | (code_point & 0x3F));
        g.size = 3;
    }
    return g;
}

constexpr std::array<glyph, 256> make_glyphs()
{
    std::array<glyph, 256> glyphs{};
    for (std::size_t i = 0; i < glyphs.size(); ++i)
        glyphs[i] = encode(cp437_code_points[i]);
    return glyphs;
}

constexpr std::array<glyph, 256> glyphs = make_glyphs();

// TAB, BEL, BS, CR and LF: the pager counts on what the terminal does with
// them, the same thing the PC's console did.
constexpr bool is_kept_control(unsigned char byte)
{
    return byte == 7 || byte == 8 || byte == 9 || byte == 10 || byte == 13;
}

// Bytes that go through unchanged on their own, whatever follows them. The
// fast path copies runs of these in one append.
constexpr std::array<bool, 256> make_plain(bool utf8)
{
    std::array<bool, 256> plain{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        auto b = static_cast<unsigned char>(byte);
        plain[byte] = (b >= 0x20 && b < 0x7F) || is_kept_control(b) || (!utf8 && b >= 0xA0);
    }
    return plain;
}

constexpr std::array<bool, 256> plain_utf8 = make_plain(true);
constexpr std::array<bool, 256> plain_other = make_plain(false);

void append_glyph(unsigned char byte, std::string& out)
{
    out.append(glyphs[byte].text, glyphs[byte].size);
}

// What the bytes at p (p[0] at 0x80 or above) hold, as far as they go.
enum class sequence_kind { character, malformed, incomplete };

struct sequence {
    sequence_kind kind;
    std::size_t size;  // bytes of the character, when kind is character
};

// Only the shortest form of a character, no surrogate and nothing above
// U+10FFFF counts: the lead byte bounds the second byte's range, and every
// later byte is a plain continuation. Decided at the first byte that breaks
// the pattern, so a bad sequence is never held back.
sequence examine(const unsigned char* p, std::size_t available)
{
    const unsigned char lead = p[0];
    std::size_t size = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        size = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        size = 3;
        if (lead == 0xE0)
            low = 0xA0;   // shorter forms
        else if (lead == 0xED)
            high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        size = 4;
        if (lead == 0xF0)
            low = 0x90;   // shorter forms
        else if (lead == 0xF4)
            high = 0x8F;  // above U+10FFFF
    } else {
        return {sequence_kind::malformed, 0};
    }

    for (std::size_t k = 1; k < size; ++k) {
        if (k >= available)
            return {sequence_kind::incomplete, 0};
        if (p[k] < low || p[k] > high)
            return {sequence_kind::malformed, 0};
        low = 0x80;
        high = 0xBF;
    }
    return {sequence_kind::character, size};
}

// A whole character goes through, unless it is a C1 control (C2 80 to C2 9F):
// a terminal would obey that, so its two bytes are shown as glyphs instead.
void append_character(const unsigned char* p, std::size_t size, std::string& out)
{
    if (size == 2 && p[0] == 0xC2 && p[1] <= 0x9F) {
        append_glyph(p[0], out);
        append_glyph(p[1], out);
        return;
    }
    out.append(reinterpret_cast<const char*>(p), size);
}

} // namespace

const char* cp437_glyph(unsigned char byte)
{
    return glyphs[byte].text;
}

void screen_text::translate(const unsigned char* data, std::size_t size, std::string& out)
{
    if (!utf8_) {
        // Without UTF-8 the terminal cannot be given the PC's glyphs; a
        // byte it would not print shows as '?', byte 0 as the PC's blank.
        std::size_t i = 0;
        while (i < size) {
            std::size_t run = i;
            while (run < size && plain_other[data[run]])
                ++run;
            out.append(reinterpret_cast<const char*>(data + i), run - i);
            if (run == size)
                return;
            out += data[run] == 0 ? ' ' : '?';
            i = run + 1;
        }
        return;
    }

    std::size_t i = 0;

    // A sequence begun by an earlier call is settled first, with as many of
    // these bytes as it needs.
    while (held_size_ > 0) {
        unsigned char joined[4];
        std::size_t joined_size = 0;
        for (std::size_t k = 0; k < held_size_; ++k)
            joined[joined_size++] = held_[k];
        for (std::size_t k = 0; k < size && joined_size < 4; ++k)
            joined[joined_size++] = data[k];

        const sequence s = examine(joined, joined_size);
        if (s.kind == sequence_kind::incomplete) {
            // Every byte given so far fits: keep them all and wait.
            for (std::size_t k = 0; k < size; ++k)
                held_[held_size_++] = data[k];
            return;
        }
        if (s.kind == sequence_kind::character) {
            append_character(joined, s.size, out);
            i = s.size - held_size_;
            held_size_ = 0;
            break;
        }
        // Malformed: the first held byte is a glyph, the rest are looked at
        // again from the start.
        append_glyph(held_[0], out);
        for (std::size_t k = 1; k < held_size_; ++k)
            held_[k - 1] = held_[k];
        --held_size_;
    }

    while (i < size) {
        std::size_t run = i;
        while (run < size && plain_utf8[data[run]])
            ++run;
        out.append(reinterpret_cast<const char*>(data + i), run - i);
        if (run == size)
            return;
        i = run;

        const unsigned char byte = data[i];
        if (byte < 0x80) {
            append_glyph(byte, out);
            ++i;
            continue;
        }
        const sequence s = examine(data + i, size - i);
        if (s.kind == sequence_kind::character) {
            append_character(data + i, s.size, out);
            i += s.size;
        } else if (s.kind == sequence_kind::malformed) {
            append_glyph(byte, out);
            ++i;
        } else {
            // The start of a character that the next call may complete; at
            // most three bytes, or it would have been decided.
            for (; i < size; ++i)
                held_[held_size_++] = data[i];
        }
    }
}

void screen_text::finish(std::string& out)
{
    for (std::size_t k = 0; k < held_size_; ++k)
        append_glyph(held_[k], out);
    held_size_ = 0;
}
