// What a byte meant for the PC's console becomes on a POSIX terminal.
//
// The pager counts the columns of what it writes, and on the PC every byte
// but TAB, BEL, BS, CR and LF was a glyph of its own. Keeping that promise
// here also keeps a document from driving the terminal: no byte of a file or
// a file name reaches the terminal as ESC or as a C1 control, but for the
// colour sequences of a document's text, which the PC's ANSI console driver
// took too and which only change how text looks.
//
// Two kinds of text reach the console. The pager's own (prompts, messages,
// names, typed keys) is shown in the system's code page with the normal
// attributes. A document's text is shown in the document's code page (437,
// every byte its PC glyph; or 65001, UTF-8 characters), with its colours,
// and in UTF-8 text with overstrike (X BS X, _ BS X, as manual pages are
// written) as bold and underlined characters. A document's attributes are put aside while
// the pager's own text is shown and at every settle, and set again when its
// text goes on. A terminal that takes no escape sequences gets none of them:
// only a document's text, without its colours, and overstrike as the
// character it leaves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class screen_text {
  public:
    // What the terminal takes, from the locale's codeset.
    enum class terminal : std::uint8_t {
        utf8,  // UTF-8: both code pages, the PC's glyphs as UTF-8
        ascii, // the C locale: a terminal of today that takes UTF-8 is taken for
               // granted and shown the PC's own view, every byte its glyph
        other, // another codeset: bytes A0-FF go through, other bytes that
               // do not print show as '?'
    };

    explicit screen_text(bool utf8 = true) : screen_text(utf8 ? terminal::utf8 : terminal::other) {}
    explicit screen_text(terminal kind) : terminal_(kind) {}

    // Appends to out what the terminal is to receive for these bytes. Bytes
    // whose meaning depends on what follows (the start of a UTF-8 character,
    // of a colour sequence, a BS of a document) are held back until the
    // bytes that decide them arrive (a key echoed byte by byte still shows
    // as its character).
    void translate(const unsigned char* data, std::size_t size, std::string& out);

    // Settles what is held back (shown as it stands: glyphs for the bytes of
    // a character or a sequence cut short) and ends a document's attributes
    // on the terminal, before something else reaches it (a clear, a command,
    // the end). They are set again when the document's text goes on.
    void finish(std::string& out);

    // Whether the terminal makes CR LF of every LF itself (its output
    // processing has OPOST and ONLCR): then the CR of each CR LF in what
    // translate appends is left to it, and the LF goes alone. A lone CR goes
    // as it is, and so does one that ends the bytes given: the pager may
    // wait for a key before the LF after it comes, and the cursor has to be
    // where the CR put it meanwhile.
    void set_terminal_adds_cr(bool adds) { adds_cr_ = adds; }

    // Whether the terminal takes escape sequences (TERM names an ANSI
    // terminal). One that does not is given none: a document's colour
    // sequences are left out (they take no column either way), overstrike
    // shows the character itself, and no attribute is ever set or set back.
    void set_takes_escapes(bool takes) { escapes_ = takes; }

    // Bytes held back, waiting for what decides them.
    std::size_t pending() const { return held_size_; }

    // The code page of a document's text from now on: code page 437 or
    // 65001. False, and nothing changes, when the terminal cannot show it
    // (65001 needs a terminal that takes UTF-8).
    bool set_code_page(std::uint16_t code_page);
    std::uint16_t code_page() const { return code_page_; }

    // Whether what follows is a document's text or the pager's own. Leaving
    // a document's text settles it (as finish does).
    void show_document(bool document, std::string& out);
    bool showing_document() const { return document_; }

    // The colour sequences in force in the document's text, to be set again
    // when it goes on; empty when its attributes are the normal ones.
    const std::string& document_attributes() const { return attributes_; }

  private:
    void translate_bytes(const unsigned char* data, std::size_t size, std::string& out);
    void translate_own(const unsigned char* data, std::size_t size, std::string& out);
    void translate_document(const unsigned char* data, std::size_t size, std::string& out);
    std::size_t document_bytes(const unsigned char* p, std::size_t size, bool final,
                               std::string& out);
    void settle_document(std::string& out);
    void end_attributes(std::string& out);
    void keep_attributes(const unsigned char* sequence, std::size_t size);
    void keep_attributes_of(const unsigned char* begin, const unsigned char* end);

    terminal terminal_;
    bool adds_cr_ = false; // the terminal makes CR LF of an LF
    bool escapes_ = true;  // the terminal takes escape sequences
    std::uint16_t code_page_ = 437;
    bool document_ = false;
    // Held back: at most a colour sequence cut short, or a BS and the start
    // of the character after it.
    unsigned char held_[72] = {};
    std::size_t held_size_ = 0;
    // The last cell a document's text showed, as its bytes: what a BS and
    // the character after it are compared with.
    unsigned char last_[4] = {};
    std::size_t last_size_ = 0;
    std::string attributes_;        // the document's colour sequences in force
    bool attributes_shown_ = false; // the terminal has them now
};

// The code page 437 glyph for a byte, as UTF-8 (byte 0 is a blank).
const char* cp437_glyph(unsigned char byte);
