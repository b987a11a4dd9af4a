// What a byte meant for the PC's console becomes on a POSIX terminal.
//
// Three outcomes for a byte: it goes through as it is (printable ASCII, the
// five controls whose effect the pager counts on, and in a document's text
// a colour sequence), it starts a UTF-8 character that goes through whole,
// or it is shown as the glyph the PC drew for it. Nothing else reaches the
// terminal, so no file can make any other escape sequence or a C1 control
// out of its bytes.
#include "machine/posix/screen_text.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "control_bytes.h"
#include "machine/code_page.h"

namespace {

// The PC's glyph for every byte, as code points. The low half is ASCII
// except for the controls, which the PC drew as pictures; byte 0 drew nothing.
constexpr std::array<char16_t, 256> cp437_code_points = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C, // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027, // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F, // 28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, // 38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, // 48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057, // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F, // 58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F, // 68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077, // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, // 78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0, // F8
};

// A glyph kept ready as UTF-8, so showing one is a single append. Every
// code point above is in the Basic Multilingual Plane: three bytes at most.
struct glyph {
    char text[4];      // UTF-8, NUL-terminated
    std::uint8_t size; // bytes in text, without the NUL
};

constexpr glyph encode(char16_t code_point)
{
    glyph g{};
    if (code_point < 0x80) {
        g.text[0] = static_cast<char>(code_point);
        g.size = 1;
    } else if (code_point < 0x800) {
        g.text[0] = static_cast<char>(0xC0 | (code_point >> 6));
        g.text[1] = static_cast<char>(0x80 | (code_point & 0x3F));
        g.size = 2;
    } else {
        g.text[0] = static_cast<char>(0xE0 | (code_point >> 12));
        g.text[1] = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        g.text[2] = static_cast<char>(0x80 | (code_point & 0x3F));
        g.size = 3;
    }
    return g;
}

constexpr std::array<glyph, 256> make_glyphs()
{
    std::array<glyph, 256> glyphs{};
    for (std::size_t i = 0; i < glyphs.size(); ++i)
        glyphs[i] = encode(cp437_code_points[i]);
    return glyphs;
}

constexpr std::array<glyph, 256> glyphs = make_glyphs();

// TAB, BEL, BS, CR and LF: the pager counts on what the terminal does with
// them, the same thing the PC's console did.
constexpr bool is_kept_control(unsigned char byte)
{
    return byte == bell || byte == backspace || byte == tab || byte == lf || byte == cr;
}

enum class plain_set { utf8, other, pc, document };

// Bytes that go through unchanged on their own, whatever follows them. The
// fast paths copy runs of these in one append. In a document's text a BS and
// an ESC wait for what follows them.
constexpr std::array<bool, 256> make_plain(plain_set set)
{
    std::array<bool, 256> plain{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        auto b = static_cast<unsigned char>(byte);
        bool printable = b >= 0x20 && b < 0x7F;
        plain[byte] = printable || is_kept_control(b) || (set == plain_set::other && b >= 0xA0);
        if (set == plain_set::document && b == backspace)
            plain[byte] = false;
    }
    return plain;
}

constexpr std::array<bool, 256> plain_utf8 = make_plain(plain_set::utf8);
constexpr std::array<bool, 256> plain_other = make_plain(plain_set::other);
constexpr std::array<bool, 256> plain_pc = make_plain(plain_set::pc);
constexpr std::array<bool, 256> plain_document = make_plain(plain_set::document);

void append_glyph(unsigned char byte, std::string& out)
{
    out.append(glyphs[byte].text, glyphs[byte].size);
}

void append_bytes(const unsigned char* p, std::size_t size, std::string& out)
{
    out.append(reinterpret_cast<const char*>(p), size);
}

// A whole character goes through, unless it is a C1 control: a terminal
// would obey that, so its two bytes are shown as glyphs instead.
void append_character(const unsigned char* p, std::size_t size, std::string& out)
{
    if (utf8_is_c1(p, size)) {
        append_glyph(p[0], out);
        append_glyph(p[1], out);
        return;
    }
    append_bytes(p, size, out);
}

