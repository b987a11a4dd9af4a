// The text reader: the characters of a document or of standard input, read
// in text mode (CR LF as LF, nothing from a Ctrl-Z on), with one character
// of pushback and byte offsets into the underlying data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

inline constexpr int text_eof = -1;

struct text_stream {
    int handle = -1;
    bool is_stdin = false;                 // standard input: never closed
    bool fixed = false;                    // cannot be repositioned (standard input, a pipe,
                                           // a device): tells -1, and seeks fail
    std::string read_error;                // why the last read failed, or empty
    std::unique_ptr<unsigned char[]> data; // bytes read ahead
    std::size_t next = 0;                  // the next byte of data not yet taken
    std::size_t end = 0;                   // bytes of data held
    std::int64_t data_offset = 0;          // offset of data[0] in the document
    int pushed = -1;                       // the pushback slot, -1 when empty
    std::int64_t pushed_offset = 0;        // where the pushed-back character came from
    std::int64_t last_offset = 0;          // where the last character delivered came from

    // A value 0-255, or text_eof.
    int read()
    {
        if (pushed >= 0) {
            int ch = pushed;
            pushed = -1;
            return ch;
        }
        if (next < end) {
            unsigned char byte = data[next];
            if (byte != 26 && byte != 13) {
                last_offset = data_offset + static_cast<std::int64_t>(next);
                ++next;
                return byte;
            }
        }
        return read_slowly();
    }

    // Copies the next plain bytes, at most `most`, to `to` and takes them
    // (plain: delivered as they are, needing no decision of the reader or of
    // the display loop: not NUL, TAB, LF, CR or Ctrl-Z);
    // the number copied. `to` needs room for most + 16 bytes: whole blocks of
    // 16 are copied, past the plain bytes too. None while a character is
    // pushed back.
    std::size_t copy_plain(std::size_t most, unsigned char* to);

    // The next byte held, untouched by the reading rules, or -1 when none is
    // held or a character is pushed back.
    int held_byte() const { return pushed < 0 && next < end ? data[next] : -1; }
    void skip_held_byte() { ++next; }

    // For a caller that applies the reading rules itself to what is held:
    // the bytes from the next one to the end of what is held (none while a
    // character is pushed back). 64 bytes may be loaded whole from any of
    // them: the block has room past its end, though what stands there is
    // no part of the document.
    const unsigned char* held_first() const { return data.get() + (pushed < 0 ? next : end); }
    const unsigned char* held_last() const { return data.get() + end; }
    // Takes the held bytes before `to` (from held_first() to held_last()).
    void take_held(const unsigned char* to)
    {
        std::size_t at = static_cast<std::size_t>(to - data.get());
        if (at == next)
            return;
        next = at;
        last_offset = data_offset + static_cast<std::int64_t>(next) - 1;
    }

    // The next read delivers ch again.
    void push_back(int ch)
    {
        pushed = ch;
        pushed_offset = last_offset;
    }

    // Offset of the next character not yet delivered, a pushed-back one
    // included; -1 on a stream that cannot be repositioned.
    std::int64_t tell() const;

    // With every byte held taken: passes over the hole of a sparse file
    // that may follow, which would read as NUL bytes, without reading it;
    // false when there is none (or the stream cannot be repositioned).
    bool skip_hole();

    // Continues at an absolute offset; false (and nothing changes) on a
    // stream that cannot be repositioned or when the system refuses.
    bool seek(std::int64_t offset);
    bool rewind() { return seek(0); }

private:
    int read_slowly();
    bool fill(); // false when no byte follows
    void note_read(long got);
};

// A named document, or nullptr when it cannot be opened.
text_stream* text_open(const char* name);

// When the last text_open failed for a cause that lies with the machine
// rather than the file (no handle or no memory left): that cause, in the
// system's words. Otherwise nullptr.
const char* text_open_machine_cause();

// Standard input, made on first use and never closed.
text_stream* text_stdin();

// Closes a document; standard input is left open.
void text_close(text_stream* stream);

// Closes every open document, at program end.
void text_close_all();

// Forgets every stream without closing, for a fresh run.
void text_forget_all();
