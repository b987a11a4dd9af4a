// The byte parsers of the POSIX layer that face bytes no one chose: the key
// decoder (whatever the terminal sends) and the screen text (whatever a
// document holds). Neither may crash or trip a sanitizer, and each keeps its
// promises whatever the bytes:
//   key decoder  a byte between keys that is not ESC is one key, itself (DEL
//                as Backspace); no more keys than bytes; after the longest
//                wait for a broken-off answer it is between keys, and a typed
//                q is the key q
//   screen text  (in both of its modes) no ESC, no C1 control and no control
//                byte but TAB, BEL, BS, CR and LF reaches the terminal; with
//                UTF-8, only well-formed UTF-8; the same output however the
//                bytes are split between calls; never more than 3 bytes held
//
// An input is a header of two bytes, then the bytes:
//   byte 0  the mark: in the bytes, the mark and the byte after it stand for
//           that many silences (modulo 16) to the decoder, or for the mark
//           itself when that is 0; the screen text gets every byte, and
//           takes each mark as the end of one call
//   byte 1  bit 0 the screen text without UTF-8
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "machine/key_decoder.h"
#include "machine/screen_text.h"

namespace {

constexpr std::size_t header_size = 2;

[[noreturn]] void broken(const char* what)
{
    std::fprintf(stderr, "parsers_fuzz: %s\n", what);
    std::abort();
}

void check_decoder(const std::uint8_t* bytes, std::size_t size, std::uint8_t mark)
{
    key_decoder decoder;
    std::size_t fed = 0;
    std::size_t keys = 0;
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
            if (silences > 0)
                continue;
        }
        const bool between_keys = !decoder.in_sequence();
        decoder.byte(b);
        ++fed;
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

void check_screen_text(const std::uint8_t* bytes, std::size_t size, std::uint8_t mark, bool utf8)
{
    std::string whole;
    screen_text one_call(utf8);
    one_call.translate(bytes, size, whole);
    one_call.finish(whole);

    std::string pieces;
    screen_text many_calls(utf8);
    std::size_t from = 0;
    for (std::size_t i = 0; i <= size; ++i) {
        if (i < size && bytes[i] != mark)
            continue;
        many_calls.translate(bytes + from, i - from, pieces);
        if (many_calls.pending() > 3)
            broken("more than 3 bytes held back");
        from = i;
    }
    many_calls.finish(pieces);
    if (many_calls.pending() != 0)
        broken("bytes still held back after finish");
    if (pieces != whole)
        broken("the output depends on how the bytes were split");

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
    const bool utf8 = (data[1] & 1) == 0;
    const std::uint8_t* bytes = data + header_size;
    const std::size_t count = size - header_size;
    check_decoder(bytes, count, mark);
    check_screen_text(bytes, count, mark, utf8);
    return 0;
}
