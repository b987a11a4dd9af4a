#include "console/characters.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "machine/dos.h"

const std::uint8_t* character_width_blocks[width_blocks] = {};

namespace {

// The columns of the characters of three bytes, looked up straight from
// their bytes: by the lead's low four bits and the other two bytes' low six,
// where a little-endian load of the character puts them, without putting
// the code point together. 0 while not asked; one more than the columns of
// a character; 0 also for the shorter forms and the surrogates, which the
// general rule takes. Asked for 256 code points at a time, as the console's
// widths are.
constexpr std::size_t three_byte_entries = std::size_t{1} << 18;
std::uint8_t three_byte_widths[three_byte_entries];
bool three_byte_widths_asked[0x10000 / width_block];
bool any_three_byte_widths_asked = false;

// The bytes of a character of three bytes, loaded as they lie (with one
// byte after them).
inline std::uint32_t load_32(const unsigned char* p)
{
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline std::size_t three_byte_index(std::uint32_t v)
{
    return (v & 0x0Fu) << 14 | (v >> 8 & 0x3F3Fu);
}

// Which 256 code points the character whose bytes are v is among.
inline std::size_t three_byte_block(std::uint32_t v)
{
    return (v & 0x0Fu) << 4 | (v >> 10 & 0x0Fu);
}

// Asks for them.
void ask_three_byte_widths(std::uint32_t v)
{
    const auto code_point = static_cast<char32_t>((v & 0x0Fu) << 12 | (v >> 2 & 0x0FC0u) | (v >> 16 & 0x3Fu));
    const char32_t first = code_point & ~static_cast<char32_t>(width_block - 1);
    for (char32_t c = first; c < first + width_block; ++c) {
        const auto bytes = static_cast<std::uint32_t>(0xE0 | c >> 12) | static_cast<std::uint32_t>(0x80 | (c >> 6 & 0x3F)) << 8 |
                           static_cast<std::uint32_t>(0x80 | (c & 0x3F)) << 16;
        const bool simple = c >= 0x800 && (c < 0xD800 || c > 0xDFFF);
        three_byte_widths[three_byte_index(bytes)] =
            simple ? static_cast<std::uint8_t>(character_columns(c) + 1) : 0;
    }
    three_byte_widths_asked[three_byte_block(v)] = true;
    any_three_byte_widths_asked = true;
}

} // namespace

std::uint16_t code_page_of_text(const unsigned char* bytes, std::size_t size)
{
    std::size_t inside = 0;
    std::size_t outside = 0;
    std::size_t i = 0;
    while (i < size) {
        if (bytes[i] < 0x80) {
            ++i;
            continue;
        }
        const utf8_shape shape = utf8_examine(bytes + i, size - i);
        if (shape.kind == utf8_kind::incomplete) {
            inside += size - i;
            break;
        }
        if (shape.kind == utf8_kind::character) {
            inside += shape.size;
            i += shape.size;
        } else {
            ++outside;
            ++i;
        }
    }
    if (inside == 0 && outside == 0)
        return 0;
    return outside > inside ? code_page_pc : code_page_utf8;
}

const std::uint8_t* character_width_block(char32_t code_point)
{
    const std::size_t index = code_point / width_block;
    std::int8_t widths[width_block];
    dos_character_widths(static_cast<std::uint32_t>(index * width_block), width_block, widths);
    auto* block = new std::uint8_t[width_block];
    for (std::size_t k = 0; k < width_block; ++k)
        block[k] = widths[k] < 0 ? 1 : widths[k] > 2 ? 2 : static_cast<std::uint8_t>(widths[k]);
    character_width_blocks[index] = block;
    return block;
}

void forget_character_widths()
{
    if (any_three_byte_widths_asked) {
        std::memset(three_byte_widths, 0, sizeof three_byte_widths);
        std::memset(three_byte_widths_asked, 0, sizeof three_byte_widths_asked);
    }
    any_three_byte_widths_asked = false;
    for (const std::uint8_t*& block : character_width_blocks) {
        delete[] block;
        block = nullptr;
    }
}

text_run utf8_text_run(const unsigned char* in, std::size_t available, std::size_t most_columns,
                       std::size_t most_bytes, unsigned char* to)
{
    const std::size_t limit = std::min(available, most_bytes);
    std::size_t at = 0;   // the bytes taken
    std::size_t left = most_columns; // the columns left
    while (at < limit) {
        // A block of 64 copied whole; the characters that end in it taken.
        const std::size_t block_end = std::min(at + 64, limit);
        // Every byte below a space or from 80h up, a bit each.
        std::uint64_t special = 0;
#if defined(__SSE2__)
        const __m128i space = _mm_set1_epi8(' ');
        for (int k = 0; k < 4; ++k) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at + 16 * k));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at + 16 * k), x);
            special |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(space, x))))
                       << (16 * k);
        }
#else
        std::memcpy(to + at, in + at, 64);
        for (std::size_t k = 0; k < 64; ++k)
            special |= static_cast<std::uint64_t>(in[at + k] < 0x20 || in[at + k] >= 0x80) << k;
#endif
        std::size_t next = at;
        while (next < block_end) {
            const std::uint64_t rest = special >> (next - at);
            if ((rest & 1) == 0) {
                // Printable ASCII up to the next byte that is not.
                const std::size_t plain = std::min(rest != 0 ? static_cast<std::size_t>(__builtin_ctzll(rest))
                                                             : 64 - (next - at),
                                                   block_end - next);
                if (plain > left)
                    return {next + left, most_columns};
                left -= plain;
                next += plain;
                continue;
            }
            std::uint32_t v = load_32(in + next);
            if ((v & 0xC0C0F0u) == 0x8080E0u) {
                // Characters of three bytes one after another, as East
                // Asian text is.
                bool straddles = false;
                for (;;) {
                    if (next + 3 > block_end) {
                        if (next + 3 > limit)
                            return {next, most_columns - left}; // cut short
                        straddles = true;
                        break;
                    }
                    const unsigned entry = three_byte_widths[three_byte_index(v)];
                    if (entry - 1 > left) {
                        if (entry == 0 && !three_byte_widths_asked[three_byte_block(v)]) {
                            ask_three_byte_widths(v);
                            continue;
                        }
                        return {next, most_columns - left}; // it does not fit, or it is not simple
                    }
                    left -= entry - 1;
                    next += 3;
                    v = load_32(in + next);
                    if ((v & 0xC0C0F0u) != 0x8080E0u)
                        break;
                }
                if (straddles)
                    break; // it ends in the next block
                continue;
            }
            const unsigned lead = v & 0xFFu;
            if ((v & 0xC0E0u) != 0x80C0u)
                return {next, most_columns - left}; // a control byte, or no character of this run
            const auto code_point = static_cast<char32_t>((lead & 0x1Fu) << 6 | (v >> 8 & 0x3Fu));
            if (code_point < 0xA0 || next + 2 > limit)
                return {next, most_columns - left}; // a shorter form or a C1 control
            if (next + 2 > block_end)
                break;
            const auto width = static_cast<std::size_t>(character_columns(code_point));
            if (width > left)
                return {next, most_columns - left};
            left -= width;
            next += 2;
        }
        at = next;
    }
    return {at, most_columns - left};
}
