// The byte parsers of the POSIX layer that face bytes no one chose: the key
// decoder (whatever the terminal sends) and the screen text (whatever a
// document holds). Neither may crash or trip a sanitizer, and each keeps its
// promises whatever the bytes:
//   key decoder  a byte between keys that is not ESC is one key, itself (DEL
//                as Backspace); a printable character at once after an ESC
//                between keys that starts no sequence is one key, the PC's
//                Alt key for it, without a character; a printable character
//                inside a string (OSC, DCS, APC, PM, SOS) with no pause
//                before it gives no key, however long the string; no more
//                keys than bytes; after the longest wait for a broken-off
//                answer it is between keys, and a typed q is the key q
//   screen text  (in each of its modes) no ESC, no C1 control and no control
//                byte but TAB, BEL, BS, CR and LF reaches the terminal, but
//                in a document's text an ESC that begins a colour sequence;
//                with UTF-8 (and in the C locale's PC view), only well-formed
//                UTF-8; the same output however the bytes are split between
//                calls; never more than 3 bytes held (a colour sequence cut
//                short in a document's text: less than its longest)
//
// An input is a header of two bytes, then the bytes:
//   byte 0  the mark: in the bytes, the mark and the byte after it stand for
//           that many silences (modulo 16) to the decoder, or for the mark
//           itself when that is 0; the screen text gets every byte, and
//           takes each mark as the end of one call
//   byte 1  bit 0 the screen text without UTF-8, bit 1 a document's text, bit 2
//           in code page 437 (else 65001), bit 3 the C locale's PC view
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "machine/code_page.h"
#include "machine/pc_keys.h"
#include "machine/posix/key_decoder.h"
#include "machine/posix/screen_text.h"

namespace {

constexpr std::size_t header_size = 2;

[[noreturn]] void broken(const char* what)
{
    std::fprintf(stderr, "parsers_fuzz: %s\n", what);
    std::abort();
}

bool printable(unsigned char b)
{
    return b >= 0x20 && b <= 0x7E;
}

bool introducer(unsigned char b)
{
    return std::string_view("[O]P_^X").find(static_cast<char>(b)) != std::string_view::npos;
}

void check_decoder(const std::uint8_t* bytes, std::size_t size, std::uint8_t mark)
{
    key_decoder decoder;
    std::size_t fed = 0;
    std::size_t keys = 0;
    bool after_lone_esc = false; // the last byte an ESC between keys, no pause since
    bool in_string = false;      // a string's introducer and only printable bytes since
    auto take_all = [&] {
        while (decoder.has_key()) {
            decoder.take_key();
            ++keys;
        }
    };
    for (std::size_t i = 0; i < size; ++i) {
        unsigned char b = bytes[i];
        if (b == mark && i + 1 < size) {
            int silences = bytes[++i] % 16;
            for (int k = 0; k < silences; ++k)
                decoder.silence();
            take_all();
            if (silences > 0) {
                after_lone_esc = in_string = false;
                continue;
            }
        }
        const bool between_keys = !decoder.in_sequence();
        decoder.byte(b);
        ++fed;
        if (after_lone_esc && printable(b) && b != ' ' && !introducer(b)) {
            if (!decoder.has_key())
                broken("ESC and a printable character gave no key");
            const std::uint16_t key = decoder.take_key();
            ++keys;
            if (key != alt_key_for(b) || !alt_key(key))
                broken("ESC and a printable character is not its Alt key");
            if (decoder.has_key())
                broken("ESC and a printable character gave more than one key");
        }
        in_string = (after_lone_esc && introducer(b) && b != '[' && b != 'O') ||
                    (in_string && printable(b));
        if (in_string && decoder.has_key())
            broken("a printable character inside a string gave a key");
        after_lone_esc = between_keys && b == 0x1B;
        if (between_keys && b != 0x1B) {
            if (!decoder.has_key())
                broken("a byte between keys gave no key");
            const std::uint16_t key = decoder.take_key();
            ++keys;
            if (key != (b == 0x7F ? 8 : b))
                broken("a byte between keys gave another key");
            if (decoder.has_key())
                broken("a byte between keys gave more than one key");
        }
        take_all();
        if (keys > fed)
            broken("more keys than bytes");
    }
    for (int k = 0; k < answer_silences; ++k)
        decoder.silence();
    take_all();
    if (decoder.in_sequence())
        broken("still in a sequence after the longest wait");
    decoder.byte('q');
    if (!decoder.has_key() || decoder.take_key() != 'q' || decoder.has_key())
        broken("a q after the longest wait is not the key q");
}

// Whether the bytes are well-formed UTF-8 (shortest forms, no surrogates,
// nothing past U+10FFFF) with no C1 control.
bool well_formed_without_c1(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t size = lead < 0x80   ? 1
                           : lead < 0xC2 ? 0
                           : lead < 0xE0 ? 2
                           : lead < 0xF0 ? 3
                           : lead < 0xF5 ? 4
                                         : 0;
        if (size == 0 || i + size > text.size())
            return false;
        std::uint32_t code = size == 1 ? lead : lead & (0x7F >> size);
        for (std::size_t k = 1; k < size; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = code << 6 | (next & 0x3F);
        }
        static const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < least[size] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            return false;
        if (code >= 0x80 && code <= 0x9F)
            return false;
        i += size;
    }
    return true;
}

