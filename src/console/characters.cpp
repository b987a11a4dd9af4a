#include "console/characters.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "machine/dos.h"

const std::uint8_t* character_width_blocks[width_blocks] = {};

namespace {

// The columns of the characters of three bytes, looked up straight from
// their bytes: by the lead's low four bits and the other two bytes' low six,
// gathered from a little-endian load of the character into 16 bits (the
// lead's bits lowest), without putting the code point together. 0 while not
// asked, and for the shorter forms and the surrogates, which the general
// rule takes; else the columns plus 16, so that the sum of four entries
// less 64 is their columns, or more columns than any line has when one of
// them is not known.
constexpr std::size_t three_byte_entries = 0x10000;
constexpr unsigned known = 16;
std::uint8_t three_byte_widths[three_byte_entries];
bool three_byte_widths_asked[0x10000 / width_block];
bool any_widths_asked = false;
constexpr std::uint32_t three_byte_bits = 0x3F3F0F;

// The bytes at p as they lie, for a character of up to three bytes (the
// bytes after it are loaded too: callers have room past what they hold).
inline std::uint32_t load_32(const unsigned char* p)
{
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline bool three_byte_shape(std::uint32_t v)
{
    return (v & 0xC0C0F0u) == 0x8080E0u;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
constexpr bool has_pext_instruction = true;
// The bits of v under `mask` packed together, by the processor's own
// instruction (only called where it has one).
inline std::size_t packed_bits(std::uint32_t v, std::uint32_t mask)
{
    std::uint64_t index;
    asm("pextq %2, %1, %0" : "=r"(index) : "r"(std::uint64_t{v}), "r"(std::uint64_t{mask}));
    return index;
}
#else
constexpr bool has_pext_instruction = false;
inline std::size_t packed_bits(std::uint32_t, std::uint32_t) { return 0; }
#endif

// The entry of the character whose bytes are v: the bits of three_byte_bits
// packed together, by the processor's own instruction where it has one.
template <bool pext> inline std::size_t three_byte_index(std::uint32_t v)
{
    if constexpr (pext && has_pext_instruction)
        return packed_bits(v, three_byte_bits);
    return utf8_three_byte_index(v);
}

// The same for the characters of two bytes: the lead's low five bits and
// the second byte's low six.
std::uint8_t two_byte_widths[0x800];
bool two_byte_widths_asked[0x800 / width_block];
std::uint32_t simple_leads = 0; // by the lead's low five bits
constexpr std::uint32_t two_byte_bits = 0x3F1F;

template <bool pext> inline std::size_t two_byte_index(std::uint32_t v)
{
    if constexpr (pext && has_pext_instruction)
        return packed_bits(v, two_byte_bits);
    return utf8_two_byte_index(v);
}

[[gnu::noinline]] void ask_two_byte_widths(std::uint32_t v)
{
    const std::size_t block = (v & 0x1Fu) >> 2;
    for (char32_t c = static_cast<char32_t>(block * width_block); c < (block + 1) * width_block; ++c) {
        const auto bytes = static_cast<std::uint32_t>(0xC0 | c >> 6) | static_cast<std::uint32_t>(0x80 | (c & 0x3F)) << 8;
        // Not the shorter forms, nor the C1 controls.
        two_byte_widths[two_byte_index<false>(bytes)] =
            c >= 0xA0 ? static_cast<std::uint8_t>(static_cast<unsigned>(character_columns(c)) | known) : 0;
    }
    // The leads whose 64 characters all take one column: text of them
    // needs no look-up of its own (the C1 controls and the combining marks
    // keep their leads out).
    for (std::size_t lead = 4 * block; lead < 4 * block + 4; ++lead) {
        bool simple = true;
        for (std::size_t second = 0; second < 64; ++second)
            simple = simple && two_byte_widths[lead | second << 5] == (1 | known);
        simple_leads |= static_cast<std::uint32_t>(simple) << lead;
    }
    two_byte_widths_asked[block] = true;
    any_widths_asked = true;
}

// The zero bits below the lowest bit set, 64 when none is, by the
// processor's own instruction where it has one (every processor with pext
// has it).
template <bool pext> inline std::size_t trailing_zeros(std::uint64_t bits)
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    if constexpr (pext) {
        std::uint64_t count;
        asm("tzcntq %1, %0" : "=r"(count) : "r"(bits) : "cc");
        return count;
    }
#endif
    return bits != 0 ? static_cast<std::size_t>(__builtin_ctzll(bits)) : 64;
}

// Which 256 code points the character whose bytes are v is among.
inline std::size_t three_byte_block(std::uint32_t v)
{
    return (v & 0x0Fu) << 4 | (v >> 10 & 0x0Fu);
}

// Asks for them.
[[gnu::noinline]] void ask_three_byte_widths(std::uint32_t v)
{
    const auto code_point = static_cast<char32_t>((v & 0x0Fu) << 12 | (v >> 2 & 0x0FC0u) | (v >> 16 & 0x3Fu));
    const char32_t first = code_point & ~static_cast<char32_t>(width_block - 1);
    for (char32_t c = first; c < first + width_block; ++c) {
        const auto bytes = static_cast<std::uint32_t>(0xE0 | c >> 12) |
                           static_cast<std::uint32_t>(0x80 | (c >> 6 & 0x3F)) << 8 |
                           static_cast<std::uint32_t>(0x80 | (c & 0x3F)) << 16;
        const bool simple = c >= 0x800 && (c < 0xD800 || c > 0xDFFF);
        three_byte_widths[three_byte_index<false>(bytes)] =
            simple ? static_cast<std::uint8_t>(static_cast<unsigned>(character_columns(c)) | known) : 0;
    }
    three_byte_widths_asked[three_byte_block(v)] = true;
    any_widths_asked = true;
}

} // namespace

const std::uint8_t* const utf8_two_byte_entries = two_byte_widths;
const std::uint32_t& utf8_simple_two_byte_leads = simple_leads;
const std::uint8_t* const utf8_three_byte_entries = three_byte_widths;
static_assert(known == utf8_entry_known);

std::uint16_t code_page_of_text(const unsigned char* bytes, std::size_t size)
{
    std::size_t inside = 0;
    std::size_t outside = 0;
    std::size_t i = 0;
    while (i < size) {
        if (bytes[i] < 0x80) {
            ++i;
            continue;
        }
        const utf8_shape shape = utf8_examine(bytes + i, size - i);
        if (shape.kind == utf8_kind::incomplete) {
            inside += size - i;
            break;
        }
        if (shape.kind == utf8_kind::character) {
            inside += shape.size;
            i += shape.size;
        } else {
            ++outside;
            ++i;
        }
    }
    if (inside == 0 && outside == 0)
        return 0;
    return outside > inside ? code_page_pc : code_page_utf8;
}

const std::uint8_t* character_width_block(char32_t code_point)
{
    const std::size_t index = code_point / width_block;
    std::int8_t widths[width_block];
    dos_character_widths(static_cast<std::uint32_t>(index * width_block), width_block, widths);
    auto* block = new std::uint8_t[width_block];
    for (std::size_t k = 0; k < width_block; ++k)
        block[k] = widths[k] < 0 ? 1 : widths[k] > 2 ? 2 : static_cast<std::uint8_t>(widths[k]);
    character_width_blocks[index] = block;
    return block;
}

void forget_character_widths()
{
    if (any_widths_asked) {
        std::memset(three_byte_widths, 0, sizeof three_byte_widths);
        std::memset(three_byte_widths_asked, 0, sizeof three_byte_widths_asked);
        std::memset(two_byte_widths, 0, sizeof two_byte_widths);
        std::memset(two_byte_widths_asked, 0, sizeof two_byte_widths_asked);
        simple_leads = 0;
    }
    any_widths_asked = false;
    for (const std::uint8_t*& block : character_width_blocks) {
        delete[] block;
        block = nullptr;
    }
}

namespace {

// Which of the 15 bytes in x are where five characters of three bytes
// would have their leads and continuations (bit 15, past them, is set).
#if defined(__SSE2__)
inline unsigned five_three_byte_shapes(__m128i x)
{
    const __m128i bits = _mm_setr_epi8(-16, -64, -64, -16, -64, -64, -16, -64, -64, -16, -64, -64, -16, -64, -64, 0);
    const __m128i shape = _mm_setr_epi8(-32, -128, -128, -32, -128, -128, -32, -128, -128, -32, -128, -128, -32, -128, -128, 0);
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(x, bits), shape)));
}

