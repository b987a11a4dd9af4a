// The DOS file services: documents are plain descriptors with 64-bit offsets.
#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "machine/dos.h"
#include "machine/posix/machine.h"
#include "machine/posix/signals.h"
#include "machine/posix/terminal.h"

static_assert(sizeof(off_t) == 8, "documents past 2 GiB need a 64-bit off_t");

bool dos_is_device(int handle)
{
    return isatty(handle) != 0;
}

int dos_open(const char* name)
{
    // Close-on-exec: a command started from the pager does not inherit the
    // documents. No controlling terminal is taken from a device name.
    int fd = open(name, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return -1;
    // A folder has no text; a terminal's text would be the very keys the
    // pager waits for.
    struct stat info {};
    if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode) || isatty(fd)) {
        close(fd);
        return -1;
    }
    return fd;
}

namespace {

// A pipe or a device can keep a read waiting for as long as its writer
// likes. The user may meanwhile close the terminal, and with SIGHUP ignored
// nothing else would tell: watch the terminal too while waiting.
void wait_until_readable(int handle)
{
    struct stat info {};
    if (fstat(handle, &info) == 0 && S_ISREG(info.st_mode))
        return;
    int terminal = terminal_fd();
    if (terminal < 0)
        return;
    for (;;) {
        signals_act(false);
        pollfd watched[3] = {{handle, POLLIN, 0}, {terminal, 0, 0}, {signals_wake_fd(), POLLIN, 0}};
        if (poll(watched, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (watched[2].revents & POLLIN) {
            signals_drain_wake();
            continue; // acted on at the top
        }
        if (watched[1].revents & (POLLHUP | POLLERR | POLLNVAL))
            end_terminal_lost();
        if (watched[0].revents != 0)
            return;
    }
}

} // namespace

long dos_read(int handle, void* buffer, std::size_t size)
{
    wait_until_readable(handle);
    for (;;) {
        signals_act(false);
        ssize_t got = read(handle, buffer, size);
        if (got >= 0)
            return static_cast<long>(got);
        if (errno != EINTR)
            return -1;
    }
}

std::int64_t dos_seek(int handle, std::int64_t offset)
{
    off_t at = lseek(handle, static_cast<off_t>(offset), SEEK_SET);
    return at < 0 ? -1 : static_cast<std::int64_t>(at);
}

void dos_close(int handle)
{
    close(handle);
}
