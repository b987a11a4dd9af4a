#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// Wider vectors where the processor has them, chosen when the pager starts.
#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__)
#define VELLIX_WIDE_CHUNKS 1
#include <immintrin.h>
#endif

#include "console/characters.h"
#include "console/screen.h"
#include "control_bytes.h"
#include "pager/pager.h"
#include "pager/prompt.h"
#include "reader/text_reader.h"

namespace {


// The bytes of one step of a pass, at most: a line of two chunks of 64 and
// a newline, or a chunk of whole lines, each with a CR added, or a chunk of
// bytes each with a line's end before it (two bytes at most), and the 64
// bytes written past it.
constexpr std::size_t line_most = 3 * 64 + 64;

constexpr unsigned char nul = 0;

// What the block path does with a byte. Every byte that is not plain is at
// most 26 (27 in a terminal of today, for ESC), or from 80h up in UTF-8
// text, so a compare or two find the candidates and a table decides.
enum byte_kind : unsigned char { plain, is_nul, is_tab, is_lf, is_cr, is_end, is_other };

constexpr std::array<byte_kind, 256> kinds_of(bool today, bool utf8)
{
    std::array<byte_kind, 256> kinds{};
    kinds[nul] = is_nul;
    kinds[tab] = is_tab;
    kinds[lf] = is_lf;
    kinds[cr] = is_cr;
    kinds[ctrl_z] = is_end;
    if (today) {
        // Each takes a decision of its own there: BEL no column, BS one
        // back, ESC none when it begins a colour sequence.
        kinds[bell] = is_other;
        kinds[backspace] = is_other;
        kinds[esc] = is_other;
    }
    if (utf8)
        for (std::size_t byte = 0x80; byte < 0x100; ++byte)
            kinds[byte] = is_other;
    return kinds;
}

// Which bytes the block path looks at, for the PC's rules and for the two
// texts of a terminal of today.
template <bool today, bool utf8> struct text_bytes {
    static constexpr unsigned char highest_candidate = today ? esc : ctrl_z;
    static constexpr bool high_candidates = utf8;
    static constexpr std::array<byte_kind, 256> kinds = kinds_of(today, utf8);
};
using pc_bytes = text_bytes<false, false>;
using today_pc_bytes = text_bytes<true, false>;
using today_utf8_bytes = text_bytes<true, true>;

constexpr auto byte_kinds = pc_bytes::kinds;

// A TAB moves the count to the next multiple of 8, as the cursor moves: the
// count less one here, the one added when the TAB is written.
constexpr int tab_stop_less_one(int column)
{
    return column | 7; // the count is never below 0
}

// The value as it is, where the compiler cannot tell what it holds: a
// choice made by masks of it stays one, with no branch on the text.
template <class value> inline value opaque(value v)
{
    asm("" : "+r"(v));
    return v;
}

// The screen's rules, as the window was when they were last read.
struct line_rules {
    int last_column;    // a character there starts the next line
    int tab_ends_line;  // a TAB past this column ends the line
    int tab_stays_most; // from here back, a TAB stays on its line: it neither
                        // ends the line nor is read again on the next one
};

line_rules rules_now()
{
    const screen_layout& layout = screen_window();
    line_rules rules{layout.last_column, layout.tab_ends_line, -1};
    while (rules.tab_stays_most + 1 <= rules.tab_ends_line &&
           tab_stop_less_one(rules.tab_stays_most + 1) < rules.last_column)
        ++rules.tab_stays_most;
    return rules;
}

// Where copy_line stopped: the bytes it took from `in` (and wrote to `out`),
// and the column there.
struct line_run {
    std::size_t size;
    int column;
    bool tabs = false; // TABs were among the bytes taken (as far as copy_line tells)
};

#if defined(__SSE2__)
// The bytes that may need a decision (every byte that is not plain is at
// most 26, a few plain ones too: the table decides) and the TABs among 64
// bytes, a bit each; the bytes are copied to `out` on the way.
struct chunk_marks {
    std::uint64_t candidates;
    std::uint64_t tabs;
};

template <class bytes> inline chunk_marks marks_of_chunk(const unsigned char* in, unsigned char* out)
{
    const __m128i highest_candidate = _mm_set1_epi8(static_cast<char>(bytes::highest_candidate));
    const __m128i tabs = _mm_set1_epi8(static_cast<char>(tab));
    chunk_marks marks{0, 0};
    for (int block = 0; block < 4; ++block) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * block));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * block), x);
        auto low = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(x, highest_candidate), x)));
        if constexpr (bytes::high_candidates)
            low |= static_cast<unsigned>(_mm_movemask_epi8(x));
        auto candidates = static_cast<std::uint64_t>(low);
        auto tab_bits = static_cast<std::uint64_t>(
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, tabs))));
        marks.candidates |= candidates << (16 * block);
        marks.tabs |= tab_bits << (16 * block);
    }
    return marks;
}

// Copies the bytes from `in` that go on the line from `column` to `out`,
// TABs included as long as they stay on the line, 64 at a time, and stops
// at the last column, at `last`, or at a byte the caller must decide: a TAB
// that ends the line or does not fit, a newline, a CR, a NUL, Ctrl-Z, or a
// control byte at the last column. A line costs the processor about one
// branch that the text decides, where its TABs end, rather than one a TAB.
// Reads and writes up to 128 bytes from `in` and `out`, whatever is held; it
// reads 63 at most past the bytes held.
static_assert(text_held_slack >= 64, "a chunk of 64 looked at from the last byte held stays in the block");
template <class bytes>
inline line_run copy_line(const line_rules& rules, const unsigned char* in, const unsigned char* last,
                          int column, unsigned char* out)
{
    constexpr const auto& byte_kinds = bytes::kinds;
    const int last_column = rules.last_column;
    const int tab_stays_most = rules.tab_stays_most;
    const auto held = static_cast<std::size_t>(last - in);
    int base = column; // in[j] goes to column base + j, past the TABs before j
    bool tabs_taken = false;
    for (std::size_t i = 0;; i += 64) {
        chunk_marks marks = marks_of_chunk<bytes>(in + i, out + i);
        std::uint64_t others = marks.candidates & ~marks.tabs;
        // The first that is not plain (a control byte seldom is), or 64; one
        // branch that seldom goes either way. (The look never leaves the
        // chunk: at 64 it sees the chunk's first byte, and the test of 64
        // decides. Past what is held the reader promises 64 bytes, not what
        // they are.)
        std::size_t stop = others != 0 ? static_cast<std::size_t>(__builtin_ctzll(others)) : 64;
        while ((byte_kinds[in[i + (stop & 63)]] == plain) & (stop < 64)) {
            others &= others - 1;
            stop = others != 0 ? static_cast<std::size_t>(__builtin_ctzll(others)) : 64;
        }
        std::size_t end = i + stop;
        auto fold = static_cast<std::size_t>(last_column - base);
        end = end < held ? end : held;
        end = end < fold ? end : fold;
        // Only the TABs before the end as it stands: one more branch at each
        // line's end that the text decides would cost as much as the TABs.
        std::uint64_t before_end = end - i < 64 ? (std::uint64_t{1} << (end - i)) - 1 : ~std::uint64_t{0};
        for (std::uint64_t tabs = marks.tabs & before_end; tabs != 0; tabs &= tabs - 1) {
            std::size_t at = i + static_cast<std::size_t>(__builtin_ctzll(tabs));
            if (at >= end)
                break;
            int here = base + static_cast<int>(at);
            if (here > tab_stays_most)
                return {at, here, true};
            // The TAB stays on the line, copied with its chunk.
            base = tab_stop_less_one(here) - static_cast<int>(at);
            fold = static_cast<std::size_t>(last_column - base);
            end = end < fold ? end : fold;
            tabs_taken = true;
        }
        if (end < i + 64)
            return {end, base + static_cast<int>(end), tabs_taken};
    }
}

inline void copy_64(const unsigned char* from, unsigned char* to)
{
    for (int block = 0; block < 4; ++block)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16 * block),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16 * block)));
}

#else
template <class bytes>
inline line_run copy_line(const line_rules& rules, const unsigned char* in, const unsigned char* last,
                          int column, unsigned char* out)
{
    constexpr const auto& byte_kinds = bytes::kinds;
    std::size_t i = 0;
    for (; in + i < last && column < rules.last_column; ++i) {
        byte_kind kind = byte_kinds[in[i]];
        if (kind == is_tab && column <= rules.tab_stays_most)
            column = tab_stop_less_one(column);
        else if (kind != plain)
            break;
        out[i] = in[i];
        ++column;
    }
    return {i, column};
}
#endif

#if defined(__SSE2__)
// The first byte that is not NUL at or after `in`, or `last`.
inline const unsigned char* past_nuls(const unsigned char* in, const unsigned char* last)
{
    const __m128i zero = _mm_setzero_si128();
    while (in < last) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        auto nuls = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, zero)));
        if (nuls != 0xFFFF) {
            in += __builtin_ctz(~nuls);
            break;
        }
        in += 16;
    }
    return in < last ? in : last;
}
#else
inline const unsigned char* past_nuls(const unsigned char* in, const unsigned char* last)
{
    while (in < last && *in == nul)
        ++in;
    return in;
}
#endif

#if defined(__SSE2__)
// Where copy_pc_text stopped: the next byte to take and to write, the
// column there and the lines it ended.
struct pc_run {
    const unsigned char* in;
    unsigned char* out;
    int column;
    int lines;
};

// The newlines, the TABs and the other bytes that may need a decision (the
// candidates of the PC's rules that are neither) among 64 bytes, a bit each;
// the bytes are copied to `out` on the way.
struct pc_marks {
    std::uint64_t lfs;
    std::uint64_t tabs;
    std::uint64_t others;
};

// The candidates of a terminal of today's rules among 64 bytes, and the
// TABs and newlines among them, a bit each.
struct today_marks_of {
    std::uint64_t candidates;
    std::uint64_t tabs;
    std::uint64_t lfs;
};

// The bytes of colour sequences among 64, a bit each: the '[' that follows
// an ESC, the parameters (digits, ':' and ';', the twelve bytes from '0'
// on) and the 'm' that ends them.
struct colour_marks {
    std::uint64_t opens;
    std::uint64_t parameters;
    std::uint64_t ends;
};

// The bytes from 80h up among 64, the continuation bytes among them, and
// the leads of characters of two bytes whose every character takes one
// column: a lead's low five bits pick a bit of `simple` (the low nibble
// picks a pair of bits from `low`, the high nibble C or D which of them).
struct two_byte_marks {
    std::uint64_t highs;
    std::uint64_t continuations;
    std::uint64_t leads;
};

// Every lead of two bytes (C0h to DFh) and of three (E0h to EFh) among 64.
struct lead_marks {
    std::uint64_t two;
    std::uint64_t three;
};

// The two look-ups, once for each lane of 16 bytes of the widest vector.
struct simple_lead_tables {
    alignas(64) unsigned char low[64];
    alignas(64) unsigned char high[64];
    std::uint32_t simple; // the leads they were built for
    explicit simple_lead_tables(std::uint32_t leads) : high{}, simple(leads)
    {
        for (unsigned n = 0; n < 64; ++n)
            low[n] = static_cast<unsigned char>((leads >> n % 16 & 1) | (leads >> (n % 16 + 16) & 1)
                                                                            << 1);
        for (unsigned lane = 0; lane < 64; lane += 16) {
            high[lane + 0xC] = 1;
            high[lane + 0xD] = 2;
        }
    }
};

// The vector steps of copy_pc_text, a way for each width of vector: SSE2,
// the baseline, in blocks of 16; AVX2 in blocks of 32 and AVX-512 in one,
// where the processor has them.
struct chunks_16 {
    static pc_marks marks(const unsigned char* in, unsigned char* out)
    {
        const __m128i highest_candidate = _mm_set1_epi8(static_cast<char>(pc_bytes::highest_candidate));
        const __m128i lf_byte = _mm_set1_epi8(static_cast<char>(lf));
        const __m128i tab_byte = _mm_set1_epi8(static_cast<char>(tab));
        std::uint64_t lfs = 0;
        std::uint64_t tabs = 0;
        std::uint64_t candidates = 0;
        for (int block = 0; block < 4; ++block) {
            __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * block));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * block), x);
            auto shift = static_cast<unsigned>(16 * block);
            candidates |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(
                              _mm_cmpeq_epi8(_mm_min_epu8(x, highest_candidate), x))))
                          << shift;
            lfs |= static_cast<std::uint64_t>(
                       static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, lf_byte))))
                   << shift;
            tabs |= static_cast<std::uint64_t>(
                        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, tab_byte))))
                    << shift;
        }
        return {lfs, tabs, candidates & ~(lfs | tabs)};
    }
    // The candidates of a terminal of today's rules among 64 bytes, a bit
    // each (in UTF-8 text also every byte from 80h up), and the TABs and
    // newlines among them, copied to `out`.
    template <bool utf8>
    static today_marks_of today_marks(const unsigned char* in, unsigned char* out)
    {
        const __m128i highest_candidate = _mm_set1_epi8(static_cast<char>(esc));
        const __m128i past_candidates = _mm_set1_epi8(static_cast<char>(esc + 1));
        const __m128i tab_byte = _mm_set1_epi8(static_cast<char>(tab));
        const __m128i lf_byte = _mm_set1_epi8(static_cast<char>(lf));
        today_marks_of marks{0, 0, 0};
        for (int block = 0; block < 4; ++block) {
            __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * block));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * block), x);
            unsigned bits;
            if constexpr (utf8) // as signed bytes, those from 80h up are below 0
                bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(x, past_candidates)));
            else
                bits = static_cast<unsigned>(
                    _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(x, highest_candidate), x)));
            const auto shift = static_cast<unsigned>(16 * block);
            marks.candidates |= static_cast<std::uint64_t>(bits) << shift;
            marks.tabs |= static_cast<std::uint64_t>(
                              static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, tab_byte))))
                          << shift;
            marks.lfs |= static_cast<std::uint64_t>(
                             static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, lf_byte))))
                         << shift;
        }
        return marks;
    }
    // The bytes among 64 that are `byte`, a bit each.
    static std::uint64_t equal(const unsigned char* in, unsigned char byte)
    {
        const __m128i wanted = _mm_set1_epi8(static_cast<char>(byte));
        std::uint64_t bits = 0;
        for (int block = 0; block < 4; ++block)
            bits |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * block)), wanted))))
                    << (16 * block);
        return bits;
    }
    static void copy(const unsigned char* from, unsigned char* to) { copy_64(from, to); }
    static colour_marks colours(const unsigned char* in)
    {
        colour_marks marks{0, 0, 0};
        for (int block = 0; block < 4; ++block) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * block));
            const __m128i from_zero = _mm_sub_epi8(x, _mm_set1_epi8('0'));
            const __m128i parameters = _mm_cmpeq_epi8(_mm_min_epu8(from_zero, _mm_set1_epi8(11)), from_zero);
            const auto shift = static_cast<unsigned>(16 * block);
            marks.opens |= static_cast<std::uint64_t>(
                               static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8('[')))))
                           << shift;
            marks.parameters |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(parameters)))
                                << shift;
            marks.ends |= static_cast<std::uint64_t>(
                              static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8('m')))))
                          << shift;
        }
        return marks;
    }
    // The first bit set, or 64 when none is.
    static int first(std::uint64_t bits) { return bits != 0 ? __builtin_ctzll(bits) : 64; }
};

