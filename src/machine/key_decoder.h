// How the bytes a terminal sends for the keys become the PC keyboard's codes.
//
// A typed character is one byte and one key: its code in the low byte, scan
// code 0 (only the character code is ever looked at). DEL arrives as the PC's
// Backspace, 8. A cursor or function key sends a whole escape sequence; it
// becomes one key with character code 0, as on the PC, and the PC's scan code
// where the key had one. ESC itself is a key too, which only the silence
// after it tells apart from the start of a sequence.
//
// Pure code: bytes and silences in, keys out. The caller does the waiting.
#pragma once

#include <cstdint>
#include <deque>

// How long the terminal may take between the bytes of one key's sequence.
inline constexpr int escape_timeout_ms = 30;

class key_decoder {
  public:
    // One byte from the terminal.
    void byte(unsigned char b);

    // Nothing arrived within escape_timeout_ms of the last byte. A lone ESC
    // becomes the ESC key; a sequence broken off becomes a key without a
    // character, so none of its bytes is taken for a command.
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
        ground,       // between keys
        escape,       // ESC seen
        csi,          // ESC [ and maybe parameters and intermediates
        console_fkey, // ESC [ [: one of the text console's F1 to F5 follows
        ss3,          // ESC O and maybe parameters
    };

    void ground_byte(unsigned char b);
    void emit(std::uint16_t key);

    state state_ = state::ground;
    bool csi_fresh_ = false;        // nothing has followed ESC [ or ESC O yet
    bool first_param_done_ = false; // the first parameter of a CSI ended at ';' or elsewhere
    int first_param_ = 0;           // its value, held below 10000

    std::deque<std::uint16_t> keys_; // decoded and not taken yet, oldest first
};
