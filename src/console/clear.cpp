#include "console/clear.h"

#include "console/screen.h"
#include "machine/bios.h"

namespace {

void clear_in_mode(std::uint8_t mode)
{
    screen_flush_console();
    // A clear starts a screen: it follows the window's size as it is now.
    screen_read_window();
    bios_scroll_up(0, 0x00, 0, 0, 25, 80);
    bios_set_cursor(0, 0, 0);
    bios_set_mode(mode & 0x07);
    screen_cleared();
}

} // namespace

void clear_mono()
{
    clear_in_mode(7);
}

void clear_color()
{
    clear_in_mode(2);
}

void (*clear_routine_for(std::uint16_t equipment_word))()
{
    return (equipment_word & 0x30) == 0x30 ? clear_mono : clear_color;
}