#if defined(VELLIX_WIDE_CHUNKS)
struct chunks_32 {
    [[gnu::target("avx2")]] static pc_marks marks(const unsigned char* in, unsigned char* out)
    {
        const __m256i highest_candidate = _mm256_set1_epi8(static_cast<char>(pc_bytes::highest_candidate));
        const __m256i lf_byte = _mm256_set1_epi8(static_cast<char>(lf));
        const __m256i tab_byte = _mm256_set1_epi8(static_cast<char>(tab));
        std::uint64_t lfs = 0;
        std::uint64_t tabs = 0;
        std::uint64_t candidates = 0;
        for (int block = 0; block < 2; ++block) {
            __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 32 * block));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32 * block), x);
            auto shift = static_cast<unsigned>(32 * block);
            candidates |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(
                              _mm256_cmpeq_epi8(_mm256_min_epu8(x, highest_candidate), x))))
                          << shift;
            lfs |= static_cast<std::uint64_t>(
                       static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, lf_byte))))
                   << shift;
            tabs |= static_cast<std::uint64_t>(
                        static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, tab_byte))))
                    << shift;
        }
        return {lfs, tabs, candidates & ~(lfs | tabs)};
    }
    template <bool utf8>
    [[gnu::target("avx2")]] static today_marks_of today_marks(const unsigned char* in, unsigned char* out)
    {
        today_marks_of marks{0, 0, 0};
        for (int block = 0; block < 2; ++block) {
            __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 32 * block));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32 * block), x);
            __m256i marked;
            if constexpr (utf8)
                marked = _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(esc + 1)), x);
            else
                marked = _mm256_cmpeq_epi8(_mm256_min_epu8(x, _mm256_set1_epi8(static_cast<char>(esc))), x);
            const auto shift = static_cast<unsigned>(32 * block);
            marks.candidates |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(marked)))
                                << shift;
            marks.tabs |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(
                              _mm256_cmpeq_epi8(x, _mm256_set1_epi8(static_cast<char>(tab))))))
                          << shift;
            marks.lfs |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(
                             _mm256_cmpeq_epi8(x, _mm256_set1_epi8(static_cast<char>(lf))))))
                         << shift;
        }
        return marks;
    }
    [[gnu::target("avx2")]] static std::uint64_t equal(const unsigned char* in, unsigned char byte)
    {
        const __m256i wanted = _mm256_set1_epi8(static_cast<char>(byte));
        std::uint64_t bits = 0;
        for (int block = 0; block < 2; ++block)
            bits |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 32 * block)), wanted))))
                    << (32 * block);
        return bits;
    }
    [[gnu::target("avx2")]] static void copy(const unsigned char* from, unsigned char* to)
    {
        for (int block = 0; block < 2; ++block)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 32 * block),
                                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 32 * block)));
    }
    [[gnu::target("avx2")]] static colour_marks colours(const unsigned char* in)
    {
        colour_marks marks{0, 0, 0};
        for (int block = 0; block < 2; ++block) {
            const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 32 * block));
            const __m256i from_zero = _mm256_sub_epi8(x, _mm256_set1_epi8('0'));
            const __m256i parameters = _mm256_cmpeq_epi8(_mm256_min_epu8(from_zero, _mm256_set1_epi8(11)), from_zero);
            const auto shift = static_cast<unsigned>(32 * block);
            marks.opens |= static_cast<std::uint64_t>(static_cast<unsigned>(
                               _mm256_movemask_epi8(_mm256_cmpeq_epi8(x, _mm256_set1_epi8('[')))))
                           << shift;
            marks.parameters |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(parameters)))
                                << shift;
            marks.ends |= static_cast<std::uint64_t>(static_cast<unsigned>(
                              _mm256_movemask_epi8(_mm256_cmpeq_epi8(x, _mm256_set1_epi8('m')))))
                          << shift;
        }
        return marks;
    }
    [[gnu::target("avx2")]] static two_byte_marks two_bytes(const unsigned char* in,
                                                            const simple_lead_tables& tables)
    {
        const __m256i low = _mm256_load_si256(reinterpret_cast<const __m256i*>(tables.low));
        const __m256i high = _mm256_load_si256(reinterpret_cast<const __m256i*>(tables.high));
        const __m256i nibble = _mm256_set1_epi8(0x0F);
        two_byte_marks marks{0, 0, 0};
        for (int block = 0; block < 2; ++block) {
            const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 32 * block));
            const __m256i lead_bits = _mm256_and_si256(
                _mm256_shuffle_epi8(low, _mm256_and_si256(x, nibble)),
                _mm256_shuffle_epi8(high, _mm256_and_si256(_mm256_srli_epi16(x, 4), nibble)));
            const auto shift = static_cast<unsigned>(32 * block);
            marks.highs |=
                static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(x))) << shift;
            // As signed bytes, 80h to BFh are those below C0h.
            marks.continuations |=
                static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(
                    _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(0xC0)), x))))
                << shift;
            marks.leads |= static_cast<std::uint64_t>(static_cast<unsigned>(~_mm256_movemask_epi8(
                               _mm256_cmpeq_epi8(lead_bits, _mm256_setzero_si256()))))
                           << shift;
        }
        return marks;
    }
    [[gnu::target("avx2")]] static lead_marks leads(const unsigned char* in)
    {
        lead_marks marks{0, 0};
        for (int block = 0; block < 2; ++block) {
            const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 32 * block));
            const auto shift = static_cast<unsigned>(32 * block);
            marks.two |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(
                             _mm256_cmpeq_epi8(_mm256_and_si256(x, _mm256_set1_epi8(static_cast<char>(0xE0))),
                                               _mm256_set1_epi8(static_cast<char>(0xC0))))))
                         << shift;
            marks.three |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(
                               _mm256_cmpeq_epi8(_mm256_and_si256(x, _mm256_set1_epi8(static_cast<char>(0xF0))),
                                                 _mm256_set1_epi8(static_cast<char>(0xE0))))))
                           << shift;
        }
        return marks;
    }
    [[gnu::target("bmi")]] static int first(std::uint64_t bits) { return static_cast<int>(_tzcnt_u64(bits)); }
};

struct chunks_64 {
    [[gnu::target("avx512bw")]] static pc_marks marks(const unsigned char* in, unsigned char* out)
    {
        __m512i x = _mm512_loadu_si512(in);
        _mm512_storeu_si512(out, x);
        std::uint64_t lfs = _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8(static_cast<char>(lf)));
        std::uint64_t tabs = _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8(static_cast<char>(tab)));
        std::uint64_t candidates =
            _mm512_cmple_epu8_mask(x, _mm512_set1_epi8(static_cast<char>(pc_bytes::highest_candidate)));
        return {lfs, tabs, candidates & ~(lfs | tabs)};
    }
    template <bool utf8>
    [[gnu::target("avx512bw")]] static today_marks_of today_marks(const unsigned char* in, unsigned char* out)
    {
        __m512i x = _mm512_loadu_si512(in);
        _mm512_storeu_si512(out, x);
        std::uint64_t candidates;
        if constexpr (utf8) // as signed bytes, those from 80h up are below 0
            candidates = _mm512_cmplt_epi8_mask(x, _mm512_set1_epi8(static_cast<char>(esc + 1)));
        else
            candidates = _mm512_cmple_epu8_mask(x, _mm512_set1_epi8(static_cast<char>(esc)));
        return {candidates, _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8(static_cast<char>(tab))),
                _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8(static_cast<char>(lf)))};
    }
    [[gnu::target("avx512bw")]] static std::uint64_t equal(const unsigned char* in, unsigned char byte)
    {
        return _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(in), _mm512_set1_epi8(static_cast<char>(byte)));
    }
    [[gnu::target("avx512bw")]] static void copy(const unsigned char* from, unsigned char* to)
    {
        _mm512_storeu_si512(to, _mm512_loadu_si512(from));
    }
    [[gnu::target("avx512bw")]] static colour_marks colours(const unsigned char* in)
    {
        const __m512i x = _mm512_loadu_si512(in);
        return {_mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8('[')),
                _mm512_cmple_epu8_mask(_mm512_sub_epi8(x, _mm512_set1_epi8('0')), _mm512_set1_epi8(11)),
                _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8('m'))};
    }
    [[gnu::target("avx512bw")]] static two_byte_marks two_bytes(const unsigned char* in,
                                                                const simple_lead_tables& tables)
    {
        const __m512i low = _mm512_load_si512(tables.low);
        const __m512i high = _mm512_load_si512(tables.high);
        const __m512i nibble = _mm512_set1_epi8(0x0F);
        const __m512i x = _mm512_loadu_si512(in);
        const __m512i lead_bits = _mm512_and_si512(
            _mm512_shuffle_epi8(low, _mm512_and_si512(x, nibble)),
            _mm512_shuffle_epi8(high, _mm512_and_si512(_mm512_srli_epi16(x, 4), nibble)));
        return {_mm512_movepi8_mask(x),
                _mm512_cmplt_epi8_mask(x, _mm512_set1_epi8(static_cast<char>(0xC0))),
                _mm512_test_epi8_mask(lead_bits, lead_bits)};
    }
    [[gnu::target("avx512bw")]] static lead_marks leads(const unsigned char* in)
    {
        const __m512i x = _mm512_loadu_si512(in);
        return {_mm512_cmpeq_epi8_mask(_mm512_and_si512(x, _mm512_set1_epi8(static_cast<char>(0xE0))),
                                       _mm512_set1_epi8(static_cast<char>(0xC0))),
                _mm512_cmpeq_epi8_mask(_mm512_and_si512(x, _mm512_set1_epi8(static_cast<char>(0xF0))),
                                       _mm512_set1_epi8(static_cast<char>(0xE0)))};
    }
    [[gnu::target("bmi")]] static int first(std::uint64_t bits) { return static_cast<int>(_tzcnt_u64(bits)); }
    // The entry of the console's tables for the character of two or three
    // bytes whose lead is at p, with no branch on which: the table and the
    // bits of the index taken by a select, the index by a gather of them (as
    // fast as a shift where AVX-512 is). The text mixes characters of two and
    // three bytes, and TABs and newlines among them, at random. For another
    // byte some entry.
    static constexpr bool entry_without_branch = true;
    [[gnu::target("bmi2")]] static unsigned character_entry(const unsigned char* p)
    {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        // (Else the compiler takes the select for a branch again.)
        const std::uint64_t threes = opaque(0 - std::uint64_t{p[0] >= 0xE0});
        const auto two = reinterpret_cast<std::uintptr_t>(utf8_two_byte_entries);
        const auto three = reinterpret_cast<std::uintptr_t>(utf8_three_byte_entries);
        const auto* const entries = reinterpret_cast<const std::uint8_t*>(two ^ ((two ^ three) & threes));
        const std::uint32_t bits = 0x3F1Fu ^ ((0x3F1Fu ^ 0x3F3F0Fu) & static_cast<std::uint32_t>(threes));
        return entries[_pext_u32(v, bits)];
    }
};

// AVX-512 with the byte expands: a chunk of plain bytes and newlines is
// written with its CRs, and its line's end at the last column, by two
// expands and no branch on where they fall.
struct chunks_64_expand : chunks_64 {
    // tab_lines takes two chunks of TABs and newlines a pass, their
    // places first written in order by two compresses.
    static constexpr bool in_pairs = true;
    // The places of the bits of `low` and then of `high` (64 on), a byte
    // each, from `order` on; how many. Writes 128 bytes at most.
    [[gnu::target("avx512bw,avx512vbmi2")]] static std::size_t places(std::uint64_t low, std::uint64_t high,
                                                                      unsigned char* order)
    {
        alignas(64) static constexpr unsigned char counting[64] = {
            0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
            22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43,
            44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63};
        const __m512i from_0 = _mm512_load_si512(counting);
        const auto low_count = static_cast<std::size_t>(std::popcount(low));
        _mm512_storeu_si512(order, _mm512_maskz_compress_epi8(low, from_0));
        _mm512_storeu_si512(order + low_count,
                            _mm512_maskz_compress_epi8(high, _mm512_add_epi8(from_0, _mm512_set1_epi8(64))));
        return low_count + static_cast<std::size_t>(std::popcount(high));
    }
    // The candidates among 64 bytes and the newlines among them, as
    // today_marks finds them, with nothing written.
    template <bool utf8>
    [[gnu::target("avx512bw")]] static std::pair<std::uint64_t, std::uint64_t> plain_marks(const unsigned char* in)
    {
        const __m512i x = _mm512_loadu_si512(in);
        std::uint64_t candidates;
        if constexpr (utf8)
            candidates = _mm512_cmplt_epi8_mask(x, _mm512_set1_epi8(static_cast<char>(esc + 1)));
        else
            candidates = _mm512_cmple_epu8_mask(x, _mm512_set1_epi8(static_cast<char>(esc)));
        return {candidates, _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8(static_cast<char>(lf)))};
    }
    // One half of a chunk, its 32 bytes first in `bytes`, with a CR before
    // each newline of `lfs`: in a space of two slots a byte, the first
    // taken by a newline's CR, the second by the byte itself, the places of
    // the bytes come out by one deposit and one extract.
    [[gnu::target("avx512bw,avx512vbmi2,bmi2")]] static __m512i lf_half(const __m512i bytes, std::uint64_t lfs)
    {
        constexpr std::uint64_t bytes_slots = 0xAAAAAAAAAAAAAAAAu;
        constexpr std::uint64_t cr_slots = 0x5555555555555555u;
        const std::uint64_t places = _pext_u64(bytes_slots, _pdep_u64(lfs, cr_slots) | bytes_slots);
        return _mm512_mask_expand_epi8(_mm512_set1_epi8(static_cast<char>(cr)), places, bytes);
    }
    // Writes the 64 bytes at `in` to `out` with a CR before each newline of
    // `lfs` and, where `folds` (1, or 0), a CR LF before the byte at `fold`
    // (no newline at or before it); the bytes written. With a fold, the
    // chunk as it comes out without one goes two bytes on, and the bytes
    // before the fold and the CR LF are written over it; with none, the CR
    // LF goes past the chunk, where the next one's bytes go. The stores
    // reach 130 bytes from `out` at most (64 bytes, 64 CRs and a CR LF),
    // past the bytes written CRs that the next chunk writes over.
    [[gnu::target("avx512bw,avx512vbmi2,bmi,bmi2")]] static int lf_lines(const unsigned char* in,
                                                                           unsigned char* out, std::uint64_t lfs,
                                                                           int folds, int fold)
    {
        const __m512i x = _mm512_loadu_si512(in);
        const __m512i low = lf_half(x, lfs & 0xFFFFFFFFu);
        const __m512i high = lf_half(_mm512_maskz_shuffle_i64x2(0xFF, x, x, 0xEE), lfs >> 32);
        const int moved = 2 * folds;
        const int size = 64 + std::popcount(lfs) + moved;
        _mm512_storeu_si512(out + moved, low);
        _mm512_storeu_si512(out + moved + 32 + std::popcount(lfs & 0xFFFFFFFFu), high);
        const int before = fold & -folds;
        _mm512_mask_storeu_epi8(out, _bzhi_u64(~std::uint64_t{0}, static_cast<unsigned>(before)), x);
        std::memcpy(out + (size ^ ((size ^ fold) & -folds)), "\r\n", 2);
        return size;
    }
    // The chunks from `p` on whose candidates are newlines alone, as
    // tab_lines takes them: `t`, `b` and `lines_to_go` as there; whether it
    // took any. Stops as it does: before a chunk of any other kind or not
    // whole, once `t` is past `out_last`, or when the chunk might end the
    // lines left. Writes up to 130 bytes past `out_last`. With a line of 64
    // columns at least, as tab_lines needs, the line a chunk begins on may
    // reach the last column once, before its first newline (a newline right
    // at it takes the line's end itself); every later line ends more than
    // 64 bytes on. Where, and the column and the lines after the chunk, by
    // counts of the newlines.
    template <bool utf8>
    [[gnu::target("avx512bw,avx512vbmi2,bmi,bmi2")]] static bool
    plain_chunks(int last_column, const unsigned char*& p, unsigned char*& t, int& b, int& lines_to_go,
                 const unsigned char* end, const unsigned char* out_last)
    {
        const unsigned char* in = p;
        unsigned char* to = t;
        int base = b;
        int lines = lines_to_go;
        while ((end - in >= 64) & (to <= out_last) & (lines > 2 * 64 + 1)) {
            const auto [candidates, lfs] = plain_marks<utf8>(in);
            if (candidates != lfs)
                break;
            const int fold = last_column - base;
            // (Masks rather than choices, kept from the compiler, which
            // would branch on them.)
            const int folds = opaque(fold < first(lfs) ? 1 : 0);
            to += lf_lines(in, to, lfs, folds, fold);
            lines -= std::popcount(lfs) + folds;
            const int past = base + 64 - (last_column & -folds);
            const int past_lf = 64 - std::bit_width(lfs | 1);
            base = past ^ ((past ^ past_lf) & opaque(-static_cast<int>(lfs != 0)));
            in += 64;
        }
        const bool took = in != p;
        p = in;
        t = to;
        b = base;
        lines_to_go = lines;
        return took;
    }
};
#endif

