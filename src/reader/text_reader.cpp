#include "reader/text_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "console/characters.h"
#include "console/screen.h"
#include "control_bytes.h"
#include "machine/dos.h"

namespace {

// Reads in large blocks: a system call per byte would cost more than the
// paging itself.
constexpr std::size_t block_size = 64 * 1024;

// The reader's state. Never destroyed: a program may end, by a signal or in
// a test, with documents open, and they stay reachable to the end.
struct reader_state {
    std::vector<text_stream*> open_streams; // documents not yet closed
    text_stream* standard_input = nullptr;  // made on first use, never closed
    bool open_failed = false;               // the last text_open failed
    bool open_failed_for_machine = false;   // ... for want of handles or memory
    std::string open_error;                 // ... and why, in the system's words
    bool end_mark_at_end_only = false;      // a Ctrl-Z ends the text only where nothing but
                                            // Ctrl-Z follows it (today's console)
};
reader_state& reader = *new reader_state;
std::vector<text_stream*>& open_streams = reader.open_streams;

std::unique_ptr<unsigned char[]> new_block()
{
    // Zeroed, slack included, so the look past the end sees defined bytes.
    return std::unique_ptr<unsigned char[]>(new unsigned char[block_size + text_held_slack]());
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
    long got = dos_read(handle, block.get(), block_size);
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

// The bytes held from the next one on become the start of the data, and
// more are had behind them, as many as make a block.
void text_stream::hold_from_next(bool note_error)
{
    const std::size_t kept = end - next;
    std::memmove(block.get(), data + next, kept);
    data_offset += static_cast<std::int64_t>(next);
    next = 0;
    end = kept;
    screen_flush_console();
    long got = dos_read(handle, block.get() + kept, block_size - kept);
    if (note_error)
        note_read(got);
    if (got > 0)
        end += static_cast<std::size_t>(got);
}

bool text_stream::more_after_end_marks()
{
    for (;;) {
        for (std::size_t k = next; k < end; ++k)
            if (data[k] != ctrl_z)
                return true;
        // Only Ctrl-Z held: read on for what follows, and on a pipe wait for it.
        const std::size_t held_before = end - next;
        if (held_before >= block_size)
            return true; // a block of them: not a mark at the end of the text
        hold_from_next(true);
        if (end - next == held_before)
            return false; // the data end here
    }
}

int text_stream::read_slowly()
{
    if (!fill()) {
        last_offset = data_offset + static_cast<std::int64_t>(next);
        return text_eof;
    }
    unsigned char byte = data[next];
    last_offset = data_offset + static_cast<std::int64_t>(next);
    if (byte == ctrl_z) {
        if (!reader.end_mark_at_end_only || !more_after_end_marks())
            return text_eof; // stays on the Ctrl-Z: every later read ends here too
        ++next;
        return byte;
    }
    ++next;
    if (byte != cr)
        return byte;
    if (next == end) {
        // The CR is the last byte held: keep it in view while reading on, so
        // a pair split across two reads is still one newline.
        --next;
        hold_from_next(true);
        ++next;
    }
    if (next < end && data[next] == lf) {
        ++next;
        return lf;
    }
    // A lone CR, the last byte of the data included, is delivered as it is.
    return cr;
}

int text_stream::read_pushed()
{
    const int ch = pushed_bytes[pushed_taken++];
    if (pushed_taken < pushed_size) {
        pushed = pushed_bytes[pushed_taken];
    } else {
        pushed = -1;
        pushed_size = 0;
        pushed_taken = 0;
    }
    return ch;
}

void text_stream::push_back(const text_char& c)
{
    pushed_size = c.size < sizeof pushed_bytes ? c.size : sizeof pushed_bytes;
    std::memcpy(pushed_bytes, c.bytes, pushed_size);
    pushed_taken = 0;
    pushed = pushed_size > 0 ? pushed_bytes[0] : -1;
    pushed_offset = last_offset;
}

std::size_t text_stream::hold_more()
{
    hold_from_next(false);
    return end - next;
}

void text_stream::read_char(text_char& c)
{
    c.colour = false;
    c.erase = false;
    if (pushed >= 0) {
        c.size = static_cast<std::uint8_t>(pushed_size - pushed_taken);
        std::memcpy(c.bytes, pushed_bytes + pushed_taken, c.size);
        c.first = c.bytes[0];
        pushed = -1;
        pushed_size = 0;
        pushed_taken = 0;
        return;
    }
    std::size_t count = end - next;
    if (count == 0)
        count = hold_more();
    if (count > 0 && data[next] >= 0x80 && code_page == 0) {
        text_decide(*this);
        count = end - next;
    }
    const bool utf8 = code_page != code_page_pc;
    if (count > 0 && (data[next] == esc || (utf8 && data[next] >= 0x80))) {
        // Decided on the bytes held; when they end first, on more of them,
        // as long as the data go on.
        std::size_t size = 0;
        for (;;) {
            const unsigned char* at = data + next;
            bool incomplete = false;
            if (at[0] == esc) {
                const sgr_shape shape = sgr_examine(at, count);
                const sgr_shape erase =
                    shape.kind == sgr_kind::other ? erase_examine(at, count) : shape;
                incomplete =
                    shape.kind == sgr_kind::incomplete || erase.kind == sgr_kind::incomplete;
                size = shape.kind == sgr_kind::sgr   ? shape.size
                       : erase.kind == sgr_kind::sgr ? erase.size
                                                     : 0;
                c.colour = shape.kind == sgr_kind::sgr;
                c.erase = !c.colour && size > 0;
            } else {
                const utf8_shape shape = utf8_examine(at, count);
                incomplete = shape.kind == utf8_kind::incomplete;
                // A C1 control is two bytes that show as glyphs.
                size = shape.kind == utf8_kind::character && !utf8_is_c1(at, shape.size)
                           ? shape.size
                           : 0;
            }
            if (!incomplete)
                break;
            const std::size_t before = count;
            count = hold_more();
            if (count == before)
                break; // the data end: what began is a byte on its own
        }
        if (size > 0) {
            std::memcpy(c.bytes, data + next, size);
            c.first = c.bytes[0];
            c.size = static_cast<std::uint8_t>(size);
            take_held(size);
            return;
        }
    }
    const int byte = read();
    c.first = byte;
    c.size = byte == text_eof ? 0 : 1;
    c.bytes[0] = static_cast<unsigned char>(byte);
}

namespace {

// Whether the bytes end in the middle of what could be a UTF-8 character.
bool ends_cut_short(const unsigned char* bytes, std::size_t size)
{
    for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
        const unsigned char byte = bytes[size - back];
        if (byte < 0x80)
            return false;
        if (byte >= 0xC0)
            return utf8_examine(bytes + size - back, back).kind == utf8_kind::incomplete;
    }
    return false;
}

} // namespace

std::uint16_t text_decide(text_stream& stream)
{
    if (stream.code_page == 0) {
        // A character the block ends in the middle of is read on for, so
        // that a pipe handing over a byte at a time decides on whole ones.
        while (stream.end < block_size / 2 && ends_cut_short(stream.data, stream.end)) {
            const std::size_t before = stream.end - stream.next;
            if (stream.hold_more() == before)
                break;
        }
        stream.code_page = code_page_of_text(stream.data, stream.end);
    }
    return stream.code_page == 0 ? code_page_utf8 : stream.code_page;
}

std::int64_t text_stream::tell() const
{
    if (fixed)
        return -1;
    if (pushed >= 0)
        return pushed_offset + pushed_taken;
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
    // Read afresh from the file, never from the block held: the file may have
    // been rewritten since (by a command, or by another program), and what is
    // shown is what it holds now.
    if (dos_seek(handle, offset) != offset)
        return false;
    data_offset = offset;
    next = 0;
    end = 0;
    pushed = -1;
    pushed_size = 0;
    pushed_taken = 0;
    last_offset = offset; // a character pushed back now comes from here
    read_error.clear();
    return true;
}

text_stream* text_open(const char* name)
{
    int handle = dos_open(name);
    reader.open_failed = handle < 0;
    reader.open_failed_for_machine = handle < 0 && dos_error_class() == dos_out_of_resource;
    // Kept: the system's text lasts only until its next failure, and the
    // pager may meet one before it reports this.
    reader.open_error = handle < 0 ? dos_error_text() : "";
    if (handle < 0)
        return nullptr;
    auto* stream = new text_stream;
    stream->handle = handle;
    // A pipe, a FIFO or a device gives its bytes once: going back would only
    // find other bytes, or none.
    stream->fixed = !dos_can_seek(handle);
    stream->block = new_block();
    stream->data = stream->block.get();
    open_streams.push_back(stream);
    return stream;
}

text_stream* text_stdin()
{
    if (!reader.standard_input) {
        reader.standard_input = new text_stream;
        reader.standard_input->handle = dos_stdin;
        reader.standard_input->is_stdin = true;
        reader.standard_input->fixed = true;
        reader.standard_input->block = new_block();
        reader.standard_input->data = reader.standard_input->block.get();
    }
    return reader.standard_input;
}

const char* text_open_machine_cause()
{
    return reader.open_failed_for_machine ? reader.open_error.c_str() : nullptr;
}

const char* text_open_cause()
{
    return reader.open_failed ? reader.open_error.c_str() : nullptr;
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

void text_end_mark_at_end_only(bool at_end_only)
{
    reader.end_mark_at_end_only = at_end_only;
}

void text_forget_all()
{
    for (text_stream* stream : open_streams)
        delete stream;
    open_streams.clear();
    delete reader.standard_input;
    reader.standard_input = nullptr;
    reader.open_failed = false;
    reader.open_failed_for_machine = false;
    reader.open_error.clear();
    reader.end_mark_at_end_only = false;
}
