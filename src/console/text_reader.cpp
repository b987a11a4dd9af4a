#include "console/text_reader.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "console/screen.h"
#include "machine/dos.h"

namespace {

// Reads in large blocks: a system call per byte would cost more than the
// paging itself.
constexpr std::size_t block_size = 64 * 1024;
constexpr std::size_t block_slack = 64; // read past the end 64 bytes at a time

constexpr unsigned char ctrl_z = 26;
constexpr unsigned char cr = 13;
constexpr unsigned char lf = 10;

// Documents not yet closed. Never destroyed: a program may end, by a signal
// or in a test, with documents open, and they stay reachable to the end.
std::vector<text_stream*>& open_streams = *new std::vector<text_stream*>;
text_stream* standard_input = nullptr;
bool open_failed_for_machine = false; // the last text_open failed for want of handles or memory

std::unique_ptr<unsigned char[]> new_block()
{
    // Zeroed, slack included, so the look past the end sees defined bytes.
    return std::unique_ptr<unsigned char[]>(new unsigned char[block_size + block_slack]());
}

} // namespace

bool text_stream::fill()
{
    if (next < end)
        return true;
    data_offset += static_cast<std::int64_t>(end);
    next = 0;
    end = 0;
    // Whatever is gathered for the console goes out first: a slow pipe may
    // keep this read waiting, and the screen should not lag behind it.
    screen_flush_console();
    long got = dos_read(handle, data.get(), block_size);
    note_read(got);
    if (got <= 0)
        return false;
    end = static_cast<std::size_t>(got);
    return true;
}

void text_stream::note_read(long got)
{
    // The data end either way; the prompt tells which way it was.
    if (got < 0)
        read_error = dos_error_text();
    else if (got > 0)
        read_error.clear();
}

int text_stream::read_slowly()
{
    if (!fill()) {
        last_offset = data_offset + static_cast<std::int64_t>(next);
        return text_eof;
    }
    unsigned char byte = data[next];
    last_offset = data_offset + static_cast<std::int64_t>(next);
    if (byte == ctrl_z)
        return text_eof; // stays on the Ctrl-Z: every later read ends here too
    ++next;
    if (byte != cr)
        return byte;
    if (next == end) {
        // The CR is the last byte held: keep it in view while reading on, so
        // a pair split across two reads is still one newline.
        data[0] = cr;
        data_offset += static_cast<std::int64_t>(end - 1);
        next = 1;
        end = 1;
        screen_flush_console();
        long got = dos_read(handle, data.get() + 1, block_size - 1);
        note_read(got);
        if (got > 0)
            end += static_cast<std::size_t>(got);
    }
    if (next < end && data[next] == lf) {
        ++next;
        return lf;
    }
    // A lone CR, the last byte of the data included, is delivered as it is.
    return cr;
}

namespace {

// The bytes that end a plain run.
constexpr bool ends_run(unsigned char byte)
{
    return byte == 0 || byte == 9 || byte == lf || byte == cr || byte == ctrl_z;
}

// The count of plain bytes at the start of bytes[0, most), copied to `to`. Blocks of 16 are looked at, and copied, whole:
// the reader's blocks have room after their end for that, and so must `to`.
std::size_t plain_bytes(const unsigned char* bytes, std::size_t most, unsigned char* to)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    // Every byte that ends a run is at most 26, and text holds few others
    // that low: one compare finds the candidates, a look at each decides.
    const __m128i highest_candidate = _mm_set1_epi8(static_cast<char>(ctrl_z));
    while (i < most) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), x);
        unsigned candidates = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(x, highest_candidate), x)));
        while (candidates != 0) {
            std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(candidates));
            if (ends_run(bytes[at]))
                return at < most ? at : most;
            candidates &= candidates - 1;
        }
        i += 16;
    }
    return most;
#else
    while (i < most && !ends_run(bytes[i])) {
        to[i] = bytes[i];
        ++i;
    }
    return i;
#endif
}

} // namespace

std::size_t text_stream::copy_plain(std::size_t most, unsigned char* to)
{
    if (pushed >= 0)
        return 0;
    std::size_t count = plain_bytes(data.get() + next, std::min(most, end - next), to);
    if (count > 0) {
        next += count;
        last_offset = data_offset + static_cast<std::int64_t>(next) - 1;
    }
    return count;
}

std::int64_t text_stream::tell() const
{
    if (fixed)
        return -1;
    if (pushed >= 0)
        return pushed_offset;
    return data_offset + static_cast<std::int64_t>(next);
}

bool text_stream::skip_hole()
{
    if (fixed || pushed >= 0 || next < end)
        return false;
    const std::int64_t here = data_offset + static_cast<std::int64_t>(end);
    const std::int64_t data_at = dos_next_data(handle, here);
    // Back to where reading goes on, at the data or where it was.
    const std::int64_t go_on = data_at > here ? data_at : here;
    if (dos_seek(handle, go_on) != go_on) {
        dos_seek(handle, here);
        return false;
    }
    if (go_on == here)
        return false;
    data_offset = go_on;
    next = 0;
    end = 0;
    return true;
}

bool text_stream::seek(std::int64_t offset)
{
    if (fixed || offset < 0)
        return false;
    if (offset >= data_offset && offset <= data_offset + static_cast<std::int64_t>(end)) {
        next = static_cast<std::size_t>(offset - data_offset);
    } else {
        if (dos_seek(handle, offset) != offset)
            return false;
        data_offset = offset;
        next = 0;
        end = 0;
    }
    pushed = -1;
    last_offset = offset; // a character pushed back now comes from here
    read_error.clear();
    return true;
}

text_stream* text_open(const char* name)
{
    int handle = dos_open(name);
    open_failed_for_machine = handle < 0 && dos_error_class() == dos_out_of_resource;
    if (handle < 0)
        return nullptr;
    auto* stream = new text_stream;
    stream->handle = handle;
    // A pipe, a FIFO or a device gives its bytes once: going back would only
    // find other bytes, or none.
    stream->fixed = !dos_can_seek(handle);
    stream->data = new_block();
    open_streams.push_back(stream);
    return stream;
}

text_stream* text_stdin()
{
    if (!standard_input) {
        standard_input = new text_stream;
        standard_input->handle = dos_stdin;
        standard_input->is_stdin = true;
        standard_input->fixed = true;
        standard_input->data = new_block();
    }
    return standard_input;
}

const char* text_open_machine_cause()
{
    return open_failed_for_machine ? dos_error_text() : nullptr;
}

void text_close(text_stream* stream)
{
    if (!stream || stream->is_stdin)
        return;
    dos_close(stream->handle);
    open_streams.erase(std::remove(open_streams.begin(), open_streams.end(), stream),
                       open_streams.end());
    delete stream;
}

void text_close_all()
{
    while (!open_streams.empty())
        text_close(open_streams.back());
}

void text_forget_all()
{
    for (text_stream* stream : open_streams)
        delete stream;
    open_streams.clear();
    delete standard_input;
    standard_input = nullptr;
    open_failed_for_machine = false;
}