// Copies the bytes from `in` by the PC's rules to `out`, 64 at a time, line
// after line: a CR goes before each newline, a line that reaches the last
// column is ended before its next byte, and TABs stay, end the line or are
// read again on the next one, all in the chunk. Stops at `last`, after the
// `lines_left`-th line, once `out` is past `out_last`, or at a byte the
// caller must decide: NUL, CR or Ctrl-Z (at any column). The bytes of each
// chunk are written once; a line's end moves the rest of its chunk on by the
// bytes it adds, so a line costs a few stores and no call. Writes up to
// line_most bytes past `out_last`.
template <class chunks>
inline pc_run copy_pc_text(const line_rules& rules, const unsigned char* in, const unsigned char* last,
                           int column, int lines_left, unsigned char* out, const unsigned char* out_last)
{
    const int last_column = rules.last_column;
    const int tab_stays_most = rules.tab_stays_most;
    const int tab_ends_line = rules.tab_ends_line;
    // A line that begins in a chunk ends in it or goes on past it short of
    // the last column.
    const bool lines_fit = last_column >= 64;
    int lines = 0;
    while (in < last && out <= out_last) {
        pc_marks marks = chunks::marks(in, out);
        int limit = last - in < 64 ? static_cast<int>(last - in) : 64;
        // A control byte that is plain in the PC's rules goes as any other;
        // the first that is not ends the run.
        for (std::uint64_t others = marks.others; others != 0; others &= others - 1) {
            int at = __builtin_ctzll(others);
            if (at >= limit)
                break;
            if (byte_kinds[in[at]] != plain) {
                limit = at;
                break;
            }
        }
        if ((limit == 64) & (marks.tabs == 0) & lines_fit) {
            // Plain bytes and newlines: the line the chunk begins on is the
            // only one that may reach the last column, once, before its
            // newline; every later one is shorter than the screen's line.
            // Where the text decides nothing but where they are, the steps
            // are taken whether there is a line's end or not: with none,
            // they write past the chunk, where the next one's bytes go.
            // (Masks rather than choices: a compiler would branch on them.)
            std::uint64_t lfs = marks.lfs;
            const int fold = last_column - column;
            const int folds = fold < chunks::first(lfs) ? 1 : 0;
            const int fold_at = 64 + ((fold - 64) & -folds);
            std::memcpy(out + fold_at, "\r\n", 2);
            out += 2 * folds;
            chunks::copy(in + fold_at, out + fold_at);
            column ^= (column ^ -fold) & -folds;
            lines += folds;
            if (lines == lines_left)
                return {in + fold, out + fold, 0, lines};
            // Most chunks end two lines at most; more take a step each below.
            for (int step = 0; step < 2; ++step) {
                const int ends = lfs != 0 ? 1 : 0;
                const int at = chunks::first(lfs);
                out[at] = cr;
                out += ends;
                chunks::copy(in + at, out + at);
                column ^= (column ^ -(at + 1)) & -ends;
                lines += ends;
                lfs &= lfs - 1;
                if (lines == lines_left)
                    return {in + at + 1, out + at + 1, 0, lines};
            }
            for (; lfs != 0; lfs &= lfs - 1) {
                const int at = __builtin_ctzll(lfs);
                out[at] = cr;
                ++out;
                chunks::copy(in + at, out + at);
                column = -(at + 1);
                if (++lines == lines_left)
                    return {in + at + 1, out + at + 1, 0, lines};
            }
            column += 64;
            in += 64;
            out += 64;
            continue;
        }
        const std::uint64_t held = limit < 64 ? (std::uint64_t{1} << limit) - 1 : ~std::uint64_t{0};
        // The end of the run stands as a newline would, past the last.
        std::uint64_t lfs = (marks.lfs & held) | (held + 1);
        std::uint64_t tabs = marks.tabs & held;
        int base = column; // in[j] goes to column base + j, past the lines and TABs before j
        for (;;) {
            const int next_lf = chunks::first(lfs);
            int at = 0;  // a TAB that needs a decision
            int here = 0; // its column
            bool tab_decides = false;
            // The TABs that stay on their line, each a column count and no
            // write: the chunk already holds them.
            while ((at = chunks::first(tabs)) < next_lf) {
                here = base + at;
                if (here > tab_stays_most) {
                    tab_decides = true;
                    break;
                }
                base = tab_stop_less_one(here) - at;
                tabs &= tabs - 1;
            }
            // The byte at the last column, unless a newline or a TAB takes
            // the line's end itself.
            const int fold = last_column - base;
            if (fold < (tab_decides ? at : next_lf)) {
                std::memcpy(out + fold, "\r\n", 2);
                out += 2;
                chunks::copy(in + fold, out + fold);
                base = -fold;
                if (++lines == lines_left)
                    return {in + fold, out + fold, 0, lines};
                continue;
            }
            if (tab_decides) {
                if (here > tab_ends_line) {
                    // The TAB ends the line, taken.
                    std::memcpy(out + at, "\r\n", 2);
                    ++out;
                    chunks::copy(in + at + 1, out + at + 1);
                    base = -(at + 1);
                    tabs &= tabs - 1;
                    if (++lines == lines_left)
                        return {in + at + 1, out + at + 1, 0, lines};
                } else {
                    // The line ends before it, and it is read again there.
                    std::memcpy(out + at, "\r\n", 2);
                    out += 2;
                    chunks::copy(in + at, out + at);
                    base = -at;
                    if (++lines == lines_left)
                        return {in + at, out + at, 0, lines};
                }
                continue;
            }
            if (next_lf == limit)
                break;
            out[next_lf] = cr;
            ++out;
            chunks::copy(in + next_lf, out + next_lf);
            base = -(next_lf + 1);
            lfs &= lfs - 1;
            if (++lines == lines_left)
                return {in + next_lf + 1, out + next_lf + 1, 0, lines};
        }
        column = base + limit;
        in += limit;
        out += limit;
        if (limit < 64)
            break;
    }
    return {in, out, column, lines};
}

// The colour sequences of a chunk whose ESCs all begin one: the bytes of
// the chunk taken, 64 or as far as the last ESC where its sequence runs on
// into the next chunk (the next chunk then begins with it), and those among
// them that take a column (all but the sequences'), a bit each. Size 0
// where an ESC begins no colour sequence, or one runs on from the first
// byte. Each sequence's parameters are found by one add: the bit after its
// '[' carries through them to the byte that ends them, which must be an 'm'.
struct colour_run {
    std::uint64_t columns;
    std::size_t size;
};

template <class chunks> inline colour_run colour_sequences(const unsigned char* p, std::uint64_t escs)
{
    const colour_marks marks = chunks::colours(p);
    const std::uint64_t parameters_from = escs << 2;
    std::uint64_t sum;
    const bool runs_on = __builtin_add_overflow(marks.parameters, parameters_from, &sum) | (escs >> 62 != 0);
    const std::uint64_t ends = sum & ~marks.parameters;
    // Each ESC followed by '[' (the last byte's next is the next chunk's).
    const bool formed = ((escs & ~(marks.opens >> 1) & ~(std::uint64_t{1} << 63)) == 0) & ((ends & ~marks.ends) == 0);
    const std::size_t size = runs_on ? static_cast<std::size_t>(63 - __builtin_clzll(escs)) : 64;
    const std::uint64_t within = size < 64 ? (std::uint64_t{1} << size) - 1 : ~std::uint64_t{0};
    return {~((marks.parameters ^ sum) | escs | escs << 1) & within, formed ? size : 0};
}

// Where the `n`-th bit set of `bits` is, counting from 0 (it is there).
inline std::size_t nth_bit(std::uint64_t bits, int n)
{
    for (; n > 0; --n)
        bits &= bits - 1;
    return static_cast<std::size_t>(__builtin_ctzll(bits));
}

// Where tab_lines goes on from, and where it stopped: the chunk, where it
// is written, the column of its first byte and the lines left to end.
struct tab_lines_state {
    const unsigned char* p;
    unsigned char* to;
    int base;
    int lines_to_go;
};

// Where tab_lines was at the start of a chunk, to go back to.
struct chunk_start {
    unsigned char* to;
    int base;
    int lines_to_go;
};

// The steps of tab_lines for each kind of candidate: the column each may be
// at; past which the line ends before the byte at the last column, or
// before the character, which is read again at the start of the next line;
// a TAB to the next multiple of 8, a newline to column 0, a BS a column
// back (from column 0 none); a character's bytes past its lead take its
// columns but one between them; a newline's CR in its place, the rest as
// they are.
template <std::size_t kinds>
struct kind_steps {
    std::array<int, kinds> most;
    std::array<int, kinds> fold_most;
    std::array<int, kinds> stop_of;
    std::array<int, kinds> back;
    std::array<int, kinds> less;
    std::array<unsigned char, kinds> flip;
    std::array<unsigned char, kinds> moves; // the rest of the chunk on, by a newline's CR
};

// Which candidates a chunk holds for tab_lines: TABs and newlines alone;
// characters of simple leads too; any characters of two and three bytes.
enum class take_kinds { plain, simple, looked_up };

// The entry of the console's tables for the character of two or three bytes
// whose lead is at p (0 while not known); for another byte some entry.
// Loads 4 bytes: the reader's block has room past the bytes it holds.
inline unsigned character_entry(const unsigned char* p)
{
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return p[0] >= 0xE0 ? utf8_three_byte_entries[utf8_three_byte_index(v)]
                        : utf8_two_byte_entries[utf8_two_byte_index(v)];
}

// The line's end that a candidate at column `here` of its chunk, at `at`,
// comes past (tab_lines below): the line folds at the last column, and the
// candidate is read again on the next line, when `here` is past
// `fold_most` (a wide character at the last column but one folds before
// itself, not at the last column); else a TAB past where one stays ends
// the line and is taken, or the line ends before it and it stays on the
// next. A CR LF at its place either way, the rest of the chunk moved on: no
// second branch on which (the text decides it at random). True where it
// folded.
template <class chunks>
inline bool end_line_at(int last_column, int tab_ends_line, int here, int fold_most, std::size_t at,
                        const unsigned char* p, unsigned char*& t, int& b, int& lines_to_go)
{
    --lines_to_go;
    const bool folds = here > fold_most;
    const auto fold = std::min(static_cast<std::size_t>(last_column - b), at);
    const std::size_t ends = !folds && here > tab_ends_line ? 1 : 0;
    const std::size_t end_at = folds ? fold : at;
    std::memcpy(t + end_at, "\r\n", 2);
    t += 2 - ends;
    chunks::copy(p + end_at + ends, t + end_at + ends);
    b = folds ? -static_cast<int>(fold)
              : (ends != 0 ? -static_cast<int>(at) - 1 : tab_stop_less_one(0) - static_cast<int>(at));
    return folds;
}

