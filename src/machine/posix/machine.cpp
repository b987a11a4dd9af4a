#include "machine/posix/machine.h"

#include <clocale>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

#include "machine/dos.h"
#include "machine/posix/output.h"
#include "machine/posix/signals.h"
#include "machine/posix/state.h"
#include "machine/posix/terminal.h"
#include "machine/posix/video.h"
#include "machine/posix/wait.h"

posix_state posix;

namespace {

// A standard handle closed by whoever started the pager would otherwise be
// taken by the first descriptor the pager opens itself: the signal pipe
// would become standard output, or the terminal standard error, written to
// without the console rules.
void fill_closed_standard_handles()
{
    for (int handle : {dos_stdin, dos_stdout, dos_stderr}) {
        if (fcntl(handle, F_GETFD) != -1)
            continue;
        int fd = open("/dev/null", handle == dos_stdin ? O_RDONLY : O_WRONLY);
        if (fd >= 0 && fd != handle) {
            dup2(fd, handle);
            close(fd);
        }
    }
}

} // namespace

void machine_start()
{
    fill_closed_standard_handles();
    // Only the character type: it tells whether the terminal speaks UTF-8.
    std::setlocale(LC_CTYPE, "");
    // Before the output: whether the terminal takes escape sequences.
    video_start();
    output_start();
    // Before anything can stop the pager or end it.
    posix.settle_output = output_settle;
    // The terminal first: with few descriptors left, the keyboard matters
    // more than the signal pipe.
    terminal_open();
    // Before the terminal is taken, so that a pager stopped in the
    // background while taking it already notices being continued.
    signals_start();
    take_terminal(true);
}

void dos_terminate(int code)
{
    output_settle();
    terminal_restore();
    terminal_close();
    std::exit(code & 0xFF);
}
