// The text reader: the characters of a document or of standard input, read
// in text mode (CR LF as LF, nothing from a Ctrl-Z on), with one character
// of pushback and byte offsets into the underlying data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "control_bytes.h"
#include "machine/code_page.h"

inline constexpr int text_eof = -1;

// Bytes that may be loaded past the last one held (see held()): defined,
// though no part of the document, so a loop may look at whole chunks.
inline constexpr std::size_t text_held_slack = 64;

// A character as a terminal of today takes it: one byte, the bytes of a
// well-formed UTF-8 character, or a colour sequence.
struct text_char {
    int first = text_eof;  // its first byte, 0-255, or text_eof
    std::uint8_t size = 0; // its bytes: 1, up to 4 for a UTF-8 character, up to
                           // sgr_longest for a colour sequence; 0 at the end
    bool colour = false;   // a colour sequence
    bool erase = false;    // a sequence that would erase the screen
    unsigned char bytes[sgr_longest] = {};
};

struct text_stream {
    int handle = -1;
    bool is_stdin = false;                  // standard input: never closed
    bool fixed = false;                     // cannot be repositioned (standard input, a pipe,
                                            // a device): tells -1, and seeks fail
    std::string read_error;                 // why the last read failed, or empty
    std::unique_ptr<unsigned char[]> block; // where the bytes read go, with text_held_slack
                                            // more behind them
    const unsigned char* data = nullptr;    // the bytes held: the start of the block
    std::size_t next = 0;                   // the next byte of data not yet taken
    std::size_t end = 0;                    // bytes of data held
    std::int64_t data_offset = 0;           // offset of data[0] in the document
    int pushed = -1;                        // the pushback slot: its next byte, -1 when empty
    unsigned char pushed_bytes[4] = {};     // the character pushed back, whole
    std::uint8_t pushed_size = 0;           // its bytes
    std::uint8_t pushed_taken = 0;          // of them delivered already, byte by byte
    std::int64_t pushed_offset = 0;         // where the pushed-back character came from
    std::int64_t last_offset = 0;           // where the last character delivered came from
    std::uint16_t code_page = 0;            // 437 or 65001 once decided (text_decide)
    bool document_view = false;             // has met bytes that only a document's text shows
                                            // as meant: colour, overstrike, PC glyphs

    // A value 0-255, or text_eof.
    int read()
    {
        if (pushed >= 0)
            return read_pushed();
        if (next < end) {
            unsigned char byte = data[next];
            if (byte != ctrl_z && byte != cr) {
                last_offset = data_offset + static_cast<std::int64_t>(next);
                ++next;
                return byte;
            }
        }
        return read_slowly();
    }

    // The next byte held, untouched by the reading rules, or -1 when none is
    // held or a character is pushed back.
    int held_byte() const { return pushed < 0 && next < end ? data[next] : -1; }
    void skip_held_byte() { ++next; }

    // The bytes held from the next one on (none while a character is pushed
    // back), and taking `count` of them as one character (or as a run the
    // caller has read by the rules itself). text_held_slack bytes may be
    // loaded whole from anywhere among them: the block has room past its
    // end, though what stands there is no part of the document.
    const unsigned char* held() const { return data + next; }
    std::size_t held_count() const { return pushed < 0 ? end - next : 0; }
    void take_held(std::size_t count)
    {
        last_offset = data_offset + static_cast<std::int64_t>(next);
        next += count;
    }

    // The next character whole, in a terminal of today: in UTF-8 text a
    // well-formed character is one, and in any text a colour sequence is;
    // every other byte is one on its own, by the reading rules. One split
    // across two reads of the data is read on until it is whole. Which text
    // the document is gets decided at the first byte from 80h up.
    void read_char(text_char& c);

    // The next read delivers ch again.
    void push_back(int ch)
    {
        pushed = ch;
        pushed_bytes[0] = static_cast<unsigned char>(ch);
        pushed_size = 1;
        pushed_taken = 0;
        pushed_offset = last_offset;
    }

    // The next read_char delivers c again, whole (a character of at most
    // four bytes: a colour sequence is never pushed back).
    void push_back(const text_char& c);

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

    std::size_t hold_more(); // reads on behind the bytes held; how many are held
    bool read_block()
    {
        return pushed < 0 && fill();
    } // the next block once every byte held is taken

  private:
    int read_slowly();
    bool more_after_end_marks(); // bytes other than Ctrl-Z follow, reading on for them
    int read_pushed();
    bool fill(); // false when no byte follows
    void hold_from_next(bool note_error);
    void note_read(long got);
};

// A named document, or nullptr when it cannot be opened.
text_stream* text_open(const char* name);

// When the last text_open failed for a cause that lies with the machine
// rather than the file (no handle or no memory left): that cause, in the
// system's words. Otherwise nullptr.
const char* text_open_machine_cause();

// When the last text_open failed: its cause in the system's words, whatever
// it lies with ("No such file or directory", "Is a directory", "Permission
// denied"). Otherwise nullptr.
const char* text_open_cause();

// Standard input, made on first use and never closed.
text_stream* text_stdin();

// Which text the document is, decided from the block the reader holds (see
// code_page_of_text) when it holds bytes from 80h up; 65001 until then.
// Kept in the stream.
std::uint16_t text_decide(text_stream& stream);

// Closes a document; standard input is left open.
void text_close(text_stream* stream);

// Whether a Ctrl-Z ends the text wherever it stands, as on the PC (false), or
// only where nothing but Ctrl-Z follows it to the end of the data (true, in
// today's console: a Ctrl-Z in a log or a binary is a character). Set at
// start-up.
void text_end_mark_at_end_only(bool at_end_only);

// Closes every open document, at program end.
void text_close_all();

// Forgets every stream without closing, for a fresh run.
void text_forget_all();