// Prose and source with TABs, whole chunks of plain bytes, TABs and
// newlines at a time, by the rules of either terminal (the same for these
// bytes): which of the two each candidate is takes no branch (the text
// mixes them at random, and a guess missed cost more than the steps of
// both: prose with TABs a fifth of its time), and a line's end at the last
// column or at a TAB past where one stays is taken in the same loop. Stops
// before a chunk that holds another candidate or is not whole, the fourth
// one in a row without a TAB, once `to` is past `out_last`, or when the
// chunk might end the lines left; the other loops take it. Writes up to
// line_most bytes past `out_last`. Needs a line of 64 columns at least:
// one line's end between two candidates at most, and after the last.
// Once the console shows a document's text, BS too, a column back (as man
// pages come, bold and underline by it, more often than TABs or newlines).
// In UTF-8 text, characters of two and three bytes too, as long as their
// columns are known (one the console was not asked for yet leaves its
// chunk to the other loops, which ask) and the chunk is not mostly East
// Asian text.
template <class utf8_bytes, class chunks, bool characters = false, bool document = false>
inline void tab_lines(const line_rules& rules, tab_lines_state& state,
                      const unsigned char* const end, const unsigned char* const out_last)
{
    const int last_column = rules.last_column;
    const int tab_ends_line = rules.tab_ends_line;
    // Indexed by the kind of candidate: 0 a TAB, 1 a newline (LF is one
    // past TAB), then characters: of simple leads 2 (two bytes, one
    // column); looked up, 2 + 3 * (their bytes - 2) + their columns. In a
    // document's text a BS before them (one before TAB), each one on.
    // (Steps by kind, below: which each candidate is takes no branch.)
    constexpr std::size_t first = document ? 1 : 0; // a TAB's
    constexpr unsigned char kind_0 = document ? backspace : tab;
    const auto in_kinds = [&](auto bs, auto tab_, auto lf_, auto... characters_) {
        if constexpr (document)
            return std::array{bs, tab_, lf_, characters_...};
        else
            return std::array{tab_, lf_, characters_...};
    };
    using byte_t = unsigned char;
    constexpr byte_t none{0};
    // With characters of simple leads alone, and with those looked up (the
    // steps are loaded by kind: a few kinds cost the others none).
    const kind_steps<first + 3> simple_steps{
        in_kinds(last_column, rules.tab_stays_most, last_column, last_column - 1),
        in_kinds(last_column, last_column, last_column, last_column - 1),
        in_kinds(0, 7, -1, 0),
        in_kinds(1, 0, 0, 0),
        in_kinds(-1, 0, 0, -1),
        in_kinds(none, none, byte_t{lf ^ cr}, none),
        in_kinds(none, none, byte_t{1}, none)};
    [[maybe_unused]] const kind_steps<first + 8> looked_up_steps{
        in_kinds(last_column, rules.tab_stays_most, last_column, last_column, last_column - 1, last_column - 2,
                 last_column, last_column - 1, last_column - 2),
        in_kinds(last_column, last_column, last_column, last_column, last_column - 1, last_column - 2, last_column,
                 last_column - 1, last_column - 2),
        in_kinds(0, 7, -1, 0, 0, 0, 0, 0, 0),
        in_kinds(1, 0, 0, 0, 0, 0, 0, 0, 0),
        in_kinds(-1, 0, 0, -2, -1, 0, -3, -2, -1),
        in_kinds(none, none, byte_t{lf ^ cr}, none, none, none, none, none, none),
        in_kinds(none, none, byte_t{1}, none, none, none, none, none, none)};
    const unsigned char written[2] = {tab, cr};
    [[maybe_unused]] const int stop_past[2] = {7, -1}; // of a TAB and a newline
    const unsigned char* p = state.p;
    unsigned char* t = state.to;
    int b = state.base;
    int lines_to_go = state.lines_to_go;
    int no_tabs = 0; // chunks without a TAB, one after another
    // Latin, Greek and Cyrillic text: chunks whose bytes from 80h up are
    // all characters of two bytes with a lead whose characters take one
    // column each. (Asked as the other loops met them: a lead not asked
    // yet leaves its chunk to them.)
    static simple_lead_tables tables(0);
    if constexpr (characters)
        if (tables.simple != utf8_simple_two_byte_leads) [[unlikely]]
            tables = simple_lead_tables(utf8_simple_two_byte_leads);
    // The continuation bytes that begin this chunk, of a character whose
    // lead is in the last one (a bit each). Where the loop stops there, it
    // stops at the lead instead, `carry_back` bytes back, whose column is
    // `carry_shift` from the column counted for this chunk's first byte.
    std::uint64_t carry = 0;
    [[maybe_unused]] int carry_back = 0;
    [[maybe_unused]] int carry_shift = 0;
    // The last byte of the chunk before was no candidate (a BS first in this
    // one comes after a byte of a column).
    [[maybe_unused]] std::uint64_t plain_before = 0;
    // A TAB or a newline with a line's end nowhere before it, as far back as
    // the last candidate.
    [[maybe_unused]] const int fits_most[2] = {rules.tab_stays_most, last_column - 1};
    // The same among colour sequences, with no BS to go back over a column.
    [[maybe_unused]] const int colour_most[2] = {rules.tab_stays_most, last_column};
    // Where the chunks hold TABs and newlines alone, two a pass: the loop's
    // end, whose count of candidates is random, is missed half as often.
    constexpr bool pairs = requires { chunks::in_pairs; } && !characters && !document;
    while (end - p >= 64 && t <= out_last) {
        if constexpr (pairs) {
            // Where the loop would stop before neither chunk: the lines left
            // and the room past `out_last` for both.
            if ((end - p >= 2 * 64) & (out_last - t >= 4 * 64) & (lines_to_go > 2 * 2 * 64 + 1)) {
                const today_marks_of marks = chunks::template today_marks<utf8_bytes::value>(p, t);
                const today_marks_of second = chunks::template today_marks<utf8_bytes::value>(p + 64, t + 64);
                const std::uint64_t mine = marks.tabs | marks.lfs;
                const std::uint64_t second_mine = second.tabs | second.lfs;
                const int no_tabs_first = (no_tabs + 1) & -static_cast<int>(marks.tabs == 0);
                const int no_tabs_second = (no_tabs_first + 1) & -static_cast<int>(second.tabs == 0);
                // Each candidate's rest is written once, 64 bytes, as far as
                // the next: the second chunk's first candidate at most 64
                // bytes after the first chunk's last, which is in it.
                const bool near = chunks::first(second_mine) + std::countl_zero(mine) <= 63;
                if ((marks.candidates == mine) & (second.candidates == second_mine) & (no_tabs_first <= 3) &
                    (no_tabs_second <= 3) & near) {
                    no_tabs = no_tabs_second;
                    // The candidates' places in the pair, in order.
                    alignas(64) unsigned char order[2 * 64];
                    const std::size_t count = chunks::places(mine, second_mine, order);
                    const auto& [most, fold_most, stop_of, back, less, flip, moves] = simple_steps;
                    for (std::size_t next = 0; next < count;) {
                        const std::size_t at = order[next];
                        const std::size_t kind = p[at] - std::size_t{tab};
                        const int here = b + static_cast<int>(at);
                        if (here > most[kind]) [[unlikely]] {
                            // A line's end before it, or a TAB that ends the
                            // line or is read again on the next, as in take
                            // below.
                            next += end_line_at<chunks>(last_column, tab_ends_line, here, fold_most[kind], at, p, t, b, lines_to_go) ? 0 : 1;
                            continue;
                        }
                        b = (here | stop_of[kind]) - static_cast<int>(at);
                        t[at] = written[kind];
                        t += kind;
                        chunks::copy(p + at, t + at);
                        ++next;
                    }
                    lines_to_go -= std::popcount(marks.lfs) + std::popcount(second.lfs);
                    // Bytes after the last candidate (in the second chunk) at
                    // the last column.
                    for (int ends = 0; ends < 2; ++ends) {
                        const auto fold = static_cast<std::size_t>(last_column - b);
                        if (fold >= 2 * 64)
                            break;
                        std::memcpy(t + fold, "\r\n", 2);
                        t += 2;
                        chunks::copy(p + fold, t + fold);
                        b = -static_cast<int>(fold);
                        --lines_to_go;
                    }
                    p += 2 * 64;
                    t += 2 * 64;
                    b += 2 * 64;
                    continue;
                }
            }
        }
        const today_marks_of marks = chunks::template today_marks<utf8_bytes::value>(p, t);
        std::uint64_t left = marks.candidates;
        std::uint64_t mine = marks.tabs | marks.lfs;
        std::uint64_t counted = marks.tabs;
        std::uint64_t backspaces = 0;
        if constexpr (document) {
            backspaces = chunks::equal(p, backspace);
            mine |= backspaces;
            counted |= backspaces;
        }
        std::uint64_t next_carry = 0;
        [[maybe_unused]] int next_back = 0;
        [[maybe_unused]] int next_shift = 0;
        // Characters other than those of simple leads: each one's columns
        // looked up in the console's tables.
        [[maybe_unused]] bool looked_up = false;
        if constexpr (characters) {
            // Every chunk, one of ASCII too: in text that mixes those with
            // others at random, a branch on which cost more than the steps.
            // (Text with no byte from 80h up yet takes the loop without
            // characters.)
            const two_byte_marks two = chunks::two_bytes(p, tables);
            // Each lead followed by its continuation bytes, each
            // continuation byte after a lead, the first ones' perhaps in
            // the chunk before.
            std::uint64_t leads = two.leads;
            std::uint64_t three_leads = 0;
            std::uint64_t plain_highs = two.continuations; // no candidates: a column each or none
            if ((two.highs == (leads | two.continuations)) &
                (two.continuations == (leads << 1 | carry))) {
                next_carry = leads >> 63;
            } else [[unlikely]] {
                // Characters of two and three bytes of any lead, and
                // bytes that begin none (a lead without its continuation
                // bytes, a continuation byte without its lead, as where
                // a line was cut from text at any byte): those take a
                // column each, as plain bytes. Where most of the chunk
                // is of three bytes, as East Asian text, utf8_text_run
                // takes it faster.
                const lead_marks of = chunks::leads(p);
                // Continuation bytes one and two on, those of the next
                // chunk too where a lead needs them.
                std::uint64_t next_continuations = 0;
                bool read = true;
                if ((of.two >> 63 | of.three >> 62) != 0) [[unlikely]] {
                    read = end - p >= 64 + 2;
                    if (read)
                        next_continuations = static_cast<std::uint64_t>((p[64] & 0xC0) == 0x80) |
                                             static_cast<std::uint64_t>((p[65] & 0xC0) == 0x80) << 1;
                }
                const std::uint64_t one_on = two.continuations >> 1 | next_continuations << 63;
                const std::uint64_t two_on = two.continuations >> 2 | next_continuations << 62;
                const std::uint64_t whole_two = of.two & one_on;
                const std::uint64_t whole_three = of.three & one_on & two_on;
                leads = whole_two | whole_three;
                looked_up = read & (two.highs == (of.two | of.three | two.continuations)) &
                            (std::popcount(whole_three) <= 8);
                leads = looked_up ? leads : 0;
                three_leads = whole_three;
                plain_highs = looked_up ? two.highs & ~leads : 0;
                next_carry = looked_up ? whole_two >> 63 | whole_three >> 62 | whole_three >> 63 : 0;
            }
            left &= ~plain_highs;
            mine |= leads;
            counted |= leads;
            if (next_carry != 0) [[unlikely]] {
                // A character cut by the chunk's end: taken once the
                // bytes of it in the next chunk are read and are
                // continuation bytes, its columns known by them.
                const int more = std::bit_width(next_carry);
                next_back = (three_leads >> 62 & 1) != 0 ? 2 : 1;
                if (end - p >= 64 + more && (p[64] & 0xC0) == 0x80 && (p[64 + more - 1] & 0xC0) == 0x80) {
                    const int columns =
                        static_cast<int>(character_entry(p + 64 - next_back)) - static_cast<int>(utf8_entry_known);
                    next_shift = more - columns;
                } else {
                    mine = ~left; // left to the others
                }
            }
        }
        // Chunks without a TAB, four one after another, as plain text is:
        // the other loops (or the byte expands, where the processor has
        // them) take those faster (and as tab_lines then took
        // fewer than four chunks, ever more at a turn). Source has a few in
        // a row often. (Each byte ends a line at most, and so does the last
        // column once before each and once after the last.) With the
        // characters, chunks with neither a TAB nor one of them.
        no_tabs = (no_tabs + 1) & -static_cast<int>(counted == 0);
        if ((left != mine) | (no_tabs > 3) | (lines_to_go <= 2 * 64 + 1)) {
            if constexpr (document) {
                // Coloured text, as version control and compilers write it:
                // chunks of plain bytes, TABs, newlines and colour sequences. The
                // bytes of the sequences take no column, so that the TABs, the
                // newlines and the last column find their columns by a count of
                // the other bytes before them, and the sequences take no step.
                // (Not with BS or characters among them: those chunks are the
                // other loops'.)
                if ((left != mine) & (lines_to_go > 2 * 64 + 1)) {
                    const std::uint64_t escs = chunks::equal(p, esc);
                    if (marks.candidates == (marks.tabs | marks.lfs | escs)) {
                        const colour_run run = colour_sequences<chunks>(p, escs);
                        if (run.size != 0) {
                            no_tabs = 0;
                            const std::uint64_t columns = run.columns;
                            const auto columns_before = [&](std::size_t at) {
                                return std::popcount(columns & ((std::uint64_t{1} << at) - 1));
                            };
                            // (Past a sequence that runs on, none are TABs or newlines.)
                            for (std::uint64_t rest = marks.tabs | marks.lfs; rest != 0;) {
                                const auto at = static_cast<std::size_t>(__builtin_ctzll(rest));
                                const int here = b + columns_before(at);
                                const std::size_t kind = p[at] - std::size_t{tab};
                                if (here > colour_most[kind]) [[unlikely]] {
                                    // A line's end before it, or a TAB that ends
                                    // the line or is read again on the next, as
                                    // in take above; the byte at the last column
                                    // is the one whose count of columns before
                                    // it says so.
                                    --lines_to_go;
                                    const bool folds = here > last_column;
                                    const std::size_t ends = !folds && here > tab_ends_line ? 1 : 0;
                                    const std::size_t end_at = folds ? nth_bit(columns, last_column - b) : at;
                                    std::memcpy(t + end_at, "\r\n", 2);
                                    t += 2 - ends;
                                    chunks::copy(p + end_at + ends, t + end_at + ends);
                                    b = folds ? b - last_column : b - here + (ends != 0 ? -1 : tab_stop_less_one(0));
                                    rest &= folds ? rest : rest - 1;
                                    continue;
                                }
                                b += (here | stop_past[kind]) - here;
                                t[at] = written[kind];
                                t += kind;
                                chunks::copy(p + at, t + at);
                                rest &= rest - 1;
                            }
                            lines_to_go -= std::popcount(marks.lfs);
                            if (const int fold = last_column - b; fold < std::popcount(columns)) {
                                // A byte after the last TAB or newline at the last
                                // column.
                                const std::size_t at = nth_bit(columns, fold);
                                std::memcpy(t + at, "\r\n", 2);
                                t += 2;
                                chunks::copy(p + at, t + at);
                                b -= last_column;
                                --lines_to_go;
                            }
                            plain_before = (columns & ~marks.candidates) >> (run.size - 1) & 1;
                            p += run.size;
                            t += run.size;
                            b += std::popcount(columns);
                            continue;
                        }
                    }
                }
            }
            break;
        }
        // Where a character's columns are not known yet, the chunk is left
        // to the others as it was.
        [[maybe_unused]] const chunk_start start{t, b, lines_to_go};
        [[maybe_unused]] bool unknown = false;
        // The candidates; in a chunk with no character, TABs and newlines
        // alone, a step less each (prose with TABs and source have none).
        const auto take = [&]<take_kinds kinds>() {
            while (left != 0) {
                const auto at = static_cast<std::size_t>(__builtin_ctzll(left));
                const unsigned char byte = p[at];
                std::size_t kind = byte - std::size_t{kind_0};
                if constexpr (kinds == take_kinds::simple) {
                    kind = kind > first + 1 ? first + 2 : kind;
                } else if constexpr (kinds == take_kinds::looked_up) {
                    // (The look-up for a TAB or a newline is thrown away.)
                    constexpr bool without_branch = requires { chunks::entry_without_branch; };
                    const unsigned entry = [&] {
                        if constexpr (without_branch)
                            return chunks::character_entry(p + at);
                        else
                            return character_entry(p + at);
                    }();
                    const bool high = byte >= 0x80;
                    unknown |= high & (entry == 0);
                    const std::size_t character = first + 2 + (byte >= 0xE0 ? 3 : 0) + (entry & 3);
                    if constexpr (without_branch) {
                        // With no branch on the kind either. (Else the
                        // compiler takes the select for a branch.)
                        kind ^= (kind ^ character) & opaque(0 - std::size_t{high});
                    } else {
                        kind = high ? character : kind;
                    }
                }
                constexpr bool three_kinds = kinds != take_kinds::plain;
                const auto& [most, fold_most, stop_of, back, less, flip, moves] = [&]() -> const auto& {
                    if constexpr (kinds == take_kinds::looked_up)
                        return looked_up_steps;
                    else
                        return simple_steps;
                }();
                const int here = b + static_cast<int>(at);
                if (here > most[kind]) [[unlikely]] { // a line in two or three, not a candidate in four
                    // (A character at the last column begins the next line,
                    // where it is read again. A character's second byte is at
                    // its lead's column: no line ends before it.)
                    const bool folds = end_line_at<chunks>(last_column, tab_ends_line, here, fold_most[kind], at, p, t, b, lines_to_go);
                    left &= folds ? left : left - 1;
                    continue;
                }
                // A newline gets its CR and moves the rest of the chunk on; the
                // TAB and the character are in the chunk already, and their copy
                // moves nothing.
                if constexpr (document) {
                    // (here is never below 0.)
                    const int from = std::max(here - back[kind], 0);
                    b = ((from | stop_of[kind]) - static_cast<int>(at)) + less[kind];
                    t[at] = byte ^ flip[kind];
                    t += kind == first + 1;
                } else if constexpr (three_kinds) {
                    b = ((here | stop_of[kind]) - static_cast<int>(at)) + less[kind];
                    t[at] = byte ^ flip[kind];
                    t += moves[kind];
                } else {
                    b = (here | stop_of[kind]) - static_cast<int>(at);
                    t[at] = written[kind];
                    t += kind;
                }
                chunks::copy(p + at, t + at);
                left &= left - 1;
            }
        };
        if constexpr (document) {
            // Each BS right after a byte of a column, as in bold and
            // underline: it never stands at column 0, and no byte before it
            // is at a column past the next TAB's or newline's (nor past the
            // chunk's end), so that the BS take no step each: the TABs and
            // newlines find their columns by a count of the BS before them,
            // as far as no line ends in the chunk but at a newline. Else,
            // from that TAB or newline on, each BS a step, as above.
            const std::uint64_t after_plain = ~marks.candidates << 1 | plain_before;
            plain_before = ~marks.candidates >> 63;
            if (((backspaces & ~after_plain) == 0) & (counted == (marks.tabs | backspaces))) {
                std::uint64_t rest = left & ~backspaces;
                std::uint64_t behind = backspaces; // those not yet counted
                for (; rest != 0; rest &= rest - 1) {
                    const auto at = static_cast<std::size_t>(__builtin_ctzll(rest));
                    const std::uint64_t before = behind & ((std::uint64_t{1} << at) - 1);
                    const int here = b + static_cast<int>(at) - 2 * std::popcount(before);
                    const std::size_t kind = p[at] - std::size_t{tab};
                    if (here > fits_most[kind]) [[unlikely]]
                        break;
                    b = (here | stop_past[kind]) - static_cast<int>(at);
                    t[at] = written[kind];
                    t += kind;
                    chunks::copy(p + at, t + at);
                    behind ^= before;
                }
                left = rest | behind;
                if (rest == 0) {
                    const int back_columns = 2 * std::popcount(behind);
                    if (last_column - (b - back_columns) > 64) {
                        b -= back_columns;
                        left = 0;
                    }
                }
            }
        }
        if constexpr (characters) {
            if (looked_up) {
                take.template operator()<take_kinds::looked_up>();
                if (unknown) [[unlikely]] {
                    t = start.to;
                    b = start.base;
                    lines_to_go = start.lines_to_go;
                    break;
                }
            } else {
                // A chunk with no character as well (no branch on which).
                take.template operator()<take_kinds::simple>();
            }
        } else {
            take.template operator()<take_kinds::plain>();
        }
        carry = next_carry;
        if constexpr (characters) {
            carry_back = next_back;
            carry_shift = next_shift;
        }
        lines_to_go -= std::popcount(marks.lfs);
        if (const auto fold = static_cast<std::size_t>(last_column - b); fold < 64) {
            // A byte after the last candidate at the last column.
            std::memcpy(t + fold, "\r\n", 2);
            t += 2;
            chunks::copy(p + fold, t + fold);
            b = -static_cast<int>(fold);
            --lines_to_go;
        }
        p += 64;
        t += 64;
        b += 64;
    }
    if constexpr (characters)
        state = {p - carry_back, t - carry_back, b + carry_shift, lines_to_go};
    else
        state = {p, t, b, lines_to_go};
}