// Without UTF-8 the terminal cannot be given the PC's glyphs; a byte it
// would not print shows as '?', byte 0 as the PC's blank.
void translate_other(const unsigned char* data, std::size_t size, std::string& out)
{
    std::size_t i = 0;
    while (i < size) {
        std::size_t run = i;
        while (run < size && plain_other[data[run]])
            ++run;
        append_bytes(data + i, run - i, out);
        if (run == size)
            return;
        out += data[run] == 0 ? ' ' : '?';
        i = run + 1;
    }
}

// The PC's own view: every byte its glyph, but the kept controls.
void translate_pc(const unsigned char* data, std::size_t size, std::string& out)
{
    std::size_t i = 0;
    while (i < size) {
        std::size_t run = i;
        while (run < size && plain_pc[data[run]])
            ++run;
        append_bytes(data + i, run - i, out);
        if (run == size)
            return;
        append_glyph(data[run], out);
        i = run + 1;
    }
}

// The bytes of one cell of a document's text at p, for overstrike: a
// printable character, a character of UTF-8 text or a byte that shows as a
// glyph from 80h up. 0 when p begins no such cell (a control, a C1
// control); -1 when the bytes end before it is known.
int cell_at(const unsigned char* p, std::size_t available, bool utf8, bool final)
{
    if (available == 0)
        return final ? 0 : -1;
    const unsigned char byte = p[0];
    if (byte >= 0x20 && byte < 0x7F)
        return 1;
    if (byte < 0x80)
        return 0;
    if (!utf8)
        return 1;
    const utf8_shape s = utf8_examine(p, available);
    if (s.kind == utf8_kind::incomplete)
        return final ? 1 : -1;
    if (s.kind == utf8_kind::malformed)
        return 1;
    return utf8_is_c1(p, s.size) ? 0 : s.size;
}

// What a cell of a document's text is shown as.
void append_cell(const unsigned char* p, std::size_t size, bool utf8, std::string& out)
{
    if ((p[0] >= 0x20 && p[0] < 0x7F) || (utf8 && size > 1))
        append_bytes(p, size, out);
    else
        append_glyph(p[0], out);
}

// The CR of every CR LF from `from` on taken out, for a terminal that puts
// it back before the LF. Nothing else: a CR no LF follows moves the cursor
// (or is the document's), and glyphs and sequences never hold either byte.
void leave_cr_to_terminal(std::string& out, std::size_t from)
{
    std::size_t pair = out.find("\r\n", from);
    if (pair == std::string::npos)
        return;
    std::size_t kept = pair;
    while (pair != std::string::npos) {
        const std::size_t next = out.find("\r\n", pair + 2);
        const std::size_t end = next == std::string::npos ? out.size() : next;
        // From the LF up to the next pair's CR.
        std::memmove(out.data() + kept, out.data() + pair + 1, end - pair - 1);
        kept += end - pair - 1;
        pair = next;
    }
    out.resize(kept);
}

} // namespace

const char* cp437_glyph(unsigned char byte)
{
    return glyphs[byte].text;
}

bool screen_text::set_code_page(std::uint16_t code_page)
{
    if (code_page == code_page_pc || (code_page == code_page_utf8 && terminal_ == terminal::utf8)) {
        code_page_ = code_page;
        return true;
    }
    return false;
}

void screen_text::show_document(bool document, std::string& out)
{
    if (document == document_)
        return;
    if (document_) {
        settle_document(out);
        end_attributes(out);
        last_size_ = 0;
    } else if (terminal_ == terminal::utf8) {
        // Whatever the pager's own text held back is shown as it stands.
        for (std::size_t k = 0; k < held_size_; ++k)
            append_glyph(held_[k], out);
        if (held_size_ > 0)
            last_size_ = 0;
        held_size_ = 0;
    }
    document_ = document;
}

