// The two screen-clearing routines; start-up picks one from the adapter.
#pragma once

#include <cstdint>

void clear_mono();
void clear_color();

// The routine for this equipment word: mono when bits 4-5 are both set.
void (*clear_routine_for(std::uint16_t equipment_word))();