template <bool utf8, bool document = false>
[[gnu::noinline]] void tab_lines_16(const line_rules& rules, tab_lines_state& state, const unsigned char* end,
                                    const unsigned char* out_last)
{
    tab_lines<std::bool_constant<utf8>, chunks_16, false, document>(rules, state, end, out_last);
}

#if defined(VELLIX_WIDE_CHUNKS)
template <bool utf8, bool characters = false, bool document = false>
[[gnu::target("avx2,bmi"), gnu::flatten, gnu::noinline]] void
tab_lines_32(const line_rules& rules, tab_lines_state& state, const unsigned char* end, const unsigned char* out_last)
{
    tab_lines<std::bool_constant<utf8>, chunks_32, characters, document>(rules, state, end, out_last);
}

template <bool utf8, bool characters = false, bool document = false>
[[gnu::target("avx512bw,bmi,bmi2"), gnu::flatten, gnu::noinline]] void
tab_lines_64(const line_rules& rules, tab_lines_state& state, const unsigned char* end, const unsigned char* out_last)
{
    tab_lines<std::bool_constant<utf8>, chunks_64, characters, document>(rules, state, end, out_last);
}

// With the byte expands: chunks of TABs and newlines two a pass.
template <bool utf8, bool characters = false, bool document = false>
[[gnu::target("avx512bw,avx512vbmi2,bmi,bmi2"), gnu::flatten, gnu::noinline]] void
tab_lines_64_expand(const line_rules& rules, tab_lines_state& state, const unsigned char* end,
                    const unsigned char* out_last)
{
    tab_lines<std::bool_constant<utf8>, chunks_64_expand, characters, document>(rules, state, end, out_last);
}

// Plain bytes and newlines, the chunks tab_lines leaves when there are a
// few in a row, by the byte expands: false, nothing taken, where the chunk
// at state.p is not one of them or tab_lines would stop before it anyway.
// Beside tab_lines, not in it: there the registers of this loop cost the
// loops of TABs and characters more than it saved.
template <bool utf8>
[[gnu::target("avx512bw,avx512vbmi2,bmi,bmi2"), gnu::noinline]] bool
plain_lines_64(const line_rules& rules, tab_lines_state& state, const unsigned char* end,
               const unsigned char* out_last)
{
    return chunks_64_expand::plain_chunks<utf8>(rules.last_column, state.p, state.to, state.base, state.lines_to_go,
                                                end, out_last);
}
#endif

std::size_t pc_part = 64; // the bytes copy_pc_text takes next, from call to call

// tab_lines and copy_pc_text in turns, as in_turns below: the PC's rules
// for TABs, newlines and the last column are those of a terminal of today.
template <class chunks>
inline pc_run pc_text_in_turns(const line_rules& rules, const unsigned char* const in,
                               const unsigned char* const last, int column, int lines_left, unsigned char* const out,
                               const unsigned char* const out_last)
{
    if (rules.last_column < 64) // a line too short for tab_lines
        return copy_pc_text<chunks>(rules, in, last, column, lines_left, out, out_last);
    tab_lines_state state{in, out, column, lines_left};
    std::size_t& part = pc_part;
#if defined(VELLIX_WIDE_CHUNKS)
    // (Plain text from the first chunk: tab_lines would take a few first.)
    if constexpr (std::is_same_v<chunks, chunks_64_expand>)
        plain_lines_64<false>(rules, state, last, out_last);
#endif
    for (;;) {
        const unsigned char* const from = state.p;
#if defined(VELLIX_WIDE_CHUNKS)
        if constexpr (std::is_same_v<chunks, chunks_64_expand>)
            tab_lines_64_expand<false>(rules, state, last, out_last);
        else if constexpr (std::is_same_v<chunks, chunks_64>)
            tab_lines_64<false>(rules, state, last, out_last);
        else if constexpr (std::is_same_v<chunks, chunks_32>)
            tab_lines_32<false>(rules, state, last, out_last);
        else
#endif
            tab_lines_16<false>(rules, state, last, out_last);
        if (state.p == last)
            break;
#if defined(VELLIX_WIDE_CHUNKS)
        if constexpr (std::is_same_v<chunks, chunks_64_expand>)
            if (plain_lines_64<false>(rules, state, last, out_last))
                continue;
#endif
        part = state.p - from >= 4 * 64 ? 64 : std::min(2 * part, std::size_t{1} << 20);
        const unsigned char* const part_last = state.p + std::min(part, static_cast<std::size_t>(last - state.p));
        const pc_run run =
            copy_pc_text<chunks>(rules, state.p, part_last, state.base, state.lines_to_go, state.to, out_last);
        state = {run.in, run.out, run.column, state.lines_to_go - run.lines};
        if ((run.in < part_last) | (state.lines_to_go == 0) | (state.to > out_last) | (run.in == last))
            break;
    }
    return {state.p, state.to, state.base, lines_left - state.lines_to_go};
}
#endif

#if !defined(__SSE2__)
// Without SSE2 show_held goes a line at a time, with no vector steps.
struct chunks_16 {};
#endif

// Shows what the reader already holds by the loop's own rules without
// asking it for one character at a time: runs of plain bytes are copied as
// blocks, and newlines, CR LF pairs, TABs and runs of NUL are dealt with in
// place; a line that reaches the last column is ended without taking its
// next byte (as a character pushed back would be read again). Stops where
// the reader must decide (a CR that is the last byte held, Ctrl-Z), when
// the bytes held run out, or with the chunk. False when it could show
// nothing.
template <class chunks>
bool show_held(const line_rules& rules, int& column, int& chunk_lines, int& lines_shown)
{
    const int last_column = rules.last_column;
    text_stream& input = *pager.current;
    const unsigned char* in = input.held();
    const unsigned char* const last = in + input.held_count();
    if (in == last)
        return false;
    const unsigned char* const first_in = in;
    const int lines_wanted = pager.lines_wanted;
    unsigned char* const first = screen_reserve(screen_reserve_most);
    unsigned char* const out_last = first + screen_reserve_most - line_most;
    unsigned char* out = first;
    int lines = 0; // lines ended here
    bool hole = false; // every byte held from the first on is NUL
    while (chunk_lines + lines < lines_wanted && out <= out_last) {
#if defined(__SSE2__)
        // Everything but NUL, CR and Ctrl-Z in one pass; those below.
        pc_run run =
            pc_text_in_turns<chunks>(rules, in, last, column, lines_wanted - chunk_lines - lines, out, out_last);
        in = run.in;
        out = run.out;
        column = run.column;
        lines += run.lines;
        if (in == last)
            break;
        if (chunk_lines + lines == lines_wanted || out > out_last)
            continue;
#else
        line_run run = copy_line<pc_bytes>(rules, in, last, column, out);
        in += run.size;
        out += run.size;
        column = run.column;
        if (in == last)
            break;
#endif
        bool ends = false; // the byte at `in` ends the line and is taken
        switch (byte_kinds[*in]) {
        case plain:
        case is_other: // none in the PC's rules
            break; // at the last column: the next line begins with it
        case is_tab:
            // It ends the line, or it is read again on the next line.
            ends = column > rules.tab_ends_line;
            break;
        case is_lf:
            ends = true;
            break;
        case is_cr:
            if (in + 1 == last)
                goto done; // the pair may go on in the next read
            if (in[1] == lf) {
                ++in;
                ends = true;
                break;
            }
            if (column < last_column) {
                *out++ = cr;
                ++column;
                ++in;
                continue;
            }
            break;
        case is_nul:
            if (column < last_column) {
                // A whole block of them may be a sparse file's hole, passed
                // over below.
                const bool from_first = in == first_in;
                in = past_nuls(in, last);
                hole = from_first && in == last;
                continue;
            }
            break;
        case is_end:
            goto done;
        }
        if (ends)
            ++in;
        *out++ = '\r';
        *out++ = '\n';
        column = 0;
        ++lines;
    }
done:
    chunk_lines += lines;
    lines_shown += lines;
    input.take_held(static_cast<std::size_t>(in - first_in));
    screen_commit(out);
    if (hole && in == last)
        input.skip_hole();
    return in != first_in || lines > 0;
}

using show_held_way = bool (*)(const line_rules& rules, int& column, int& chunk_lines, int& lines_shown);

#if defined(VELLIX_WIDE_CHUNKS)
// show_held with the wider vectors, every step of it inlined where they
// are allowed.
[[gnu::target("avx2,bmi"), gnu::flatten]] bool show_held_32(const line_rules& rules, int& column, int& chunk_lines,
                                                       int& lines_shown)
{
    return show_held<chunks_32>(rules, column, chunk_lines, lines_shown);
}

[[gnu::target("avx512bw,bmi"), gnu::flatten]] bool show_held_64(const line_rules& rules, int& column,
                                                           int& chunk_lines, int& lines_shown)
{
    return show_held<chunks_64>(rules, column, chunk_lines, lines_shown);
}