// A step of five characters of three bytes from `from`, copied to `to`:
// which of its bytes are in shape (as five_three_byte_shapes), each one's
// entry (the columns plus `known`, 0 while not asked) and their columns.
struct five_characters {
    unsigned same;
    std::size_t e0, e1, e2, e3, e4;
    std::size_t columns;
};

template <bool pext>
[[gnu::always_inline]] inline five_characters five_character_step(const unsigned char* from, unsigned char* to)
{
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), x);
    const std::size_t e0 = three_byte_widths[three_byte_index<pext>(load_32(from))];
    const std::size_t e1 = three_byte_widths[three_byte_index<pext>(load_32(from + 3))];
    const std::size_t e2 = three_byte_widths[three_byte_index<pext>(load_32(from + 6))];
    const std::size_t e3 = three_byte_widths[three_byte_index<pext>(load_32(from + 9))];
    const std::size_t e4 = three_byte_widths[three_byte_index<pext>(load_32(from + 12))];
    return {five_three_byte_shapes(x), e0, e1, e2, e3, e4, e0 + e1 + e2 + e3 + e4 - 5 * known};
}
#endif

// utf8_text_run, by one of the ways: East Asian text five characters at a
// time by SSE2, with the instruction that packs bits or without it. (Eight
// at a time by AVX2, the entries gathered, took fewer instructions but a
// sixth longer.)
template <text_run_width way>
[[gnu::always_inline]] inline text_run text_run_by(const unsigned char* in, std::size_t available, std::size_t most_columns,
                            std::size_t most_bytes, unsigned char* to)
{
    constexpr bool pext = way != text_run_width::sse2;
    const std::size_t limit = std::min(available, most_bytes);
    std::size_t next = 0; // the bytes taken
    std::size_t left = most_columns; // the columns left
    while (next < limit) {
        std::uint32_t v = load_32(in + next);
        if (three_byte_shape(v)) {
            // Characters of three bytes one after another, as East Asian
            // text is: five at a time while the next 15 bytes are five of
            // them, known and fitting. Where they are not, those of the
            // five that are and fit are taken from the entries already
            // looked up, and the one after is left to the steps below.
            for (;;) {
#if defined(__SSE2__)
                if (next + 15 <= limit) {
                    const std::size_t last = limit - 15; // the last start of five
                    do {
                        const auto [same, e0, e1, e2, e3, e4, columns] =
                            five_character_step<pext>(in + next, to + next);
                        if (same == 0xFFFF) {
                            if (columns <= left) {
                                left -= columns;
                                next += 15;
                                continue;
                            }
                            if (columns == 10) {
                                // Five wide ones with the fold among them:
                                // as many as fit, and the next is one that
                                // does not.
                                const std::size_t fit = left / 2;
                                left -= 2 * fit;
                                return {next + 3 * fit, static_cast<std::uint32_t>(most_columns - left), true};
                            }
                        }
                        // The characters before the first byte out of shape,
                        // as far as they fit (an entry not known reads as more
                        // columns than any line has, and is left to the steps
                        // below).
                        const std::size_t whole = trailing_zeros<pext>(~same) / 3;
                        const std::size_t entries[5] = {e0, e1, e2, e3, e4};
                        for (std::size_t k = 0; k < whole; ++k) {
                            if (entries[k] - known > left) {
                                if (entries[k] != 0)
                                    return {next, static_cast<std::uint32_t>(most_columns - left), true}; // it does not fit
                                break;
                            }
                            left -= entries[k] - known;
                            next += 3;
                        }
                        // A line's end or another control byte right after
                        // them, as most rows end that do not fold.
                        if (in[next] < 0x20)
                            return {next, static_cast<std::uint32_t>(most_columns - left)};
                        break;
                    } while (next <= last);
                }
#endif
                v = load_32(in + next);
                if (!three_byte_shape(v)) {
                    // A space or another printable ASCII byte alone between
                    // two of them, as Korean text has, is taken in stride.
                    if ((v & 0xFFu) - 0x20u < 0x60u && (v & 0xF000u) == 0xE000u && next + 1 < limit && left > 0) {
                        to[next] = static_cast<unsigned char>(v);
                        --left;
                        ++next;
                        continue;
                    }
                    // A line's end or another control byte, or the end:
                    // the run ends there.
                    if ((v & 0xFFu) < 0x20u || next >= limit)
                        return {next, static_cast<std::uint32_t>(most_columns - left)};
                    break;
                }
                if (next + 3 > limit)
                    return {next, static_cast<std::uint32_t>(most_columns - left)}; // cut short
                const unsigned entry = three_byte_widths[three_byte_index<pext>(v)];
                if (entry == 0) {
                    if (three_byte_widths_asked[three_byte_block(v)])
                        return {next, static_cast<std::uint32_t>(most_columns - left)}; // not one of these
                    ask_three_byte_widths(v);
                    continue;
                }
                if (entry - known > left)
                    return {next, static_cast<std::uint32_t>(most_columns - left), true}; // it does not fit
                std::memcpy(to + next, &v, 4);
                left -= entry - known;
                next += 3;
            }
            continue;
        }
        // A block of 64 copied whole: the ASCII and the characters of two
        // bytes that end in it taken, up to one of three.
        const std::size_t at = next;
        const std::size_t block_end = std::min(at + 64, limit);
        std::uint64_t special = 0; // every byte below a space or from 80h up
#if defined(__SSE2__)
        const __m128i space = _mm_set1_epi8(' ');
        for (int k = 0; k < 4; ++k) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at + 16 * k));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at + 16 * k), x);
            special |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(space, x))))
                       << (16 * k);
        }
