// The DOS file services: documents are plain descriptors with 64-bit offsets.
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "machine/dos.h"
#include "machine/posix/state.h"
#include "machine/posix/wait.h"

static_assert(sizeof(off_t) == 8, "documents past 2 GiB need a 64-bit off_t");

namespace {

long failed(int error)
{
    posix.last_error = error;
    return -1;
}

} // namespace

bool dos_is_device(int handle)
{
    return isatty(handle) != 0;
}

bool dos_can_seek(int handle)
{
    struct stat info {};
    return fstat(handle, &info) == 0 && (S_ISREG(info.st_mode) || S_ISBLK(info.st_mode));
}

int dos_open(const char* name)
{
    // Close-on-exec: a command started from the pager does not inherit the
    // documents. No controlling terminal is taken from a device name. A FIFO
    // keeps the open waiting for a writer: through the wait, so a signal
    // meanwhile is acted on and the open made again.
    long fd = blocking_call({}, [&] { return open(name, O_RDONLY | O_CLOEXEC | O_NOCTTY); });
    if (fd < 0)
        return static_cast<int>(failed(errno));
    // A folder has no text; a terminal's text would be the very keys the
    // pager waits for: it is busy being the keyboard, which is what the
    // message then says (the system's words for "not a terminal" would not
    // be true).
    struct stat info {};
    int refused = fstat(static_cast<int>(fd), &info) != 0 ? errno
                  : S_ISDIR(info.st_mode)                 ? EISDIR
                  : isatty(static_cast<int>(fd))          ? EBUSY
                                                          : 0;
    if (refused != 0) {
        close(static_cast<int>(fd));
        return static_cast<int>(failed(refused));
    }
    // A document is mostly read straight on, one block after the other: the
    // system may read further ahead of the pager's reads. Only a hint, so a
    // refusal changes nothing.
    if (S_ISREG(info.st_mode))
        posix_fadvise(static_cast<int>(fd), 0, 0, POSIX_FADV_SEQUENTIAL);
    descriptor_forget(static_cast<int>(fd));
    return static_cast<int>(fd);
}

long dos_read(int handle, void* buffer, std::size_t size)
{
    // A pipe or a device can keep a read waiting for as long as its writer
    // likes; the user may meanwhile press Ctrl-Z or close the terminal. A
    // file never does.
    wait_request request{
        .fd = handle, .events = POLLIN, .never_blocks = descriptor_never_blocks(handle)};
    long got = blocking_call(request, [&] { return read(handle, buffer, size); });
    return got < 0 ? failed(errno) : got;
}

std::int64_t dos_seek(int handle, std::int64_t offset)
{
    off_t at = lseek(handle, static_cast<off_t>(offset), SEEK_SET);
    return at < 0 ? failed(errno) : static_cast<std::int64_t>(at);
}

std::int64_t dos_next_data(int handle, std::int64_t offset)
{
    off_t at = lseek(handle, static_cast<off_t>(offset), SEEK_DATA);
    if (at >= offset)
        return static_cast<std::int64_t>(at);
    if (at < 0 && errno == ENXIO) {
        // No data from there on: a hole to the end, or the end itself.
        off_t size = lseek(handle, 0, SEEK_END);
        if (size >= offset)
            return static_cast<std::int64_t>(size);
    }
    return offset;
}

void dos_close(int handle)
{
    // Not made again after EINTR: the descriptor is gone whatever close says.
    descriptor_forget(handle);
    close(handle);
}

std::uint8_t dos_error_class()
{
    switch (posix.last_error) {
    case EMFILE:
    case ENFILE:
    case ENOMEM:
    case ENOBUFS:
        return dos_out_of_resource;
    default:
        return 0;
    }
}

const char* dos_error_text()
{
    return std::strerror(posix.last_error);
}