[[gnu::target("avx512bw,avx512vbmi2,bmi,bmi2"), gnu::flatten]] bool
show_held_64_expand(const line_rules& rules, int& column, int& chunk_lines, int& lines_shown)
{
    return show_held<chunks_64_expand>(rules, column, chunk_lines, lines_shown);
}
#endif

vector_width vectors_at_most = vector_width::avx512_expand;

// The widest vectors the processor has, as far as the loop may take them
// (the wider ways also need BMI, those of AVX-512 BMI2 besides).
[[maybe_unused]] vector_width widest_vectors()
{
#if defined(VELLIX_WIDE_CHUNKS)
    if (!__builtin_cpu_supports("bmi"))
        return vector_width::sse2;
    if (vectors_at_most >= vector_width::avx512_expand && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi2"))
        return vector_width::avx512_expand;
    if (vectors_at_most >= vector_width::avx512 && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("bmi2"))
        return vector_width::avx512;
    if (vectors_at_most >= vector_width::avx2 && __builtin_cpu_supports("avx2"))
        return vector_width::avx2;
#endif
    return vector_width::sse2;
}

// show_held with those vectors.
show_held_way show_held_for_processor()
{
#if defined(VELLIX_WIDE_CHUNKS)
    switch (widest_vectors()) {
    case vector_width::avx512_expand:
        return show_held_64_expand;
    case vector_width::avx512:
        return show_held_64;
    case vector_width::avx2:
        return show_held_32;
    case vector_width::sse2:
        break;
    }
#endif
    return show_held<chunks_16>;
}

// --- A terminal of today: the count is the cursor's column -----------------

// The bytes of one pass, at most, in a terminal of today: a run (the
// columns, 64 bytes of characters past their columns, the block of 16 it is
// copied in), then a colour sequence or a character, and a newline.
constexpr std::size_t pass_most_today = line_most + sgr_longest;

// From here on the console shows the document's text as a document's: its
// colours, its overstrike, and in code page 437 every byte as the PC's
// glyph. Once a document needs it, its every chunk does.
void show_as_document(text_stream& input)
{
    input.document_view = true;
    screen_document_text(input.code_page == code_page_pc ? code_page_pc : code_page_utf8);
}

// The same in the middle of a block written straight into the screen's
// buffer: what is written so far goes out as the text it was shown as, and
// the block goes on in a fresh reservation.
[[gnu::noinline]] unsigned char* show_as_document_from(text_stream& input, unsigned char* out)
{
    screen_commit(out);
    show_as_document(input);
    return screen_reserve(screen_reserve_most);
}

// Before the prompt or a message: the pager's own text, in the normal
// attributes.
void prompt_now(bool at_eof)
{
    screen_own_text();
    prompt(at_eof);
}

// What the block path of a terminal of today does with a byte.
enum today_kind : unsigned char {
    today_plain, // one column, shown as it is or as its PC glyph
    today_tab,
    today_lf,
    today_cr,
    today_nul,
    today_end,   // Ctrl-Z
    today_bs,    // a column back
    today_bel,   // no column
    today_esc,   // no column when it begins a colour sequence
    today_high,  // from 80h up: in UTF-8 text, a character of its width
};

constexpr auto today_kinds = [] {
    std::array<today_kind, 256> kinds{};
    kinds[nul] = today_nul;
    kinds[bell] = today_bel;
    kinds[backspace] = today_bs;
    kinds[tab] = today_tab;
    kinds[lf] = today_lf;
    kinds[cr] = today_cr;
    kinds[ctrl_z] = today_end;
    kinds[esc] = today_esc;
    for (int byte = 0x80; byte < 0x100; ++byte)
        kinds[static_cast<std::size_t>(byte)] = today_high;
    return kinds;
}();

// The next character of UTF-8 text at p when it is a common one: a
// well-formed character of two or three bytes that needs no second look
// (not a C1 control, no lead byte that narrows the second byte's range);
// size 0 for any other, left to next_utf8_character.
inline text_character common_utf8_character(const unsigned char* p, std::size_t available)
{
    const unsigned lead = p[0];
    if (lead >= 0xE1 && lead <= 0xEF && lead != 0xED && available >= 3) {
        if (((p[1] & 0xC0) == 0x80) & ((p[2] & 0xC0) == 0x80)) {
            auto code_point = static_cast<char32_t>((lead & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F));
            return {3, static_cast<std::uint8_t>(character_columns(code_point))};
        }
    } else if (lead >= 0xC3 && lead <= 0xDF && available >= 2 && (p[1] & 0xC0) == 0x80) {
        auto code_point = static_cast<char32_t>((lead & 0x1F) << 6 | (p[1] & 0x3F));
        return {2, static_cast<std::uint8_t>(character_columns(code_point))};
    }
    return {0, 0};
}

// How the block path of a terminal of today reads the document.
struct today_view {
    bool utf8;     // UTF-8 text, or not yet decided (else PC text, every byte from 80h up one cell)
    bool decided;  // which text it is
    bool document; // the console shows it as a document's: colour and overstrike
};

#if defined(__SSE2__)
// copy_line by the rules of a terminal of today: also a character of UTF-8
// text takes its width and is never split, a colour sequence takes no
// column, BEL none and BS one back (once the console shows the document as
// a document's: before that, the caller decides). Stops where copy_line
// stops, and at what the bytes held end in the middle of.
inline line_run copy_line_today(const line_rules& rules, today_view view, const unsigned char* in,
                                const unsigned char* last, int column, unsigned char* out)
{
    const int last_column = rules.last_column;
    const auto held = static_cast<std::size_t>(last - in);
    const __m128i highest_candidate = _mm_set1_epi8(static_cast<char>(esc));
    const unsigned high_wanted = view.utf8 ? 0xFFFF : 0;
    int base = column;     // in[j] goes to column base + j, past what is before j
    std::size_t after = 0; // the bytes of a character or a sequence run to here
    for (std::size_t i = 0;; i += 64) {
        std::uint64_t candidates = 0;
        for (int block = 0; block < 4; ++block) {
            __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 16 * block));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 16 * block), x);
            unsigned bits =
                static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(x, highest_candidate), x))) |
                (static_cast<unsigned>(_mm_movemask_epi8(x)) & high_wanted);
            candidates |= static_cast<std::uint64_t>(bits) << (16 * block);
        }
        // The last column moves on with each byte that takes no column, and
        // back with each TAB: where these bytes end is worked out afresh.
        const std::size_t chunk_end = std::min(held, i + 64);
        for (; candidates != 0; candidates &= candidates - 1) {
            std::size_t at = i + static_cast<std::size_t>(__builtin_ctzll(candidates));
            auto fold = static_cast<std::size_t>(last_column - base);
            if (at >= std::min(chunk_end, fold))
                break;
            if (at < after)
                continue; // inside a character or a sequence already taken
            int here = base + static_cast<int>(at);
            switch (today_kinds[in[at]]) {
            case today_plain:
                continue;
            case today_tab:
                if (here > rules.tab_stays_most)
                    return {at, here};
                base = tab_stop_less_one(here) - static_cast<int>(at);
                continue;
            case today_bel:
                --base;
                continue;
            case today_bs:
                if (!view.document)
                    return {at, here};
                base = std::max(0, here - 1) - static_cast<int>(at) - 1;
                continue;
            case today_esc: {
                const sgr_shape shape = sgr_examine(in + at, held - at);
                if (shape.kind == sgr_kind::other)
                    continue;
                if (shape.kind == sgr_kind::incomplete || !view.document)
                    return {at, here};
                base -= shape.size;
                after = at + shape.size;
                continue;
            }
            case today_high: {
                if (!view.decided)
                    return {at, here};
                // Characters one after another, as long as they are the
                // common ones of two or three bytes, without going back to
                // the candidates; then any other one by the general rule.
                std::size_t next = at;
                int column_now = here;
                // Each begins within these 64 bytes: the next are not
                // copied yet.
                while (next < i + 64) {
                    const text_character c = common_utf8_character(in + next, held - next);
                    if (c.size == 0)
                        break;
                    if (column_now + c.columns > last_column) {
                        // It begins the next line.
                        if (next > i + 64)
                            copy_64(in + i + 64, out + i + 64);
                        return {next, column_now};
                    }
                    column_now += c.columns;
                    next += c.size;
                }
                if (next == at) {
                    const text_character c = next_utf8_character(in + at, held - at);
                    if (c.size == 0 || (c.columns != 0 && here + c.columns > last_column))
                        return {at, here};
                    column_now = here + c.columns;
                    next = at + c.size;
                }
                base = column_now - static_cast<int>(next);
                after = next;
                continue;
            }
            default:
                return {at, here};
            }
        }
        const std::size_t end = std::min(chunk_end, static_cast<std::size_t>(last_column - base));
        if (end < i + 64)
            return {end, base + static_cast<int>(end)};
        // Bytes that take no column could fill a line without end: after two
        // chunks the caller sees to the room left, and takes it from the end
        // of a character or a sequence that runs on into the next chunk.
        if (i == 64) {
            std::size_t stop = std::max(i + 64, after);
            if (stop > i + 64)
                copy_64(in + i + 64, out + i + 64);
            return {stop, base + static_cast<int>(stop)};
        }
    }
}
#endif

#if defined(__SSE2__)
// Characters of three bytes one after another, as East Asian text has,
// begin at p: most of the 16 bytes there are from 80h up. utf8_text_run
// takes those faster than the block way. (16 bytes are loaded: the
// reader's block has room past the bytes it holds.)
inline bool characters_dense(const unsigned char* p)
{
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return (p[0] & 0xF0) == 0xE0 && std::popcount(static_cast<unsigned>(_mm_movemask_epi8(x))) >= 12;
}

// The character of two or three bytes at p, as far as `available` goes,
// when its width is known and it is no part of East Asian text (those
// utf8_text_run takes, with the widths it asks for); size 0 for any other.
// Loads 16 bytes: the reader's block has room past the bytes it holds.
inline text_character known_character(const unsigned char* p, std::size_t available)
{
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    unsigned entry;
    std::uint8_t size;
    if ((v & 0xC0E0u) == 0x80C0u) {
        entry = utf8_two_byte_entries[utf8_two_byte_index(v)];
        size = 2;
    } else if ((v & 0xC0C0F0u) == 0x8080E0u && !characters_dense(p)) {
        entry = utf8_three_byte_entries[utf8_three_byte_index(v)];
        size = 3;
    } else {
        return {0, 0};
    }
    if (entry == 0 || size > available)
        return {0, 0}; // not asked yet, no simple character, or cut short
    return {size, static_cast<std::uint8_t>(entry - utf8_entry_known)};
}

// What copy_lines_today did: the bytes taken from `in`, those written to
// `out`, the lines ended and the column after them.
struct today_lines_run {
    std::size_t taken;
    std::size_t written;
    int lines;
    int column;
};

// sgr_examine, with the common short sequence told from one look at 16
// bytes: where the parameters end, and whether an 'm' ends them there.
inline sgr_shape sgr_at(const unsigned char* p, std::size_t available)
{
    if (available >= 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Digits, ':' and ';' are the twelve bytes from '0' on.
        const __m128i from_zero = _mm_sub_epi8(x, _mm_set1_epi8('0'));
        const auto parameters = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(from_zero, _mm_set1_epi8(11)), from_zero)));
        // From p[2] on: p[0] is the ESC and p[1] must be '['.
        const unsigned others = ~parameters & 0xFFFCu;
        if (others != 0) {
            const auto end = static_cast<unsigned>(__builtin_ctz(others));
            if (p[1] == '[' && p[end] == 'm')
                return {sgr_kind::sgr, static_cast<std::uint8_t>(end + 1)};
            return {sgr_kind::other, 0};
        }
    }
    return sgr_examine(p, available);
}

