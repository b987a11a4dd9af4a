// Views of a regular file read ahead by a thread of their own: while the
// pager works through the bytes of one block, the next ones are copied from
// the system's cache on another processor, so the copy no longer comes
// between one block and the next. Only a long file read straight on gets a
// thread; the rest is read where it is asked for, as before.
#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include "machine/dos.h"
#include "machine/posix/read_ahead.h"

namespace {

// Slots of a block each, in a ring; a view may run from one slot into the
// next, and ends at the last one (a view may show fewer bytes than a read
// would, as a read may).
constexpr std::size_t slot_size = 64 * 1024;
constexpr int slot_count = 6;
// Views from this far into a file on: a short file is read before a thread
// would have started.
constexpr std::int64_t ahead_from = 4 * static_cast<std::int64_t>(slot_size);

struct read_ahead {
    int handle = -1;
    std::unique_ptr<unsigned char[]> ring; // the slots, then the slack
    std::mutex lock;
    std::condition_variable filled; // a slot was read, or the end was found
    std::condition_variable freed;  // a slot is free, the ring starts elsewhere, or quit
    // Under the lock: the slots held are `count` from `first`, from file
    // offset `start` on; all are whole but the last one once `ended`.
    int first = 0;
    int count = 0;
    std::int64_t start = 0;
    std::size_t last_size = 0; // bytes of the last slot held
    bool ended = false;        // nothing follows the slots held: the file's end, or an error
    unsigned generation = 0;   // a new start throws away a read in progress
    bool quit = false;
    bool resting = false; // the thread found the ring full, and waits for half of it
    std::thread worker;

    std::int64_t held_end() const
    {
        if (count == 0)
            return start;
        return start + static_cast<std::int64_t>(count - 1) * static_cast<std::int64_t>(slot_size) +
               static_cast<std::int64_t>(last_size);
    }
    unsigned char* slot(int index)
    {
        return ring.get() + static_cast<std::size_t>(index) * slot_size;
    }

