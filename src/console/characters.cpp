#include "console/characters.h"

#include "machine/dos.h"

const std::uint8_t* character_width_blocks[width_blocks] = {};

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
    for (const std::uint8_t*& block : character_width_blocks) {
        delete[] block;
        block = nullptr;
    }
}
