#include "console/keyboard.h"

#include "console/screen.h"
#include "machine/bios.h"

std::uint16_t read_key()
{
    screen_flush_console();
    for (;;) {
        std::uint16_t key = bios_read_key();
        if (key != bios_redraw)
            return key;
        // Not a key: the screen is drawn again and the wait goes on.
        screen_repaint();
    }
}