void screen_text::translate(const unsigned char* data, std::size_t size, std::string& out)
{
    const std::size_t from = out.size();
    // Room for the common case, where the bytes go through as they are.
    out.reserve(from + size + 64);
    translate_bytes(data, size, out);
    if (adds_cr_)
        leave_cr_to_terminal(out, from);
}

void screen_text::translate_bytes(const unsigned char* data, std::size_t size, std::string& out)
{
    switch (terminal_) {
    case terminal::other:
        translate_other(data, size, out);
        return;
    case terminal::ascii:
        translate_pc(data, size, out);
        return;
    case terminal::utf8:
        break;
    }
    if (document_)
        translate_document(data, size, out);
    else
        translate_own(data, size, out);
}

void screen_text::finish(std::string& out)
{
    if (document_) {
        settle_document(out);
        end_attributes(out);
        return;
    }
    for (std::size_t k = 0; k < held_size_; ++k)
        append_glyph(held_[k], out);
    held_size_ = 0;
}

void screen_text::translate_own(const unsigned char* data, std::size_t size, std::string& out)
{
    std::size_t i = 0;

    // A sequence begun by an earlier call is settled first, with as many of
    // these bytes as it needs.
    while (held_size_ > 0) {
        unsigned char joined[4];
        std::size_t joined_size = 0;
        for (std::size_t k = 0; k < held_size_; ++k)
            joined[joined_size++] = held_[k];
        for (std::size_t k = 0; k < size && joined_size < 4; ++k)
            joined[joined_size++] = data[k];

        const utf8_shape s = utf8_examine(joined, joined_size);
        if (s.kind == utf8_kind::incomplete) {
            // Every byte given so far fits: keep them all and wait.
            for (std::size_t k = 0; k < size; ++k)
                held_[held_size_++] = data[k];
            return;
        }
        if (s.kind == utf8_kind::character) {
            append_character(joined, s.size, out);
            i = s.size - held_size_;
            held_size_ = 0;
            break;
        }
        // Malformed: the first held byte is a glyph, the rest are looked at
        // again from the start.
        append_glyph(held_[0], out);
        for (std::size_t k = 1; k < held_size_; ++k)
            held_[k - 1] = held_[k];
        --held_size_;
    }

    // The last cell shown is kept: a document's text that goes on from here
    // may overstrike it.
    while (i < size) {
        // Bytes and whole characters that go through as they are, in one
        // append.
        std::size_t run = i;
        std::size_t last_size = 0; // of the run's last cell: 1 a byte, more a character
        for (;;) {
            const std::size_t from = run;
            while (run < size && plain_utf8[data[run]])
                ++run;
            if (run > from)
                last_size = 1;
            if (run == size || data[run] < 0x80)
                break;
            const utf8_shape s = utf8_examine(data + run, size - run);
            if (s.kind != utf8_kind::character || utf8_is_c1(data + run, s.size))
                break;
            run += s.size;
            last_size = s.size;
        }
        append_bytes(data + i, run - i, out);
        if (last_size == 1) {
            last_[0] = data[run - 1];
            last_size_ = last_[0] >= 0x20 && last_[0] < 0x7F ? 1 : 0;
        } else if (last_size > 1) {
            std::memcpy(last_, data + run - last_size, last_size);
            last_size_ = last_size;
        }
        if (run == size)
            return;
        i = run;

        const unsigned char byte = data[i];
        if (byte < 0x80) {
            append_glyph(byte, out);
            last_[0] = byte;
            last_size_ = 1;
            ++i;
            continue;
        }
        const utf8_shape s = utf8_examine(data + i, size - i);
        if (s.kind == utf8_kind::character) {
            append_character(data + i, s.size, out);
            last_size_ = utf8_is_c1(data + i, s.size) ? 0 : s.size;
            std::memcpy(last_, data + i, last_size_);
            i += s.size;
        } else if (s.kind == utf8_kind::malformed) {
            append_glyph(byte, out);
            last_[0] = byte;
            last_size_ = 1;
            ++i;
        } else {
            // The start of a character that the next call may complete; at
            // most three bytes, or it would have been decided.
            for (; i < size; ++i)
                held_[held_size_++] = data[i];
        }
    }
}