#else
        std::memcpy(to + at, in + at, 64);
        for (std::size_t k = 0; k < 64; ++k)
            special |= static_cast<std::uint64_t>(in[at + k] < 0x20 || in[at + k] >= 0x80) << k;
#endif
        bool straddles = false; // a character runs on into the next block
        while (next < block_end) {
            const std::uint64_t rest = special >> (next - at);
            if ((rest & 1) == 0) {
                // Printable ASCII up to the next byte that is not.
                const std::size_t plain = std::min(trailing_zeros<pext>(rest), block_end - next);
                if (plain > left)
                    return {next + left, static_cast<std::uint32_t>(most_columns), true};
                left -= plain;
                next += plain;
                continue;
            }
            v = load_32(in + next);
            if ((v & 0xC0E0u) != 0x80C0u)
                break; // a control byte, or a character of more bytes, or none
            if (next + 2 > block_end) {
                if (next + 2 > limit)
                    return {next, static_cast<std::uint32_t>(most_columns - left)}; // cut short
                straddles = true;
                break;
            }
            const unsigned entry = two_byte_widths[two_byte_index<pext>(v)];
            if (entry - known > left) {
                if (entry == 0 && !two_byte_widths_asked[(v & 0x1Fu) >> 2]) {
                    ask_two_byte_widths(v);
                    continue;
                }
                return {next, static_cast<std::uint32_t>(most_columns - left), entry != 0}; // it does not fit, or it is a shorter form or a C1 control
            }
            left -= entry - known;
            next += 2;
        }
        if (!straddles && next < block_end && !three_byte_shape(load_32(in + next)))
            break;
    }
    return {next, static_cast<std::uint32_t>(most_columns - left)};
}

