// How the bytes a terminal sends for the keys become the PC keyboard's codes.
//
// A typed character is one byte and one key: its code in the low byte, scan
// code 0 (the character code is what is looked at). DEL arrives as the PC's
// Backspace, 8. A cursor or function key sends a whole escape sequence; it
// becomes one key with character code 0, as on the PC, and the PC's scan code
// where the key had one. ESC itself is a key too, which only the silence
// after it tells apart from the start of a sequence. Alt with a key arrives
// as ESC and the key's character at once; it becomes the PC's Alt key, which
// has no character either.
//
// A terminal also sends things that are not keys: answers to requests (OSC,
// DCS, APC, PM and SOS strings), mouse reports and focus events, which a
// program before the pager may have asked for. Each is taken whole and gives
// no key, so none of its letters is taken for a command. A string is taken
// to its end however long it is (a clipboard's may be megabytes): none of it
// is held, only where it stands.
//
// Pure code: bytes and silences in, keys out. The caller does the waiting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

// How long the terminal may take between the bytes of one key's sequence.
inline constexpr int escape_timeout_ms = 30;

// The most bytes an SGR mouse report may hold after ESC [: past them it is
// some other sequence, one key.
inline constexpr std::size_t mouse_report_max = 32;

// Silences in a row (each of escape_timeout_ms) that a string or a report
// broken off is waited for before it is given up. More than a key's sequence
// gets: a string's letters would be commands if its rest came late. A
// string that never ends cannot take the keyboard for good: the first pause
// that long gives it up, and what was in it is dropped, never made keys.
inline constexpr int answer_silences = 10;

class key_decoder {
  public:
    // One byte from the terminal.
    void byte(unsigned char b);

    // Nothing arrived within escape_timeout_ms of the last byte (or of the
    // last silence). A lone ESC becomes the ESC key; a key's sequence broken
    // off becomes a key without a character, so none of its bytes is taken
    // for a command; a string or report broken off gives no key once
    // answer_silences have passed.
    void silence();

    bool has_key() const { return !keys_.empty(); }

    // The oldest key not taken yet; has_key() must be true.
    std::uint16_t take_key();

    // Whether the last bytes may still be the start of a sequence: then the
    // caller waits only escape_timeout_ms for the next byte, and calls
    // silence() if none comes.
    bool in_sequence() const { return state_ != state::ground; }

  private:
    enum class state {
        ground,        // between keys
        escape,        // ESC seen
        csi,           // ESC [ and maybe parameters and intermediates
        console_fkey,  // ESC [ [: one of the text console's F1 to F5 follows
        ss3,           // ESC O and maybe parameters
        string,        // inside an OSC, DCS, APC, PM or SOS string
        string_escape, // ESC inside a string: its end if a backslash follows
        mouse_x10,     // ESC [ M: the three bytes of a mouse report follow
    };

    void ground_byte(unsigned char b);
    void escape_byte(unsigned char b);
    void console_fkey_byte(unsigned char b);
    void sequence_byte(unsigned char b);
    void string_byte(unsigned char b);
    void string_escape_byte(unsigned char b);
    void begin_sequence(state kind);
    void begin_string();
    // The sequence so far counts as one key without a character, and the
    // byte starts afresh.
    void break_off(unsigned char b);
    // Whether what is open is a terminal's string or report, not a key.
    bool answer_open() const;
    void emit(std::uint16_t key);

    state state_ = state::ground;
    bool csi_fresh_ = false;        // nothing has followed ESC [ or ESC O yet
    bool first_param_done_ = false; // the first parameter of a CSI ended at ';' or elsewhere
    int first_param_ = 0;           // its value, held below 10000
    bool mouse_sgr_ = false;        // the CSI began with '<': an SGR mouse report
    std::size_t length_ = 0;        // bytes of the open sequence after its introducer
    int continuations_ = 0;         // bytes the UTF-8 character in a string still needs
    int report_left_ = 0;           // bytes of an X10 mouse report still to come
    int silences_ = 0;              // silences in a row while a string or report is open

    std::deque<std::uint16_t> keys_; // decoded and not taken yet, oldest first
};