// The text with each colour sequence taken out; false when an ESC begins
// anything else.
bool without_colour(std::string_view text, std::string& rest)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\x1b') {
            rest += text[i];
            continue;
        }
        std::size_t end = i + 1;
        if (end >= text.size() || text[end] != '[')
            return false;
        ++end;
        while (end < text.size() &&
               ((text[end] >= '0' && text[end] <= '9') || text[end] == ';' || text[end] == ':'))
            ++end;
        if (end >= text.size() || text[end] != 'm' || end + 1 - i > sgr_longest)
            return false;
        i = end;
    }
    return true;
}

struct screen_text_mode {
    screen_text::terminal terminal;
    bool document;
    std::uint16_t code_page;
    bool escapes; // the terminal takes escape sequences (TERM is not dumb)
};

screen_text make_screen_text(const screen_text_mode& mode)
{
    screen_text text(mode.terminal);
    text.set_takes_escapes(mode.escapes);
    text.set_code_page(mode.code_page);
    std::string none;
    text.show_document(mode.document, none);
    return text;
}

void check_screen_text(const std::uint8_t* bytes, std::size_t size, std::uint8_t mark,
                       const screen_text_mode& mode)
{
    const bool document_text = mode.document && mode.terminal == screen_text::terminal::utf8;
    const std::size_t most_held = document_text ? sgr_longest - 1 : 3;
    // A dumb terminal is given no escape sequence at all.
    const bool colour = document_text && mode.escapes;
    std::string whole;
    screen_text one_call = make_screen_text(mode);
    one_call.translate(bytes, size, whole);
    one_call.finish(whole);

    std::string pieces;
    screen_text many_calls = make_screen_text(mode);
    std::size_t from = 0;
    for (std::size_t i = 0; i <= size; ++i) {
        if (i < size && bytes[i] != mark)
            continue;
        many_calls.translate(bytes + from, i - from, pieces);
        if (many_calls.pending() > most_held)
            broken("more bytes held back than a character or a colour sequence needs");
        from = i;
    }
    many_calls.finish(pieces);
    if (many_calls.pending() != 0)
        broken("bytes still held back after finish");
    if (pieces != whole)
        broken("the output depends on how the bytes were split");

    if (colour) {
        std::string rest;
        if (!without_colour(whole, rest))
            broken("an escape sequence other than a colour sequence reached the terminal");
        whole = rest;
    }
    const bool utf8 = mode.terminal != screen_text::terminal::other;
    for (unsigned char c : whole) {
        const bool kept = c == 7 || c == 8 || c == 9 || c == 10 || c == 13;
        if ((c < 0x20 && !kept) || c == 0x7F)
            broken("a control byte reached the terminal");
        if (!utf8 && c >= 0x80 && c < 0xA0)
            broken("a C1 control reached the terminal");
    }
    if (utf8 && !well_formed_without_c1(whole))
        broken("not well-formed UTF-8, or a C1 control");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < header_size)
        return 0;
    const std::uint8_t mark = data[0];
    const std::uint8_t flags = data[1];
    screen_text_mode mode{(flags & 8)   ? screen_text::terminal::ascii
                          : (flags & 1) ? screen_text::terminal::other
                                        : screen_text::terminal::utf8,
                          (flags & 2) != 0, (flags & 4) ? code_page_pc : code_page_utf8,
                          (flags & 16) == 0};
    const std::uint8_t* bytes = data + header_size;
    const std::size_t count = size - header_size;
    check_decoder(bytes, count, mark);
    check_screen_text(bytes, count, mark, mode);
    return 0;
}
