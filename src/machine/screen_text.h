// What a byte meant for the PC's console becomes on a POSIX terminal.
//
// The pager counts one column for every byte it writes, and on the PC every
// byte but TAB, BEL, BS, CR and LF was a glyph of its own. Keeping that
// promise here also keeps a document from driving the terminal: no byte of a
// file or a file name reaches the terminal as ESC or as a C1 control.
#pragma once

#include <cstddef>
#include <string>

class screen_text {
public:
    // utf8 tells whether the terminal's codeset is UTF-8 (the locale's).
    explicit screen_text(bool utf8 = true) : utf8_(utf8) {}

    // Appends to out what the terminal is to receive for these bytes. The
    // start of a UTF-8 sequence that is not complete yet is held back until
    // the bytes that decide it arrive (a key echoed byte by byte still shows
    // as its character).
    void translate(const unsigned char* data, std::size_t size, std::string& out);

    // Settles a held-back sequence: its bytes are shown as glyphs.
    void finish(std::string& out);

    // Bytes held back, waiting for the rest of a sequence.
    std::size_t pending() const { return held_size_; }

private:
    bool utf8_;
    unsigned char held_[4] = {};
    std::size_t held_size_ = 0;
};

// The code page 437 glyph for a byte, as UTF-8 (byte 0 is a blank).
const char* cp437_glyph(unsigned char byte);
