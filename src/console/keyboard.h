#pragma once

#include <cstdint>

// Waits for a key, once everything shown is on the screen. Callers use the
// low byte, the character code.
std::uint16_t read_key();
