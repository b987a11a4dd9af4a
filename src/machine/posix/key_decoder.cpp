#include "machine/posix/key_decoder.h"

#include "control_bytes.h"
#include "machine/pc_keys.h"

namespace {

constexpr unsigned char string_terminator_8bit = 0x9C;
constexpr int x10_report_bytes = 3; // button, column, row

// Keys named by the last byte of their sequence, after CSI or SS3 (the
// terminal picks either, by its cursor key mode). Modifier parameters, as in
// ESC [ 1 ; 5 C, do not change the key.
std::uint8_t scan_for_final(unsigned char final_byte)
{
    switch (final_byte) {
    case 'A':
        return scan_up;
    case 'B':
        return scan_down;
    case 'C':
        return scan_right;
    case 'D':
        return scan_left;
    case 'E':
        return scan_centre;
    case 'F':
        return scan_end;
    case 'H':
        return scan_home;
    case 'P':
        return scan_f1;
    case 'Q':
        return scan_f1 + 1;
    case 'R':
        return scan_f1 + 2;
    case 'S':
        return scan_f1 + 3;
    case 'Z':
        return scan_back_tab;
    default:
        return 0;
    }
}

// Keys sent as ESC [ number ~.
std::uint8_t scan_for_number(int number)
{
    switch (number) {
    case 1:
    case 7:
        return scan_home;
    case 2:
        return scan_insert;
    case 3:
        return scan_delete;
    case 4:
    case 8:
        return scan_end;
    case 5:
        return scan_page_up;
    case 6:
        return scan_page_down;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
        return static_cast<std::uint8_t>(scan_f1 + (number - 11));
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
        return static_cast<std::uint8_t>(scan_f1 + 5 + (number - 17));
    case 23:
        return scan_f11;
    case 24:
        return scan_f12;
    default:
        return 0;
    }
}

bool parameter_byte(unsigned char b)
{
    return b >= 0x30 && b <= 0x3F;
}

bool intermediate_byte(unsigned char b)
{
    return b >= 0x20 && b <= 0x2F;
}

bool final_byte(unsigned char b)
{
    return b >= 0x40 && b <= 0x7E;
}

// After ESC: OSC, DCS, APC, PM and SOS, whose strings run to a terminator.
// (Their 8-bit forms are not taken: those bytes go on typed UTF-8
// characters, and the pager never asks the terminal for 8-bit controls.)
bool string_introducer(unsigned char b)
{
    return b == ']' || b == 'P' || b == '_' || b == '^' || b == 'X';
}

// The continuation bytes that a UTF-8 lead byte announces.
int continuations_after(unsigned char lead)
{
    if (lead >= 0xC2 && lead <= 0xDF)
        return 1;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 2;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 3;
    return 0;
}

} // namespace

std::uint16_t key_decoder::take_key()
{
    std::uint16_t key = keys_.front();
    keys_.pop_front();
    return key;
}

void key_decoder::emit(std::uint16_t key)
{
    keys_.push_back(key);
}

bool key_decoder::answer_open() const
{
    switch (state_) {
    case state::string:
    case state::string_escape:
    case state::mouse_x10:
        return true;
    case state::csi:
        return mouse_sgr_ && length_ <= mouse_report_max;
    default:
        return false;
    }
}

void key_decoder::begin_sequence(state kind)
{
    state_ = kind;
    csi_fresh_ = true;
    first_param_done_ = false;
    first_param_ = 0;
    mouse_sgr_ = false;
    length_ = 0;
}

void key_decoder::begin_string()
{
    state_ = state::string;
    continuations_ = 0;
}

void key_decoder::break_off(unsigned char b)
{
    state_ = state::ground;
    emit(key_without_character(0));
    ground_byte(b);
}

void key_decoder::ground_byte(unsigned char b)
{
    if (b == esc) {
        state_ = state::escape;
        return;
    }
    // Most terminals send DEL for the key marked Backspace.
    emit(b == del ? backspace : b);
}

