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
// use and kept: the block path may look one up for every character.
inline constexpr std::size_t width_block = 256;
inline constexpr std::size_t width_blocks = 0x110000 / width_block;
extern const std::uint8_t* character_width_blocks[width_blocks];
const std::uint8_t* character_width_block(char32_t code_point); // fills it

// The columns the console gives a character of UTF-8 text: 2 for a wide
// East Asian one, 0 for a combining mark, 1 for the rest (one it does not
// print included: terminals show those in one cell).
inline int character_columns(char32_t code_point)
{
    const std::uint8_t* block = character_width_blocks[code_point / width_block];
    if (!block)
        block = character_width_block(code_point);
    return block[code_point % width_block];
}

// Lets go of the widths kept, so the next look-ups ask the console again.
void forget_character_widths();

// The entries utf8_text_run keeps for the characters of two and of three
// bytes, found by their bytes as a little-endian load puts them (the lead
// lowest): the columns plus utf8_entry_known; 0 while not asked, and for a
// shorter form, a surrogate or a C1 control. utf8_text_run asks on first
// sight of a block, so the block path may read them and leave the rest to it.
inline constexpr unsigned utf8_entry_known = 16;
extern const std::uint8_t* const utf8_two_byte_entries;   // 0x800 of them
extern const std::uint8_t* const utf8_three_byte_entries; // 0x10000
// The leads of two bytes (bit = the lead's low five bits) whose 64
// characters are all asked and all take one column.
extern const std::uint32_t& utf8_simple_two_byte_leads;
inline std::size_t utf8_two_byte_index(std::uint32_t v)
{
    return (v & 0x1Fu) | (v >> 3 & 0x07E0u);
}
inline std::size_t utf8_three_byte_index(std::uint32_t v)
{
    return (v & 0x0Fu) | (v >> 4 & 0x03F0u) | (v >> 6 & 0xFC00u);
}

// What utf8_text_run took: bytes and the columns they take.
struct text_run {
    std::size_t size;
    std::uint32_t columns; // 32 bits, so that the whole is handed back in two registers
    bool full = false;     // it stopped at a character of one column or more that does not fit
};

// The run of UTF-8 text at `in` that needs no decision, as far as
// `available` goes: printable ASCII and well-formed characters of two and
// three bytes (no C1 control), each as long as it fits in `most_columns`
// (one of no column always does) and ends within `most_bytes`. Stops before
// anything else: a control byte, a byte that begins no such character, one
// cut short by the end. The bytes are copied to `to` in blocks, past the
// run too: 64 bytes may be loaded past `available` and stored past
// `most_bytes`.
text_run utf8_text_run(const unsigned char* in, std::size_t available, std::size_t most_columns,
                       std::size_t most_bytes, unsigned char* to);

// utf8_text_run row after row, as the display shows them: after each row
// that ends full or at a line's end (the LF taken), CR LF, up to
// `most_lines` of them; each row but the first from column 0, with
// `row_columns`. A row starts only while no more than `room` bytes are
// written; `most_bytes` of each is what room leaves, and 64 more. Stops as
// utf8_text_run does, at the end of a row that ends neither way or that
// would end the last line allowed, or after a line's end past the room.
struct text_rows {
    std::size_t size;       // the bytes taken
    std::size_t written;    // the bytes written to `to`
    std::uint32_t columns;  // those of the last row
    std::uint32_t lines;    // the rows ended (each with CR LF)
    bool full;              // the last row stopped at a character that does not fit
    bool room_used;         // it stopped after a line's end, the room used
};
text_rows utf8_text_rows(const unsigned char* in, std::size_t available, std::size_t first_columns,
                         std::size_t row_columns, std::uint32_t most_lines, std::size_t room, unsigned char* to);

// The ways utf8_text_run may count East Asian text: by SSE2 with the
// instruction that packs bits (where the processor has AVX as well), or by
// SSE2 alone. It takes the widest the processor has; tests narrow it to
// check the other.
enum class text_run_width : std::uint8_t { sse2, pext };
void utf8_text_runs_at_most(text_run_width widest);

struct text_character {
    std::uint8_t size;   // its bytes; 0 when the bytes end before it does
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
