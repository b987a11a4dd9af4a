// The control bytes the program acts on, named once: as the PC's keyboard
// gives them, as text holds them, and as a terminal sends them.
#pragma once

inline constexpr unsigned char nul = 0;       // NUL: shown as nothing, and taking no column
inline constexpr unsigned char bell = 7;      // BEL: rings
inline constexpr unsigned char ctrl_g = 7;    // the key that abandons a count or an entry
inline constexpr unsigned char backspace = 8; // BS: back one column; the key that takes one back
inline constexpr unsigned char tab = 9;       // TAB: on to the next multiple of 8
inline constexpr unsigned char lf = 10;       // LF: the newline; Ctrl-J
inline constexpr unsigned char cr = 13;       // CR: back to column 0; Enter
inline constexpr unsigned char ctrl_z = 26;   // the end of a text document
inline constexpr unsigned char esc = 27;      // ESC: begins a terminal's sequences; a key alone
inline constexpr unsigned char del = 127;     // DEL: what most terminals send for Backspace
