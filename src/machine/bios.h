// The PC's BIOS services that the pager uses: video (interrupt 10h), the
// keyboard (interrupt 16h) and the equipment word of the data area.
// Plain functions: the binary links the POSIX implementation, the tests link
// the scripted one.
#pragma once

#include <cstdint>
#include <string_view>

// Video function 06h, scroll window up. lines = 0 blanks the whole window;
// the corners are inclusive, attribute fills the blanked cells.
void bios_scroll_up(std::uint8_t lines, std::uint8_t attribute, std::uint8_t top, std::uint8_t left,
                    std::uint8_t bottom, std::uint8_t right);

// Video function 02h, set cursor position. The row and the column are wider
// than the PC's bytes: a window may have more of either than 256.
void bios_set_cursor(std::uint8_t page, std::uint16_t row, std::uint16_t column);

// Video function 00h, set video mode. Clears the screen, normal attributes,
// cursor at the top-left corner.
void bios_set_mode(std::uint8_t mode);

// Keyboard function 00h: waits for a key and removes it, without echo.
// Scan code in the high byte, character code in the low byte; keys without a
// character (cursor and function keys) have character code 0.
// Returns bios_redraw instead when the screen must be drawn again: the window
// changed its size, or the pager was continued after a stop and what it
// showed may have been written over.
std::uint16_t bios_read_key();

// Keyboard function 01h, as far as the pager needs it: the first key typed
// ahead whose character code is one of `characters`, without waiting for one,
// or 0 when none is. That key is taken out; the keys before and after it stay,
// in order, for bios_read_key.
std::uint8_t bios_key_waiting(std::string_view characters);

// No key has this scan code.
inline constexpr std::uint16_t bios_redraw = 0xFF00;

// The screen's size as the BIOS data area holds it: the columns (the word at
// 0040:004Ah) and the last row, rows - 1 (the byte at 0040:0084h, here a
// word: a window may have more rows than 256). On POSIX read from the
// terminal the keys come from, afresh on every call.
std::uint16_t bios_screen_columns();
std::uint16_t bios_screen_last_row();

// The word at 0040:0010. Bits 4-5 give the initial video mode: 11 is the
// 80x25 monochrome adapter.
std::uint16_t bios_equipment_word();

// Whether there is a keyboard to read at all. On POSIX that is the
// controlling terminal, which may be missing (a job without a terminal).
// When there is none, dos_error_class and dos_error_text tell why.
bool bios_keyboard_present();