void screen_text::translate_document(const unsigned char* data, std::size_t size, std::string& out)
{
    if (size == 0)
        return;
    // The colours in force when the document's text was put aside.
    if (!attributes_shown_ && !attributes_.empty()) {
        out += attributes_;
        attributes_shown_ = true;
    }
    std::size_t i = 0;
    if (held_size_ > 0) {
        // Enough of the new bytes to decide whatever was held back.
        unsigned char joined[sizeof held_ + sgr_longest + 8];
        std::memcpy(joined, held_, held_size_);
        const std::size_t taken = size < sgr_longest + 8 ? size : sgr_longest + 8;
        std::memcpy(joined + held_size_, data, taken);
        const std::size_t joined_size = held_size_ + taken;
        const std::size_t done = document_bytes(joined, joined_size, false, out);
        if (done < held_size_) {
            // Still undecided, and every byte given so far is in `joined`.
            held_size_ = joined_size - done;
            std::memmove(held_, joined + done, held_size_);
            return;
        }
        i = done - held_size_;
        held_size_ = 0;
    }
    i += document_bytes(data + i, size - i, false, out);
    held_size_ = size - i;
    std::memcpy(held_, data + i, held_size_);
}

// Shows the bytes of a document's text up to the first whose meaning the
// bytes given cannot decide yet (none when `final`: then they are shown as
// they stand); the number shown.
std::size_t screen_text::document_bytes(const unsigned char* p, std::size_t size, bool final,
                                        std::string& out)
{
    const bool utf8 = code_page_ == code_page_utf8;
    std::size_t i = 0;
    while (i < size) {
        // Bytes, whole characters and colour sequences that go through as
        // they are, in one append; the last cell among them is kept.
        std::size_t run = i;
        std::size_t last_at = 0;
        std::size_t last_size = 0;     // 0: no cell; 1: a byte; more: a character
        std::size_t colours_at = size; // the first colour sequence, if any
        for (;;) {
            const std::size_t from = run;
            while (run < size && plain_document[p[run]])
                ++run;
            if (run > from) {
                last_at = run - 1;
                last_size = 1;
            }
            if (run == size)
                break;
            if (p[run] == esc) {
                const sgr_shape s = sgr_examine(p + run, size - run);
                if (s.kind != sgr_kind::sgr || !escapes_)
                    break;
                if (colours_at == size)
                    colours_at = run;
                run += s.size;
                continue;
            }
            if (p[run] < 0x80 || !utf8)
                break;
            const utf8_shape s = utf8_examine(p + run, size - run);
            if (s.kind != utf8_kind::character || utf8_is_c1(p + run, s.size))
                break;
            last_at = run;
            last_size = s.size;
            run += s.size;
        }
        if (run > i) {
            append_bytes(p + i, run - i, out);
            if (colours_at != size)
                keep_attributes_of(p + colours_at, p + run);
            if (last_size == 1) {
                last_[0] = p[last_at];
                last_size_ = last_[0] >= 0x20 && last_[0] < 0x7F ? 1 : 0;
            } else if (last_size > 1) {
                std::memcpy(last_, p + last_at, last_size);
                last_size_ = last_size;
            }
            i = run;
            if (i == size)
                break;
        }
        const unsigned char byte = p[i];
        if (byte == esc) {
            const sgr_shape s = sgr_examine(p + i, size - i);
            if (s.kind == sgr_kind::incomplete && !final)
                return i;
            if (s.kind == sgr_kind::sgr) {
                if (escapes_) {
                    append_bytes(p + i, s.size, out);
                    keep_attributes(p + i, s.size);
                }
                i += s.size;
                continue;
            }
            append_glyph(esc, out);
            last_[0] = esc;
            last_size_ = 1;
            ++i;
            continue;
        }
        if (byte == backspace && !utf8) {
            // The PC wrote the next character over the last, and so does
            // the terminal.
            out += '\b';
            last_size_ = 0;
            ++i;
            continue;
        }
        if (byte == backspace) {
            const int cell = cell_at(p + i + 1, size - i - 1, utf8, final);
            if (cell < 0)
                return i;
            const unsigned char* next = p + i + 1;
            const auto next_size = static_cast<std::size_t>(cell);
            const char* on = nullptr;
            const unsigned char* shown = next;
            std::size_t shown_size = next_size;
            if (last_size_ > 0 && next_size > 0) {
                if (next_size == last_size_ && std::memcmp(next, last_, next_size) == 0) {
                    on = "[1m"; // X BS X: bold
                } else if (last_size_ == 1 && last_[0] == '_') {
                    on = "[4m"; // _ BS X: X underlined
                } else if (next_size == 1 && next[0] == '_') {
                    on = "[4m"; // X BS _: the same
                    shown = last_;
                    shown_size = last_size_;
                }
            }
            if (!on) {
                out += '';
                last_size_ = 0;
                ++i;
                continue;
            }
            if (!escapes_) {
                // Neither bold nor underline: the character itself, written
                // over the one before it unless that one is it already.
                if (shown_size != last_size_ || std::memcmp(shown, last_, shown_size) != 0) {
                    out += '';
                    append_cell(shown, shown_size, utf8, out);
                }
            } else {
                out += '';
                out += on;
                append_cell(shown, shown_size, utf8, out);
                out += on[2] == '1' ? "[22m" : "[24m";
                // Ending bold or underline may have ended the document's own.
                if (!attributes_.empty())
                    out += attributes_;
            }
            unsigned char kept[4];
            std::memcpy(kept, shown, shown_size);
            std::memcpy(last_, kept, shown_size);
            last_size_ = shown_size;
            i += 1 + next_size;
            continue;
        }
        if (byte >= 0x80 && utf8) {
            const utf8_shape s = utf8_examine(p + i, size - i);
            if (s.kind == utf8_kind::incomplete && !final)
                return i;
            if (s.kind == utf8_kind::character) {
                append_character(p + i, s.size, out);
                last_size_ = utf8_is_c1(p + i, s.size) ? 0 : s.size;
                std::memcpy(last_, p + i, last_size_);
                i += s.size;
                continue;
            }
        }
        // A control, a byte of code page 437, a byte that begins no
        // character: its glyph.
        append_glyph(byte, out);
        last_[0] = byte;
        last_size_ = 1;
        ++i;
    }
    return size;
}

