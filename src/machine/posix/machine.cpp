#include "machine/posix/machine.h"

#include <clocale>
#include <csignal>
#include <cstdlib>

#include "machine/dos.h"
#include "machine/posix/output.h"
#include "machine/posix/signals.h"
#include "machine/posix/terminal.h"
#include "machine/posix/video.h"

void machine_start()
{
    // Only the character type: it tells whether the terminal speaks UTF-8.
    std::setlocale(LC_CTYPE, "");
    output_start();
    video_start();
    // Before the terminal is taken, so that a pager stopped in the
    // background while taking it already notices being continued.
    signals_start();
    terminal_open();
    terminal_take(true);
}

void end_terminal_lost()
{
    terminal_restore();
    terminal_mark_lost();
    terminal_close();
    end_by_signal(SIGHUP);
}

void dos_terminate(int code)
{
    output_settle();
    terminal_restore();
    terminal_close();
    std::exit(code & 0xFF);
}
