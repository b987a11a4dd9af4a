#pragma once

#include <cstdint>

// Waits for a key, once everything shown is on the screen. Callers use the
// low byte, the character code. When the window changes its size, or the
// pager is continued after a stop, the screen is drawn again meanwhile.
std::uint16_t read_key();
