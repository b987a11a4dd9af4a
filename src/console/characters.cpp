/*
 * Judges text by counting its high bytes, and fills the width table that character_columns reads
 * first. A zero entry there leads to character_columns_asked, which fetches a whole block and
 * marks it in blocks_asked. forget_character_widths zeroes the marked blocks, so later look-ups
 * take that path again.
 */
#include "console/characters.h"

#include <cstring>

#include "machine/dos.h"

std::uint8_t character_widths_plus_one[code_points] = {};

namespace {

bool blocks_asked[code_points / width_block] = {};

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
            // Passes one byte only, so a character starting right after it is still found.
            ++i;
        }
    }
    if (inside == 0 && outside == 0)
        return 0;
    // C3 A9 FF counts 2 inside and 1 outside: UTF-8.
    return outside > inside ? code_page_pc : code_page_utf8;
}

int character_columns_asked(char32_t code_point)
{
    // Rounds down to the block's start: 1F642h gives 1F600h.
    const std::size_t first = code_point / width_block * width_block;
    std::int8_t widths[width_block];
    dos_character_widths(static_cast<std::uint32_t>(first), width_block, widths);
    // Stored values stay within 1 to 3, keeping 0 for "not asked"; a width of -1 is stored as 2,
    // one column.
    for (std::size_t k = 0; k < width_block; ++k)
        character_widths_plus_one[first + k] =
            static_cast<std::uint8_t>(1 + (widths[k] < 0   ? 1
                                           : widths[k] > 2 ? 2
                                                           : widths[k]));
    blocks_asked[first / width_block] = true;
    return character_widths_plus_one[code_point] - 1;
}

void forget_character_widths()
{
    for (std::size_t block = 0; block < code_points / width_block; ++block) {
        // Zeroing an unasked block would touch its pages and take memory.
        if (!blocks_asked[block])
            continue;
        std::memset(character_widths_plus_one + block * width_block, 0, width_block);
        blocks_asked[block] = false;
    }
}