void screen_text::settle_document(std::string& out)
{
    if (held_size_ == 0)
        return;
    unsigned char held[sizeof held_];
    const std::size_t size = held_size_;
    std::memcpy(held, held_, size);
    held_size_ = 0;
    document_bytes(held, size, true, out);
}

void screen_text::end_attributes(std::string& out)
{
    if (attributes_shown_)
        out += "[0m";
    attributes_shown_ = false;
}

// Every ESC among these bytes begins a colour sequence. Those before the
// last one that sets everything back would be let go by it.
void screen_text::keep_attributes_of(const unsigned char* begin, const unsigned char* end)
{
    const unsigned char* from = begin;
    for (const unsigned char* at = end; (at = static_cast<const unsigned char*>(memrchr(
                                             begin, esc, static_cast<std::size_t>(at - begin))));) {
        const sgr_shape s = sgr_examine(at, static_cast<std::size_t>(end - at));
        if (sgr_read(at, s.size).resets) {
            from = at;
            break;
        }
    }
    for (const unsigned char* at = from; (at = static_cast<const unsigned char*>(std::memchr(
                                              at, esc, static_cast<std::size_t>(end - at))));) {
        const sgr_shape s = sgr_examine(at, static_cast<std::size_t>(end - at));
        keep_attributes(at, s.size);
        at += s.size;
    }
}

void screen_text::keep_attributes(const unsigned char* sequence, std::size_t size)
{
    sgr_keep(attributes_, sequence, size);
    attributes_shown_ = !attributes_.empty();
}