void key_decoder::escape_byte(unsigned char b)
{
    if (b == '[' || b == 'O') {
        begin_sequence(b == '[' ? state::csi : state::ss3);
        return;
    }
    if (string_introducer(b)) {
        begin_string();
        return;
    }
    state_ = state::ground;
    // Alt with a key: the terminal sends ESC and the key's character. The
    // PC gave a key without a character for it, which types nothing.
    if (std::uint16_t alt = alt_key_for(b)) {
        emit(alt);
        return;
    }
    // Alt with the space bar gave a space on the PC, as the bar alone did.
    if (b == ' ') {
        emit(static_cast<std::uint16_t>(scan_space << 8 | ' '));
        return;
    }
    // ESC and then a key of its own: a control key (Enter, Backspace,
    // Ctrl-G, a second ESC) keeps its meaning after a typed ESC, and a byte
    // past ASCII is a character no Alt key of the PC's stood for.
    emit(esc);
    ground_byte(b);
}

void key_decoder::console_fkey_byte(unsigned char b)
{
    if (!final_byte(b)) {
        break_off(b);
        return;
    }
    state_ = state::ground;
    emit(key_without_character(b >= 'A' && b <= 'E' ? scan_f1 + (b - 'A') : 0));
}

void key_decoder::sequence_byte(unsigned char b)
{
    bool fresh = csi_fresh_;
    bool csi = state_ == state::csi;
    csi_fresh_ = false;
    ++length_;
    if (parameter_byte(b)) {
        if (fresh && csi && b == '<')
            mouse_sgr_ = true;
        if (b >= '0' && b <= '9' && !first_param_done_) {
            if (first_param_ < 10000)
                first_param_ = first_param_ * 10 + (b - '0');
        } else {
            first_param_done_ = true;
        }
        return;
    }
    if (intermediate_byte(b) && csi) {
        first_param_done_ = true;
        return;
    }
    if (!final_byte(b)) {
        break_off(b);
        return;
    }
    if (fresh && csi) {
        // The text console sends F1 to F5 as ESC [ [ and a letter.
        if (b == '[') {
            state_ = state::console_fkey;
            return;
        }
        if (b == 'M') {
            state_ = state::mouse_x10;
            report_left_ = x10_report_bytes;
            return;
        }
        // Focus in and focus out.
        if (b == 'I' || b == 'O') {
            state_ = state::ground;
            return;
        }
    }
    bool mouse_report = mouse_sgr_ && (b == 'M' || b == 'm') && length_ <= mouse_report_max;
    state_ = state::ground;
    if (mouse_report)
        return;
    bool numbered = b == '~' && csi;
    emit(key_without_character(numbered ? scan_for_number(first_param_) : scan_for_final(b)));
}

void key_decoder::string_byte(unsigned char b)
{
    if (b == esc) {
        state_ = state::string_escape;
        return;
    }
    // The 8-bit terminator counts only between characters: inside a UTF-8
    // character the same byte is part of it.
    if (b == bell || (b == string_terminator_8bit && continuations_ == 0)) {
        state_ = state::ground;
        return;
    }
    if (continuations_ > 0 && (b & 0xC0) == 0x80)
        --continuations_;
    else
        continuations_ = continuations_after(b);
}

void key_decoder::string_escape_byte(unsigned char b)
{
    if (b == '\\') {
        state_ = state::ground;
        return;
    }
    // Any other sequence ends the string and starts itself.
    state_ = state::escape;
    escape_byte(b);
}

void key_decoder::byte(unsigned char b)
{
    silences_ = 0;
    switch (state_) {
    case state::ground:
        ground_byte(b);
        return;
    case state::escape:
        escape_byte(b);
        return;
    case state::console_fkey:
        console_fkey_byte(b);
        return;
    case state::csi:
    case state::ss3:
        sequence_byte(b);
        return;
    case state::string:
        string_byte(b);
        return;
    case state::string_escape:
        string_escape_byte(b);
        return;
    case state::mouse_x10:
        // Any three bytes: a report's column and row may be any value.
        if (--report_left_ == 0)
            state_ = state::ground;
        return;
    }
}

void key_decoder::silence()
{
    if (state_ == state::ground)
        return;
    if (answer_open()) {
        if (++silences_ < answer_silences)
            return;
        silences_ = 0;
        state_ = state::ground;
        return;
    }
    emit(state_ == state::escape ? esc : key_without_character(0));
    state_ = state::ground;
}
