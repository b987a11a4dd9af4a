// The PC keyboard's codes for the keys that have no character, named once:
// the POSIX machine gives them for a terminal's sequences, and the pager and
// line entry look past the character code at the few they act on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "control_bytes.h"

// Scan codes, the high byte of a key without a character.
inline constexpr std::uint8_t scan_f1 = 0x3B; // F1 to F10 follow in order
inline constexpr std::uint8_t scan_f11 = 0x85;
inline constexpr std::uint8_t scan_f12 = 0x86;
inline constexpr std::uint8_t scan_home = 0x47;
inline constexpr std::uint8_t scan_up = 0x48;
inline constexpr std::uint8_t scan_page_up = 0x49;
inline constexpr std::uint8_t scan_left = 0x4B;
inline constexpr std::uint8_t scan_centre = 0x4C;
inline constexpr std::uint8_t scan_right = 0x4D;
inline constexpr std::uint8_t scan_end = 0x4F;
inline constexpr std::uint8_t scan_down = 0x50;
inline constexpr std::uint8_t scan_page_down = 0x51;
inline constexpr std::uint8_t scan_insert = 0x52;
inline constexpr std::uint8_t scan_delete = 0x53;
inline constexpr std::uint8_t scan_back_tab = 0x0F;
inline constexpr std::uint8_t scan_space = 0x39;

constexpr std::uint16_t key_without_character(std::uint8_t scan)
{
    return static_cast<std::uint16_t>(scan << 8);
}

inline constexpr std::uint16_t delete_key = key_without_character(scan_delete);

// The character a key types where digits or text are typed: its character
// code, and Backspace for the Delete key, which takes one back the same way.
constexpr unsigned char typed_character(std::uint16_t key)
{
    return key == delete_key ? backspace : static_cast<unsigned char>(key & 0xFF);
}

namespace pc_keys_detail {

// The keys of the PC's keyboard that Alt gave a key without a character
// for, by the characters they type (US layout, Shift and without): each row
// from its first scan code on, one code a key.
struct alt_row {
    std::string_view plain;
    std::string_view shifted;
    std::uint8_t first_scan;
};

inline constexpr alt_row alt_rows[] = {
    {"qwertyuiop[]", "QWERTYUIOP{}", 0x10},
    {"asdfghjkl;'`", "ASDFGHJKL:\"~", 0x1E},
    {"\\zxcvbnm,./", "|ZXCVBNM<>?", 0x2B},
    {"1234567890-=", "!@#$%^&*()_+", 0x78},
};

} // namespace pc_keys_detail

// What Alt with the key that types this character gave: a key without a
// character, the same with Shift held as without. 0 when the character is on
// no such key. (Alt with the space bar gave a space, as the bar alone.)
constexpr std::uint16_t alt_key_for(unsigned char character)
{
    for (const pc_keys_detail::alt_row& row : pc_keys_detail::alt_rows) {
        for (std::size_t i = 0; i < row.plain.size(); ++i)
            if (static_cast<unsigned char>(row.plain[i]) == character ||
                static_cast<unsigned char>(row.shifted[i]) == character)
                return key_without_character(static_cast<std::uint8_t>(row.first_scan + i));
    }
    return 0;
}

// Whether a key is Alt with a character's key: it types nothing.
constexpr bool alt_key(std::uint16_t key)
{
    if ((key & 0xFF) != 0)
        return false;
    unsigned scan = key >> 8;
    for (const pc_keys_detail::alt_row& row : pc_keys_detail::alt_rows)
        if (scan >= row.first_scan && scan < row.first_scan + row.plain.size())
            return true;
    return false;
}