// Shows the `held` bytes at `in` from `column` on by the rules of a terminal
// of today, line after line, 64 bytes at a time, to `out`: plain bytes,
// newlines (a CR added before a lone LF), CR LF pairs, lone CRs, TABs, BEL,
// and once the console shows the document as a document's, colour
// sequences and BS; a line that reaches the last column is ended before its
// next character. The lines of a chunk cost a few steps each, not a pass of
// the caller. Stops after the `lines_left`-th line, once `out` is past
// `out_last`, when the bytes held end, and at a byte the caller decides: a
// NUL, Ctrl-Z, a CR that is the last byte held, a colour sequence the bytes
// end in the middle of, and in UTF-8 text (decided or not) every byte from
// 80h up. Writes up to 2 * line_most bytes past `out_last`. Called by way
// of copy_lines_today_for, a function of its own for each width of vector:
// inlined into the caller's loop, its state would not stay in registers.
template <bool utf8, bool characters, bool document, class chunks>
inline today_lines_run copy_lines_today(const line_rules& rules, const unsigned char* const in, std::size_t held,
                                        int column, int lines_left, unsigned char* const out,
                                        const unsigned char* const out_last)
{
    const int last_column = rules.last_column;
    const int tab_stays_most = rules.tab_stays_most;
    const unsigned char* const end = in + held;
    const unsigned char* p = in; // the chunk
    unsigned char* to = out;     // p[k] goes to to[k]
    int base = column;           // p[k] goes to column base + k, past what is before k
    int lines_to_go = lines_left;
    const unsigned char* after = in; // a CR LF pair or a colour sequence runs to here
    std::size_t k = 0;               // where it stops, in the chunk
    for (;; p += 64, to += 64, base += 64) {
        if (p >= end) {
            k = static_cast<std::size_t>(end - p);
            break;
        }
        if (to > out_last) {
            k = 0;
            if (after > p) {
                // Not in the middle of a sequence.
                chunks::copy(p, to);
                k = static_cast<std::size_t>(after - p);
            }
            break;
        }
        std::uint64_t candidates = chunks::template today_marks<utf8>(p, to).candidates;
        // The LF of a pair whose CR ended the last chunk is taken.
        if (after > p)
            candidates &= ~((std::uint64_t{1} << (after - p)) - 1);
        const std::size_t chunk_size = std::min(static_cast<std::size_t>(end - p), std::size_t{64});
        if (chunk_size < 64)
            candidates &= (std::uint64_t{1} << chunk_size) - 1;
        for (;;) {
            // The most common candidates by a loop of their own: TABs that
            // stay on their line, newlines and BS, none behind the last
            // column.
            while (candidates != 0) {
                k = static_cast<std::size_t>(__builtin_ctzll(candidates));
                const unsigned char byte = p[k];
                const int here = base + static_cast<int>(k);
                if (byte == tab && here <= tab_stays_most) {
                    base = tab_stop_less_one(here) - static_cast<int>(k);
                    if (!document && p[k + 1] == tab && tab_stop_less_one(here) < tab_stays_most) {
                        // A run of TABs, as at the start of a line of source:
                        // those that stay, at once, each eight columns on.
                        // (Those past the chunk's end are no candidates.
                        // Not in a document's text: there the step cost
                        // colour and overstrike more than it saved.)
                        // (All 64 of a chunk may be TABs.)
                        const int run = chunks::first(~((chunks::equal(p, tab) & candidates) >> k));
                        const int more =
                            std::min(run - 1, (tab_stays_most - tab_stop_less_one(here) - 1) / 8 + 1);
                        base += 7 * more;
                        candidates &= ~(((std::uint64_t{2} << more) - 2) << k);
                    }
                } else if (byte == lf && here <= last_column) {
                    to[k] = cr;
                    ++to;
                    chunks::copy(p + k, to + k);
                    base = -static_cast<int>(k) - 1;
                    if (--lines_to_go == 0) {
                        ++k;
                        goto done;
                    }
                } else if (document && byte == backspace && here <= last_column) {
                    // A column back, from column 0 none.
                    base = here > 0 ? base - 2 : -static_cast<int>(k) - 1;
                } else if (characters && byte >= 0x80 && here < last_column) {
                    // A character among ASCII that fits: its columns into
                    // the count; its other bytes are no candidates, in the
                    // next chunk neither.
                    const text_character c = known_character(p + k, static_cast<std::size_t>(end - p) - k);
                    if (c.size == 0 || here + c.columns > last_column)
                        break;
                    base -= c.size - c.columns;
                    candidates &= ~((c.size == 2 ? std::uint64_t{2} : std::uint64_t{6}) << k);
                    after = p + k + c.size;
                } else {
                    break;
                }
                candidates &= candidates - 1;
            }
            if (candidates == 0) {
                // Never behind the byte at hand: the column never passes the last.
                const auto fold = static_cast<std::size_t>(last_column - base);
                if (fold >= chunk_size)
                    break;
                // A byte that takes a column, at the last one: CR LF before
                // it, and the rest of the chunk moved on by two.
                to[fold] = cr;
                to[fold + 1] = lf;
                to += 2;
                chunks::copy(p + fold, to + fold);
                base = -static_cast<int>(fold);
                if (--lines_to_go == 0) {
                    k = fold;
                    goto done;
                }
                continue;
            }
            k = static_cast<std::size_t>(__builtin_ctzll(candidates));
            const unsigned char byte = p[k];
            const int here = base + static_cast<int>(k);
            // Then colour sequences, none behind the last column either.
            if constexpr (document) {
                if (here <= last_column) {
                    if (byte == esc) {
                        const sgr_shape shape = sgr_at(p + k, static_cast<std::size_t>(end - p) - k);
                        if (shape.kind == sgr_kind::sgr) {
                            base -= shape.size;
                            after = p + k + shape.size;
                            candidates &= candidates - 1;
                            continue;
                        }
                    }
                }
            }
            if (const auto fold = static_cast<std::size_t>(last_column - base); fold < k) {
                // As above: a byte that takes a column, at the last one.
                to[fold] = cr;
                to[fold + 1] = lf;
                to += 2;
                chunks::copy(p + fold, to + fold);
                base = -static_cast<int>(fold);
                if (--lines_to_go == 0) {
                    k = fold;
                    goto done;
                }
                continue;
            }
            candidates &= candidates - 1;
            switch (today_kinds[byte]) {
            case today_plain:
                continue;
            case today_tab: // one that stays is taken above
                if (here > rules.tab_ends_line) {
                    // It ends the line and is taken.
                    to[k] = cr;
                    to[k + 1] = lf;
                    ++to;
                    chunks::copy(p + k + 1, to + k + 1);
                    base = -static_cast<int>(k) - 1;
                    if (--lines_to_go == 0) {
                        ++k;
                        goto done;
                    }
                    continue;
                }
                // It is read again at the start of the next line, where it
                // stays.
                to[k] = cr;
                to[k + 1] = lf;
                to += 2;
                chunks::copy(p + k, to + k);
                base = -static_cast<int>(k);
                if (--lines_to_go == 0)
                    goto done;
                base = tab_stop_less_one(0) - static_cast<int>(k);
                continue;
            case today_cr:
                if (p + k + 1 >= end)
                    goto done; // the pair may go on in the next read
                if (p[k + 1] != lf) {
                    base = -static_cast<int>(k) - 1; // the cursor to the start of the line
                    continue;
                }
                // CR LF is written as it stands, the LF perhaps ahead of its chunk.
                to[k + 1] = lf;
                candidates &= ~(std::uint64_t{2} << k);
                after = p + k + 2;
                base = -static_cast<int>(k) - 2;
                if (--lines_to_go == 0) {
                    k += 2;
                    goto done;
                }
                continue;
            case today_bel:
                --base;
                continue;
            case today_esc: {
                const sgr_shape shape = sgr_at(p + k, static_cast<std::size_t>(end - p) - k);
                if (shape.kind == sgr_kind::other)
                    continue; // one column, as a plain byte
                goto done; // cut short, or the console is to show a document's text first
            }
            case today_high: {
                if constexpr (!characters)
                    goto done; // PC text, or which text it is is not decided yet
                // One the loop above left: at the last column, or one that
                // does not fit.
                const text_character c = known_character(p + k, static_cast<std::size_t>(end - p) - k);
                if (c.size == 0)
                    goto done;
                const int columns = c.columns;
                const std::size_t size = c.size;
                if (columns > 0 && here + columns > last_column) {
                    // It begins the next line, as at the last column.
                    to[k] = cr;
                    to[k + 1] = lf;
                    to += 2;
                    chunks::copy(p + k, to + k);
                    base = -static_cast<int>(k);
                    if (--lines_to_go == 0)
                        goto done;
                    candidates |= std::uint64_t{1} << k;
                    continue;
                }
                base -= static_cast<int>(size) - columns;
                // Its other bytes are no candidates, in the next chunk neither.
                candidates &= ~((size == 2 ? std::uint64_t{2} : std::uint64_t{6}) << k);
                after = p + k + size;
                continue;
            }
            default: // a NUL, Ctrl-Z, BS before a document's text, a byte from 80h up in UTF-8 text
                goto done;
            }
        }
        if (chunk_size < 64) {
            k = chunk_size;
            break;
        }
    }
done:
    return {static_cast<std::size_t>(p - in) + k, static_cast<std::size_t>(to - out) + k, lines_left - lines_to_go,
            base + static_cast<int>(k)};
}

using copy_lines_today_way = today_lines_run (*)(const line_rules& rules, const unsigned char* in, std::size_t held,
                                                 int column, int lines_left, unsigned char* out,
                                                 const unsigned char* out_last);

using tab_lines_way = void (*)(const line_rules& rules, tab_lines_state& state, const unsigned char* end,
                               const unsigned char* out_last);
using general_lines_way = today_lines_run (*)(const line_rules& rules, const unsigned char* in, std::size_t held,
                                              int column, int lines_left, unsigned char* out,
                                              const unsigned char* out_last);

// tab_lines and copy_lines_today in turns, each a function of its own (the
// state of neither loop stays in registers across a call in it): what
// tab_lines leaves, copy_lines_today takes a chunk of, then twice as much
// each time tab_lines takes less than a few chunks, as where the text is
// not prose or source (there each turn costs more than the loops save),
// from one call to the next.
std::size_t general_part = 64; // the bytes copy_lines_today takes next, from call to call

// Where the processor has the byte expands, `plain` takes the chunks of
// plain bytes and newlines tab_lines leaves, before copy_lines_today would.
using plain_lines_way = bool (*)(const line_rules& rules, tab_lines_state& state, const unsigned char* end,
                                 const unsigned char* out_last);

template <general_lines_way general, tab_lines_way fast, plain_lines_way plain = nullptr>
inline today_lines_run in_turns(const line_rules& rules, const unsigned char* const in, std::size_t held, int column,
                                int lines_left, unsigned char* const out, const unsigned char* const out_last)
{
    if (rules.last_column < 64) // a line too short for tab_lines
        return general(rules, in, held, column, lines_left, out, out_last);
    const unsigned char* const end = in + held;
    tab_lines_state state{in, out, column, lines_left};
    std::size_t& part = general_part;
    if constexpr (plain != nullptr) // (plain text from the first chunk: tab_lines would take a few first)
        plain(rules, state, end, out_last);
    for (;;) {
        const unsigned char* const from = state.p;
        fast(rules, state, end, out_last);
        if (state.p == end)
            break;
        if constexpr (plain != nullptr)
            if (plain(rules, state, end, out_last))
                continue;
        part = state.p - from >= 4 * 64 ? 64 : std::min(2 * part, std::size_t{1} << 20);
        const std::size_t size = std::min(part, static_cast<std::size_t>(end - state.p));
        const today_lines_run run =
            general(rules, state.p, size, state.base, state.lines_to_go, state.to, out_last);
        state = {state.p + run.taken, state.to + run.written, run.column, state.lines_to_go - run.lines};
        if ((run.taken < size) | (state.lines_to_go == 0) | (state.to > out_last) | (state.p == end))
            break;
    }
    return {static_cast<std::size_t>(state.p - in), static_cast<std::size_t>(state.to - out),
            lines_left - state.lines_to_go, state.base};
}

template <bool utf8, bool characters, bool document>
[[gnu::flatten, gnu::noinline]] today_lines_run
general_lines_16(const line_rules& rules, const unsigned char* in, std::size_t held, int column, int lines_left,
                 unsigned char* out, const unsigned char* out_last)
{
    return copy_lines_today<utf8, characters, document, chunks_16>(rules, in, held, column, lines_left, out,
                                                                   out_last);
}

template <bool utf8, bool characters, bool document>
today_lines_run copy_lines_today_16(const line_rules& rules, const unsigned char* in, std::size_t held, int column,
                                    int lines_left, unsigned char* out, const unsigned char* out_last)
{
    return in_turns<general_lines_16<utf8, characters, document>, tab_lines_16<utf8, document>>(
        rules, in, held, column, lines_left, out, out_last);
}

#if defined(VELLIX_WIDE_CHUNKS)
template <bool utf8, bool characters, bool document>
[[gnu::target("avx2,bmi"), gnu::flatten, gnu::noinline]] today_lines_run
general_lines_32(const line_rules& rules, const unsigned char* in, std::size_t held, int column, int lines_left,
                 unsigned char* out, const unsigned char* out_last)
{
    return copy_lines_today<utf8, characters, document, chunks_32>(rules, in, held, column, lines_left, out,
                                                                   out_last);
}

template <bool utf8, bool characters, bool document>
today_lines_run copy_lines_today_32(const line_rules& rules, const unsigned char* in, std::size_t held, int column,
                                    int lines_left, unsigned char* out, const unsigned char* out_last)
{
    return in_turns<general_lines_32<utf8, characters, document>, tab_lines_32<utf8, characters, document>>(
        rules, in, held, column, lines_left, out, out_last);
}

// With AVX-512, tab_lines by it: a chunk's rest moved on in one store.
template <bool utf8, bool characters, bool document>
today_lines_run copy_lines_today_64(const line_rules& rules, const unsigned char* in, std::size_t held, int column,
                                    int lines_left, unsigned char* out, const unsigned char* out_last)
{
    return in_turns<general_lines_32<utf8, characters, document>, tab_lines_64<utf8, characters, document>>(
        rules, in, held, column, lines_left, out, out_last);
}

// With the byte expands too: the plain chunks tab_lines leaves by them.
template <bool utf8, bool characters, bool document>
today_lines_run copy_lines_today_64_expand(const line_rules& rules, const unsigned char* in, std::size_t held,
                                           int column, int lines_left, unsigned char* out,
                                           const unsigned char* out_last)
{
    // (Only chunks of TABs and newlines are taken two a pass: the others'
    // tab_lines is the one without the expands.)
    constexpr tab_lines_way fast = characters || document ? tab_lines_64<utf8, characters, document>
                                                          : tab_lines_64_expand<utf8, characters, document>;
    return in_turns<general_lines_32<utf8, characters, document>, fast, plain_lines_64<utf8>>(
        rules, in, held, column, lines_left, out, out_last);
}
#endif

// copy_lines_today with the widest vectors the processor has, as far as
// the loop may take them, by [which text][a document's text]; chosen when
// the loop starts. copy_lines_today AVX2 at most: with AVX-512 prose with
// TABs and source took a tenth longer than with SSE2 (the lines end every
// few dozen bytes, and each end moves the rest of the chunk on); tab_lines
// goes a little faster with it. The texts: PC text, UTF-8 text, and text
// not decided yet, where it stops at every byte from 80h up.
enum today_text { today_pc_text, today_undecided, today_utf8_text };
copy_lines_today_way copy_lines_today_for[3][2];

template <bool utf8, bool characters, bool document>
copy_lines_today_way copy_lines_today_chosen()
{
#if defined(VELLIX_WIDE_CHUNKS)
    switch (widest_vectors()) {
    case vector_width::avx512_expand:
        return copy_lines_today_64_expand<utf8, characters, document>;
    case vector_width::avx512:
        return copy_lines_today_64<utf8, characters, document>;
    case vector_width::avx2:
        return copy_lines_today_32<utf8, characters, document>;
    case vector_width::sse2:
        break;
    }
#endif
    return copy_lines_today_16<utf8, characters, document>;
}

void choose_copy_lines_today()
{
    copy_lines_today_for[today_pc_text][false] = copy_lines_today_chosen<false, false, false>();
    copy_lines_today_for[today_pc_text][true] = copy_lines_today_chosen<false, false, true>();
    copy_lines_today_for[today_undecided][false] = copy_lines_today_chosen<true, false, false>();
    copy_lines_today_for[today_undecided][true] = copy_lines_today_chosen<true, false, true>();
    copy_lines_today_for[today_utf8_text][false] = copy_lines_today_chosen<true, true, false>();
    copy_lines_today_for[today_utf8_text][true] = copy_lines_today_chosen<true, true, true>();
}
#endif

