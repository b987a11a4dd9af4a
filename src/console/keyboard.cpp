#include "console/keyboard.h"

#include "console/screen.h"
#include "machine/bios.h"

std::uint16_t read_key()
{
    screen_flush_console();
    return bios_read_key();
}
