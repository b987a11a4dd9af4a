// The console's widths of characters: the C library's, in the user's locale
// (set at start-up), which is what the terminal is told it takes.
#include <cwchar>

#include "machine/dos.h"

void dos_character_widths(std::uint32_t first, std::size_t count, std::int8_t* widths)
{
    for (std::size_t k = 0; k < count; ++k) {
        const int width = wcwidth(static_cast<wchar_t>(first + k));
        widths[k] = static_cast<std::int8_t>(width < 0 ? -1 : width > 2 ? 2 : width);
    }
}