    void run();
    void restart_at(std::int64_t offset)
    {
        first = 0;
        count = 0;
        start = offset;
        last_size = 0;
        ended = false;
        resting = false;
        ++generation;
        freed.notify_one();
    }
};

// Reads the slots in turn while some are free. The file's own position is
// left alone: the pager reads and seeks the handle by itself too.
void read_ahead::run()
{
    std::unique_lock<std::mutex> held(lock);
    for (;;) {
        // Woken once half the ring is free, not at each slot: a wake costs
        // the pager a system call.
        freed.wait(held, [&] {
            return quit || (!ended && (resting ? count <= slot_count / 2 : count < slot_count));
        });
        if (quit)
            return;
        resting = false;
        const unsigned at_generation = generation;
        const int index = (first + count) % slot_count;
        // Free slots side by side, half the ring at most: the first view
        // after a seek waits for no more.
        const int slots = std::min({slot_count - count, slot_count - index, slot_count / 2});
        const std::size_t most = static_cast<std::size_t>(slots) * slot_size;
        const std::int64_t from = held_end();
        held.unlock();
        unsigned char* const to = slot(index);
        std::size_t got = 0;
        bool failed = false;
        while (got < most) {
            const ssize_t n = pread(handle, to + got, most - got,
                                    static_cast<off_t>(from) + static_cast<off_t>(got));
            if (n <= 0) {
                failed = n < 0;
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        held.lock();
        if (at_generation != generation)
            continue;
        if (got > 0) {
            const std::size_t whole = (got - 1) / slot_size;
            count += static_cast<int>(whole) + 1;
            last_size = got - whole * slot_size;
        }
        // A failed read is the pager's to meet, by a read of its own.
        ended = got < most || failed;
        resting = count == slot_count;
        filled.notify_one();
    }
}

// Documents read ahead at once (the pager has one open at a time, and a
// second one while it opens the next); another one is read as it asks.
// Never destroyed: the program may end with their threads waiting.
constexpr int most_read_ahead = 4;
read_ahead* read_aheads[most_read_ahead] = {};

void stop(read_ahead* ahead)
{
    {
        std::lock_guard<std::mutex> held(ahead->lock);
        ahead->quit = true;
    }
    ahead->freed.notify_one();
    ahead->worker.join();
    delete ahead;
}

// Whether a thread could run beside the pager: with one processor alone the
// two would take turns, slower than no thread.
bool processors_for_thread()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) >= 2;
}

read_ahead* start_for(int handle, std::int64_t offset)
{
    struct stat info {};
    if (fstat(handle, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= offset)
        return nullptr;
    if (!processors_for_thread())
        return nullptr;
    auto ahead = std::make_unique<read_ahead>();
    ahead->ring.reset(new (std::nothrow) unsigned char[slot_count * slot_size + dos_view_slack]());
    if (!ahead->ring)
        return nullptr;
    ahead->handle = handle;
    ahead->start = offset;
    // The thread takes no signal: each one the pager handles goes to the
    // thread that waits for it.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    if (pthread_sigmask(SIG_SETMASK, &all, &before) != 0)
        return nullptr;
    try {
        ahead->worker = std::thread([raw = ahead.get()] { raw->run(); });
    } catch (...) {
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        return nullptr;
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return ahead.release();
}

} // namespace

dos_view dos_map(int handle, std::int64_t offset, std::size_t size)
{
    if (offset < 0 || size == 0 || size > slot_size)
        return {};
    read_ahead** mine = nullptr;
    read_ahead** free_one = nullptr;
    for (read_ahead*& each : read_aheads) {
        if (each != nullptr && each->handle == handle)
            mine = &each;
        else if (each == nullptr && free_one == nullptr)
            free_one = &each;
    }
    if (mine == nullptr) {
        // (Each one's view lasts until its own next one: none is taken
        // from another document.)
        if (offset < ahead_from || free_one == nullptr)
            return {};
        *free_one = start_for(handle, offset);
        if (*free_one == nullptr)
            return {};
        mine = free_one;
    }
    read_ahead& ahead = **mine;
    std::unique_lock<std::mutex> held(ahead.lock);
    // The slots wholly before the offset are free: the last view, which
    // began before it, lasts no longer. (The slot being read, if that goes
    // too, stays where the thread puts it: the slot after the last held.)
    const auto slot_bytes = static_cast<std::int64_t>(slot_size);
    const int held_before = ahead.count;
    while (ahead.count > 0 && ahead.start + slot_bytes <= offset &&
           !(ahead.ended && ahead.count == 1)) {
        ahead.first = (ahead.first + 1) % slot_count;
        --ahead.count;
        ahead.start += slot_bytes;
    }
    if (ahead.count != held_before && !(ahead.resting && ahead.count > slot_count / 2))
        ahead.freed.notify_one();
    // Elsewhere than the slots held or the one being read (a seek), or at
    // the end found (the file may have grown since): the ring starts again
    // there.
    const bool reached = offset >= ahead.start && offset < ahead.start + slot_bytes &&
                         (offset < ahead.held_end() || !ahead.ended);
    if (!reached)
        ahead.restart_at(offset);
    // The bytes past the view that may be loaded are held too, so that no
    // read lands on them while they are.
    const std::int64_t wanted = offset + static_cast<std::int64_t>(size);
    const auto loadable = static_cast<std::int64_t>(dos_view_slack);
    ahead.filled.wait(held, [&] { return ahead.ended || ahead.held_end() >= wanted + loadable; });
    const std::int64_t shown_end = ahead.held_end() < wanted ? ahead.held_end() : wanted;
    if (offset >= shown_end)
        return {}; // the end of the file, or an error the pager's own read meets
    const auto from_first = static_cast<std::size_t>(offset - ahead.start);
    const int index = (ahead.first + static_cast<int>(from_first / slot_size)) % slot_count;
    const std::size_t within_slot = from_first % slot_size;
    std::size_t shown = static_cast<std::size_t>(shown_end - offset);
    if (const std::size_t room = (slot_count - index) * slot_size - within_slot; shown > room)
        shown = room; // the rest is in the first slot
    return {ahead.slot(index) + within_slot, shown};
}

void read_ahead_forget(int handle)
{
    for (read_ahead*& each : read_aheads)
        if (each != nullptr && each->handle == handle) {
            stop(each);
            each = nullptr;
        }
}