// utf8_text_rows, by one of the ways. East Asian text is taken by steps of
// five here, and the rows those steps fold and the line ends right after
// them are ended without a run of their own; anything else, and the bytes
// near either limit, are left to the run.
template <text_run_width way>
[[gnu::always_inline]] inline text_rows text_rows_by(const unsigned char* in, std::size_t available, std::size_t first_columns,
                              std::size_t row_columns, std::uint32_t most_lines, std::size_t room, unsigned char* to)
{
    [[maybe_unused]] constexpr bool pext = way != text_run_width::sse2;
    std::size_t size = 0;
    std::size_t written = 0;
    std::uint32_t lines = 0;
    std::size_t row = first_columns; // the columns of the row
    std::size_t left = first_columns;
    // A row ended, by a fold or a line's end: whether that used the room.
    const auto end_row = [&] {
        to[written] = '\r';
        to[written + 1] = '\n';
        written += 2;
        ++lines;
        return written > room;
    };
    for (;;) {
#if defined(__SSE2__)
        // A row's bytes end within `available`, and within `room` and 64 of
        // `to` as the run is told: in `in`, that is as many fewer as the
        // bytes written are past the bytes taken.
        const std::size_t limit = std::min(available, room + 64 - (written - size));
        if (size + 15 <= limit && three_byte_shape(load_32(in + size))) {
            const unsigned char* p = in + size;
            unsigned char* q = to + written;
            const unsigned char* const last = in + limit - 15; // the last start of five
            enum { none, fold, line_end } end = none;
            for (;;) {
                const auto [same, e0, e1, e2, e3, e4, columns] = five_character_step<pext>(p, q);
                if (same == 0xFFFF) {
                    if (columns <= left) {
                        left -= columns;
                        p += 15;
                        q += 15;
                        if (p > last)
                            break;
                        continue;
                    }
                    if (columns == 10) {
                        // Five wide ones with the fold among them.
                        const std::size_t fit = left / 2;
                        left -= 2 * fit;
                        p += 3 * fit;
                        q += 3 * fit;
                        end = fold;
                        break;
                    }
                }
                // Those before the first byte out of shape, as far as they
                // fit, counted without a branch for each (where a row ends
                // is a guess the processor misses): the columns of the
                // first so many, each sum less the entries' part for being
                // known, and more than any row has once an entry not known
                // is among them. The run decides on one not known, and on
                // what else ends them.
                const std::size_t whole = trailing_zeros<pext>(~same) / 3;
                const std::size_t sums[6] = {0, e0 - known, e0 + e1 - 2 * known, e0 + e1 + e2 - 3 * known,
                                             e0 + e1 + e2 + e3 - 4 * known, columns};
                const std::size_t fit = std::min<std::size_t>(
                    whole, static_cast<std::size_t>(sums[1] <= left) + (sums[2] <= left) + (sums[3] <= left) +
                               (sums[4] <= left) + (sums[5] <= left));
                left -= sums[fit];
                p += 3 * fit;
                q += 3 * fit;
                if (fit < whole) {
                    end = sums[fit + 1] - sums[fit] <= 2 ? fold : none;
                } else if (*p == '\n') {
                    end = line_end;
                } else if (*p - 0x20u < 0x60u && (p[1] & 0xF0u) == 0xE0u && left > 0) {
                    // A space or another printable ASCII byte alone between
                    // two of them, as Korean text has, is taken in stride
                    // (the step has copied it).
                    --left;
                    ++p;
                    ++q;
                    if (p > last)
                        break;
                    continue;
                }
                break;
            }
            size = static_cast<std::size_t>(p - in);
            written = static_cast<std::size_t>(q - to);
            if (end != none) {
                if (lines == most_lines)
                    return {size, written, static_cast<std::uint32_t>(row - left), lines, end == fold, false};
                if (end == line_end)
                    ++size;
                if (end_row())
                    return {size, written, 0, lines, false, true};
                row = row_columns;
                left = row_columns;
                continue;
            }
        }
#endif
        const text_run run = text_run_by<way>(in + size, available - size, left, room - written + 64, to + written);
        size += run.size;
        written += run.size;
        left -= run.columns;
        if (lines == most_lines)
            return {size, written, static_cast<std::uint32_t>(row - left), lines, run.full, false};
        if (!run.full) {
            if (size == available || in[size] != '\n')
                return {size, written, static_cast<std::uint32_t>(row - left), lines, false, false};
            ++size; // the line's end
        }
        if (end_row())
            return {size, written, 0, lines, false, true};
        row = row_columns;
        left = row_columns;
    }
}