// show_held by the rules of a terminal of today: a character takes the
// columns it has on the screen and is never split, a colour sequence takes
// none, BS goes a column back and BEL nowhere. Stops where show_held stops,
// and also at a character or a sequence the bytes held end in the middle
// of, which the reader reads on for.
template <bool pc_text>
bool show_held_as(const line_rules& rules, int& column, int& chunk_lines, int& lines_shown)
{
    using bytes [[maybe_unused]] = std::conditional_t<pc_text, today_pc_bytes, today_utf8_bytes>;
    const int last_column = rules.last_column;
    const int tab_ends_line = rules.tab_ends_line;
    text_stream& input = *pager.current;
    unsigned char* out = screen_reserve(screen_reserve_most);
    unsigned char* last = out + screen_reserve_most - pass_most_today;
    bool moved = false;
    [[maybe_unused]] bool tab_text = false; // the last line held a TAB: the next may well too
    bool tab_line = false; // this one does
#if defined(__SSE2__)
    // Lines left to the ways below before the block way takes them again:
    // after characters one after another in UTF-8 text, a few (they go
    // faster below), after another that the block way leaves, the rest of
    // the line; with a window too narrow for a TAB to stay on a line, all.
    int slow_lines = rules.tab_stays_most >= 0 ? 0 : std::numeric_limits<int>::max();
    // Whole lines at a time, as far as they need no decision below; true
    // when the pass ends there (a fresh block takes the next lines, rather
    // than the ways below).
    auto block_lines = [&] {
        const today_lines_run run =
            copy_lines_today_for[pc_text                ? today_pc_text
                                 : input.code_page == 0 ? today_undecided
                                                        : today_utf8_text][input.document_view](
                rules, input.held(), input.held_count(), column, pager.lines_wanted - chunk_lines, out,
                last - 2 * line_most);
        if (run.taken != 0 || run.lines != 0) {
            input.take_held(run.taken);
            out += run.written;
            column = run.column;
            chunk_lines += run.lines;
            lines_shown += run.lines;
            moved = true;
        }
        if (!pc_text && input.held_byte() >= 0x80)
            slow_lines = characters_dense(input.held()) ? 64 : 1;
        return chunk_lines >= pager.lines_wanted || (moved && out > last - 2 * line_most);
    };
    // At the start of the pass, and after each line the ways below end.
    if (slow_lines == 0 && chunk_lines < pager.lines_wanted && block_lines())
        goto pass_ends;
#endif
    while (chunk_lines < pager.lines_wanted && out <= last) {
#if defined(__SSE2__)
        if (tab_text && column < last_column) {
            const unsigned char* const held = input.held();
            line_run run = copy_line<bytes>(rules, held, held + input.held_count(), column, out);
            input.take_held(run.size);
            out += run.size;
            column = run.column;
            moved = moved || run.size > 0;
            tab_line = tab_line || run.tabs;
        }
#endif
        if (column < last_column) {
            const auto most = static_cast<std::size_t>(last_column - column);
            std::size_t count =
                input.copy_plain_text<pc_text ? plain_run::pc_text : plain_run::utf8_text>(most, out);
            out += count;
            column += static_cast<int>(count);
            moved = moved || count > 0;
        }
#if defined(__SSE2__)
        // At a TAB, BEL, BS or ESC: the rest of the line as far as it needs
        // no decision below, at once (plain bytes, TABs, characters, and
        // once the console shows the document as a document's, colour
        // sequences and BS).
        if (const int next = input.held_byte();
            next == tab || next == bell || next == backspace || next == esc) {
            const unsigned char* const held = input.held();
            const unsigned char* const held_end = held + input.held_count();
            const today_view view{!pc_text, input.code_page != 0, input.document_view};
            // Lines of TABs go faster by the way that takes nothing else.
            line_run run = next == tab ? copy_line<bytes>(rules, held, held_end, column, out)
                                       : copy_line_today(rules, view, held, held_end, column, out);
            tab_line = tab_line || next == tab;
            if (run.size > 0) {
                input.take_held(run.size);
                out += run.size;
                column = run.column;
                moved = true;
            }
        }
#endif
        const int byte = input.held_byte();
        if (byte == tab && column <= tab_ends_line) {
            column = tab_stop_less_one(column);
            if (column < last_column) {
                input.skip_held_byte();
                *out++ = tab;
                ++column;
                moved = true;
                continue;
            }
            // The TAB is read again on the next line.
        } else if (byte == lf || byte == tab) {
            input.skip_held_byte();
        } else if (byte >= 0x80 && !pc_text) {
            if (input.code_page == 0) {
                // Deciding may read on, and a read hands over what the
                // screen gathered first: the block is committed around it.
                screen_commit(out);
                const bool pc = text_decide(input) == code_page_pc;
                if (pc)
                    show_as_document(input);
                out = screen_reserve(screen_reserve_most);
                last = out + screen_reserve_most - pass_most_today;
                if (pc) {
                    // PC text from here on: the next pass shows it as such.
                    moved = true;
                    break;
                }
            }
            // Characters of UTF-8 text and the ASCII between them, line
            // after line: a run of those that need no decision at once, any
            // other character by the general rule, until a byte that the
            // loop decides on.
            bool cut = false; // one the bytes held end in the middle of: the reader reads on
            while (out <= last) {
                // The lines whose ends need nothing more than counting are
                // ended by the run itself, where characters come one after
                // another; the last is ended below. A line or two among ASCII
                // take one run each: fewer steps for those.
#if defined(__SSE2__)
                const int lines_inside =
                    slow_lines > 1 ? std::min(slow_lines, pager.lines_wanted - chunk_lines - 1) : 0;
#else
                const int lines_inside = pager.lines_wanted - chunk_lines - 1;
#endif
                const unsigned char* const held = input.held();
                const std::size_t held_count = input.held_count();
                const std::size_t left = static_cast<std::size_t>(std::max(0, last_column - column));
                text_rows run;
                if (lines_inside > 0) {
                    run = utf8_text_rows(held, held_count, left, static_cast<std::size_t>(last_column),
                                         static_cast<std::uint32_t>(lines_inside),
                                         static_cast<std::size_t>(last - out), out);
                } else {
                    const text_run one =
                        utf8_text_run(held, held_count, left, static_cast<std::size_t>(last - out) + 64, out);
                    run = {one.size, one.size, one.columns, 0, one.full, false};
                }
                if (run.size > 0 || run.lines > 0) {
                    input.take_held(run.size);
                    out += run.written;
                    moved = true;
                    if (run.lines > 0) {
                        const int lines = static_cast<int>(run.lines);
                        column = 0;
                        chunk_lines += lines;
                        lines_shown += lines;
                        tab_text = lines == 1 && tab_line;
                        tab_line = false;
#if defined(__SSE2__)
                        slow_lines -= lines;
#endif
                        if (run.room_used)
                            continue;
                    }
                    column += static_cast<int>(run.columns);
                }
                // The last row: what the run stopped at.
                const unsigned char* const from = held + run.size;
                const std::size_t count = held_count - run.size;
                bool full = run.full; // what comes next begins the next line
                if (!full) {
                    if (count == 0)
                        break;
                    const unsigned char next = from[0];
                    if (next == lf) {
                        input.skip_held_byte(); // it ends the line
                    } else if (next < 0x80) {
                        break;
                    } else {
                        const text_character c = next_utf8_character(from, count);
                        if (c.size == 0) {
                            cut = true;
                            break;
                        }
                        full = c.columns > 0 && column + c.columns > last_column;
                        if (!full) {
                            // Four at once: the reader's block has room past its end.
                            std::memcpy(out, from, 4);
                            out += c.size;
                            column += c.columns;
                            input.take_held(c.size);
                            moved = true;
                            continue;
                        }
                    }
                }
                *out++ = '\r';
                *out++ = '\n';
                column = 0;
                ++chunk_lines;
                ++lines_shown;
                moved = true;
                tab_text = tab_line;
                tab_line = false;
                if (chunk_lines >= pager.lines_wanted)
                    break;
#if defined(__SSE2__)
                // Characters among ASCII the block way takes too.
                if (slow_lines > 0)
                    --slow_lines;
                else if (out <= last && block_lines())
                    goto pass_ends;
#endif
            }
            if (cut)
                break;
            continue;
        } else if (byte == esc) {
            const sgr_shape shape = sgr_examine(input.held(), input.held_count());
            if (shape.kind == sgr_kind::incomplete)
                break;
            if (shape.kind == sgr_kind::sgr) {
                if (!input.document_view) {
                    out = show_as_document_from(input, out);
                    last = out + screen_reserve_most - pass_most_today;
                }
                out = std::copy(input.held(), input.held() + shape.size, out);
                input.take_held(shape.size);
                moved = true;
                continue;
            }
            if (column < last_column) {
                input.skip_held_byte();
                *out++ = esc;
                ++column;
                moved = true;
                continue;
            }
        } else if (byte == backspace || byte == bell) {
            if (byte == backspace) {
                if (!input.document_view) {
                    out = show_as_document_from(input, out);
                    last = out + screen_reserve_most - pass_most_today;
                }
                column = std::max(0, column - 1);
            }
            input.skip_held_byte();
            *out++ = static_cast<unsigned char>(byte);
            moved = true;
            continue;
        } else if (byte == nul) {
            // No column, at the end of a line too; a whole block of them may
            // be a sparse file's hole, passed over unread. The block's first
            // NUL may have been taken alone, by the reader's own rules, when
            // the block was read: what was taken before `from` counts too.
            const unsigned char* const from = input.held();
            const unsigned char* const end = from + input.held_count();
            const unsigned char* const past = past_nuls(from, end);
            input.take_held(static_cast<std::size_t>(past - from));
            moved = true;
            const unsigned char* const block = input.data;
            if (past == end && past_nuls(block, from) == from && input.skip_hole())
                break;
            continue;
        } else if (byte == cr) {
            if (input.held_count() < 2)
                break; // the pair may go on in the next read
            if (input.held()[1] != lf) {
                // The cursor to the start of the line.
                input.skip_held_byte();
                *out++ = static_cast<unsigned char>(cr);
                column = 0;
                moved = true;
                continue;
            }
            input.take_held(2);
        } else if (byte < 0 || column < last_column || byte == 26) {
            break;
        }
        *out++ = '\r';
        *out++ = '\n';
        column = 0;
        ++chunk_lines;
        ++lines_shown;
        moved = true;
        tab_text = tab_line;
        tab_line = false;
#if defined(__SSE2__)
        if (slow_lines > 0)
            --slow_lines;
        else if (chunk_lines < pager.lines_wanted && out <= last && block_lines())
            break;
#endif
    }
#if defined(__SSE2__)
pass_ends:
#endif
    screen_commit(out);
    return moved;
}

bool show_held_today(const line_rules& rules, int& column, int& chunk_lines, int& lines_shown)
{
    return pager.current->code_page == code_page_pc
               ? show_held_as<true>(rules, column, chunk_lines, lines_shown)
               : show_held_as<false>(rules, column, chunk_lines, lines_shown);
}

// One character by the reader's rules, whole, in a terminal of today: one
// the block path leaves (the reader must decide it, or read on for it), or
// a pushed-back one.
[[gnu::noinline]] void show_character_today(line_rules& rules, int& column, int& chunk_lines,
                                            int& lines_shown)
{
    text_stream* input = pager.current;
    text_char c;
    input->read_char(c);
    // PC text is a document's throughout (this may be where it was decided).
    if (input->code_page == code_page_pc)
        show_as_document(*input);
    if (c.first == text_eof) {
        prompt_now(true);
        rules = rules_now();
        chunk_lines = 0;
        lines_shown = 0;
        if (pager.current->document_view)
            show_as_document(*pager.current);
        return;
    }
    int ch = c.first;
    int columns = 1;
    if (c.colour) {
        columns = 0;
        if (!input->document_view)
            show_as_document(*input);
    } else if (ch == tab) {
        if (column > rules.tab_ends_line) {
            ch = lf;
            c.bytes[0] = lf;
        } else {
            column = tab_stop_less_one(column);
        }
    } else if (ch == 0 || ch == bell || ch == cr || ch == lf) {
        columns = 0;
    } else if (ch == backspace) {
        columns = 0;
        if (!input->document_view)
            show_as_document(*input);
    } else if (c.size > 1) {
        columns = character_columns(utf8_value(c.bytes, c.size));
    }
    if (ch != lf && columns > 0 && column + columns > rules.last_column) {
        ++chunk_lines;
        ++lines_shown;
        column = 0;
        screen_put(lf);
        input->push_back(c);
        return;
    }
    if (ch == 0)
        return;
    if (ch == lf) {
        screen_put(lf);
        ++chunk_lines;
        ++lines_shown;
        column = 0;
        return;
    }
    for (std::size_t k = 0; k < c.size; ++k)
        screen_put(c.bytes[k]);
    if (ch == backspace)
        column = std::max(0, column - 1);
    else if (ch == cr)
        column = 0;
    else
        column += columns;
}

// The loop in a terminal of today: the same chunks, counted by the cursor.
[[noreturn]] void display_loop_today()
{
#if defined(__SSE2__)
    choose_copy_lines_today();
#endif
    int column = 0;
    int lines_shown = screen_lines(); // so that the first pass clears
    for (;;) {
        if (lines_shown >= screen_lines() && pager.lines_wanted != 1) {
            pager.clear_screen();
            lines_shown = 0;
        }
        line_rules rules = rules_now();
        int chunk_lines = 0;
        if (pager.current->document_view)
            show_as_document(*pager.current);
        while (chunk_lines < pager.lines_wanted) {
            if (!show_held_today(rules, column, chunk_lines, lines_shown))
                show_character_today(rules, column, chunk_lines, lines_shown);
        }
        prompt_now(false);
    }
}

} // namespace

void display_vectors_at_most(vector_width widest)
{
    vectors_at_most = widest;
    utf8_text_runs_at_most(widest == vector_width::sse2 ? text_run_width::sse2 : text_run_width::pext);
}

void display_loop()
{
    if (screen_utf8())
        display_loop_today();
    // The loop's own idea of the cursor and of the screen. Wider than 16
    // bits: 32768 one-line steps would wrap a 16-bit count of lines shown,
    // and the screen would then never be cleared again.
    int column = 0;
    int lines_shown = screen_lines(); // so that the first pass clears
    const show_held_way show_held = show_held_for_processor();
    for (;;) {
        if (lines_shown >= screen_lines() && pager.lines_wanted != 1) {
            pager.clear_screen();
            lines_shown = 0;
        }
        // A clear and a wait for a key read the window's size afresh.
        line_rules rules = rules_now();
        int chunk_lines = 0;
        while (chunk_lines < pager.lines_wanted) {
            if (show_held(rules, column, chunk_lines, lines_shown))
                continue;
            // One character by the reader's rules: one it must decide, the
            // first after a block runs out, or a pushed-back one.
            int ch = pager.current->read();
            if (ch == text_eof) {
                prompt(true);
                rules = rules_now();
                chunk_lines = 0;
                lines_shown = 0;
                ch = 0;
            }
            if (ch == tab) {
                if (column > rules.tab_ends_line)
                    ch = lf;
                else
                    column = tab_stop_less_one(column);
            }
            if (column >= rules.last_column && ch != lf) {
                ++chunk_lines;
                ++lines_shown;
                column = 0;
                screen_put(lf);
                pager.current->push_back(ch);
                ch = 0;
            }
            if (ch != 0) {
                screen_put(static_cast<unsigned char>(ch));
                ++column;
            }
            if (ch == lf) {
                ++chunk_lines;
                ++lines_shown;
                column = 0;
            }
        }
        prompt(false);
    }
}
