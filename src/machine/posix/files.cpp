// The DOS file services: documents are plain descriptors with 64-bit offsets.
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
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

// Views come from a window of the file mapped at a time, and a new window
// takes the place of the last, in one call, at the same address: the pages
// behind are let go, so a document of any size costs at most one window of
// memory. Windows of 256 KiB page as fast as larger ones and keep the
// resident set small; MAP_POPULATE, and prefetching the next block, were no
// faster.
constexpr std::size_t window_size = 256 * 1024;

// A handle's window. The fault handler reads only the atomic fields.
struct window {
    int handle = -1;
    unsigned char* base = nullptr; // window_span bytes, mapped from file offset `from`
    std::int64_t from = 0;
    std::int64_t shown_end = 0; // views are given from [from, shown_end)
    bool to_file_end = false;   // shown_end was the file's size when mapped
    std::atomic<std::uintptr_t> low{0};
    std::atomic<std::uintptr_t> high{0};
    std::atomic<bool> cut{false}; // a page of it lost its file: a fault put zeros there
};
constexpr int window_count = 8; // documents open at once that are mapped; more are read
window windows[window_count];
std::size_t page_size = 0;
std::size_t window_span = 0;
struct sigaction bus_before {};

// A file cut short under a window faults on the pages it lost. Those pages
// become zeros, which the reader shows as NUL bytes until its next view
// finds the new size; any other fault goes on to the handler that was in
// place before.
void window_fault(int signal_number, siginfo_t* info, void* context)
{
    if (info != nullptr && info->si_code > 0) {
        const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
        for (window& w : windows) {
            if (at >= w.low.load(std::memory_order_relaxed) &&
                at < w.high.load(std::memory_order_relaxed)) {
                void* page = reinterpret_cast<void*>(at & ~(page_size - 1));
                if (mmap(page, page_size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1,
                         0) != MAP_FAILED) {
                    w.cut.store(true, std::memory_order_relaxed);
                    return;
                }
            }
        }
    }
    sigaction(signal_number, &bus_before, nullptr);
    if (info == nullptr || info->si_code <= 0) {
        raise(signal_number); // sent: delivered to the handler before as this one returns
        return;
    }
    if ((bus_before.sa_flags & SA_SIGINFO) != 0 && bus_before.sa_sigaction != nullptr)
        bus_before.sa_sigaction(signal_number, info, context);
    else if (bus_before.sa_handler != SIG_DFL && bus_before.sa_handler != SIG_IGN)
        bus_before.sa_handler(signal_number);
    // With none, the fault comes again as this returns, and its default ends the program.
}

bool windows_ready()
{
    if (page_size != 0)
        return true;
    const long page = sysconf(_SC_PAGESIZE);
    if (page <= 0 || (page & (page - 1)) != 0)
        return false;
    struct sigaction sa {};
    sa.sa_sigaction = window_fault;
    sa.sa_flags = SA_SIGINFO;
    sigemptyset(&sa.sa_mask);
    if (sigaction(SIGBUS, &sa, &bus_before) != 0)
        return false;
    page_size = static_cast<std::size_t>(page);
    // A window starts at the page that holds its first byte and reaches a
    // page past its last, for the slack.
    window_span = window_size + 2 * page_size;
    return true;
}

void window_drop(window& w)
{
    w.low.store(0);
    w.high.store(0);
    if (w.base != nullptr)
        munmap(w.base, window_span);
    w.base = nullptr;
    w.handle = -1;
    w.cut.store(false);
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
    // pager waits for.
    struct stat info {};
    int refused = fstat(static_cast<int>(fd), &info) != 0 ? errno
                  : S_ISDIR(info.st_mode)                 ? EISDIR
                  : isatty(static_cast<int>(fd))          ? ENOTTY
                                                          : 0;
    if (refused != 0) {
        close(static_cast<int>(fd));
        return static_cast<int>(failed(refused));
    }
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

dos_view dos_map(int handle, std::int64_t offset, std::size_t size)
{
    window* w = nullptr;
    window* free_one = nullptr;
    for (window& each : windows) {
        if (each.handle == handle)
            w = &each;
        else if (each.handle < 0 && free_one == nullptr)
            free_one = &each;
    }
    if (w != nullptr && w->base != nullptr && !w->cut.load() && offset >= w->from &&
        (offset + static_cast<std::int64_t>(size) <= w->shown_end ||
         (w->to_file_end && offset < w->shown_end))) {
        const auto shown = static_cast<std::size_t>(w->shown_end - offset);
        return {w->base + (offset - w->from), shown < size ? shown : size};
    }
    if (size > window_size || offset < 0 || (w == nullptr && free_one == nullptr) ||
        !windows_ready())
        return {};
    struct stat info {};
    if (fstat(handle, &info) != 0 || !S_ISREG(info.st_mode) || offset >= info.st_size)
        return {};
    // Every byte up to the end of the page holding the file's last one can
    // be loaded (zeros past the end); a page wholly past it cannot.
    const std::int64_t file_size = info.st_size;
    const auto page = static_cast<std::int64_t>(page_size);
    const std::int64_t loadable_end = (file_size + page - 1) / page * page;
    std::int64_t shown_end = offset + static_cast<std::int64_t>(window_size);
    if (shown_end > file_size)
        shown_end = file_size;
    if (shown_end > loadable_end - static_cast<std::int64_t>(dos_view_slack))
        shown_end = loadable_end - static_cast<std::int64_t>(dos_view_slack);
    // A view gives what a read would, or nothing: the rest is read.
    const std::int64_t wanted = offset + static_cast<std::int64_t>(size);
    if (shown_end < (wanted < file_size ? wanted : file_size))
        return {};
    const std::int64_t from = offset / page * page;
    if (w == nullptr) {
        w = free_one;
        w->handle = handle;
    }
    void* at =
        mmap(w->base, window_span, PROT_READ, MAP_SHARED | (w->base != nullptr ? MAP_FIXED : 0),
             handle, static_cast<off_t>(from));
    if (at == MAP_FAILED) {
        // With MAP_FIXED a failure may leave the old window unmapped.
        window_drop(*w);
        return {};
    }
    w->base = static_cast<unsigned char*>(at);
    w->from = from;
    w->shown_end = shown_end;
    w->to_file_end = shown_end == file_size;
    w->cut.store(false);
    w->low.store(reinterpret_cast<std::uintptr_t>(at));
    w->high.store(reinterpret_cast<std::uintptr_t>(at) + window_span);
    const auto shown = static_cast<std::size_t>(shown_end - offset);
    return {w->base + (offset - from), shown < size ? shown : size};
}

void dos_close(int handle)
{
    for (window& w : windows)
        if (w.handle == handle)
            window_drop(w);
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