using text_run_way = text_run (*)(const unsigned char* in, std::size_t available, std::size_t most_columns,
                                  std::size_t most_bytes, unsigned char* to);
using text_rows_way = text_rows (*)(const unsigned char* in, std::size_t available, std::size_t first_columns,
                                    std::size_t row_columns, std::uint32_t most_lines, std::size_t room,
                                    unsigned char* to);

text_run text_run_sse2(const unsigned char* in, std::size_t available, std::size_t most_columns, std::size_t most_bytes,
                       unsigned char* to)
{
    return text_run_by<text_run_width::sse2>(in, available, most_columns, most_bytes, to);
}
text_rows text_rows_sse2(const unsigned char* in, std::size_t available, std::size_t first_columns,
                         std::size_t row_columns, std::uint32_t most_lines, std::size_t room, unsigned char* to)
{
    return text_rows_by<text_run_width::sse2>(in, available, first_columns, row_columns, most_lines, room, to);
}

text_run_way chosen_text_run_way = text_run_sse2;
text_rows_way chosen_text_rows_way = text_rows_sse2;

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The way with pext, in the encoding of AVX as well (taken only where the
// processor has both): its operations on vectors then need no copies.
[[gnu::target("avx,bmi2")]] text_run text_run_pext(const unsigned char* in, std::size_t available,
                                                   std::size_t most_columns, std::size_t most_bytes, unsigned char* to)
{
    return text_run_by<text_run_width::pext>(in, available, most_columns, most_bytes, to);
}
[[gnu::target("avx,bmi2")]] text_rows text_rows_pext(const unsigned char* in, std::size_t available,
                                                     std::size_t first_columns, std::size_t row_columns,
                                                     std::uint32_t most_lines, std::size_t room, unsigned char* to)
{
    return text_rows_by<text_run_width::pext>(in, available, first_columns, row_columns, most_lines, room, to);
}
#endif

// The widest way the processor has, no wider than `widest`.
void choose_run_way(text_run_width widest)
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    if (widest == text_run_width::pext && __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("avx")) {
        chosen_text_run_way = text_run_pext;
        chosen_text_rows_way = text_rows_pext;
        return;
    }
#endif
    chosen_text_run_way = text_run_sse2;
    chosen_text_rows_way = text_rows_sse2;
}

const bool run_way_chosen = (choose_run_way(text_run_width::pext), true);

} // namespace

text_run utf8_text_run(const unsigned char* in, std::size_t available, std::size_t most_columns,
                       std::size_t most_bytes, unsigned char* to)
{
    return chosen_text_run_way(in, available, most_columns, most_bytes, to);
}

text_rows utf8_text_rows(const unsigned char* in, std::size_t available, std::size_t first_columns,
                         std::size_t row_columns, std::uint32_t most_lines, std::size_t room, unsigned char* to)
{
    return chosen_text_rows_way(in, available, first_columns, row_columns, most_lines, room, to);
}

void utf8_text_runs_at_most(text_run_width widest)
{
    choose_run_way(widest);
}
