#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "console/screen.h"
#include "console/text_reader.h"
#include "pager/pager.h"
#include "pager/prompt.h"

namespace {

constexpr int tab = 9;
constexpr int newline = 10;
constexpr int last_column = 79; // a character there starts the next line
constexpr int tab_ends_line = 73; // a TAB past this column ends the line

// The bytes of one line of a pass, at most: a run to the last column with
// the block of 16 it is copied in, and a newline.
constexpr std::size_t line_most = last_column + 16 + 2;

constexpr unsigned char nul = 0;
constexpr unsigned char cr = 13;
constexpr unsigned char ctrl_z = 26;

// What the block path does with a byte. Every byte that is not plain is at
// most 26, so one compare finds the candidates and this table decides.
enum byte_kind : unsigned char { plain, is_nul, is_tab, is_lf, is_cr, is_end };

constexpr auto byte_kinds = [] {
    std::array<byte_kind, 256> kinds{};
    kinds[nul] = is_nul;
    kinds[tab] = is_tab;
    kinds[newline] = is_lf;
    kinds[cr] = is_cr;
    kinds[ctrl_z] = is_end;
    return kinds;
}();

// The column a TAB at `column` moves the count to, less the one it takes
// itself.
constexpr int tab_stop_less_one(int column)
{
    int k = 8 - column % 8;
    return k != 8 && k > 1 ? column + k - 1 : column;
}

// Copies the bytes from `in` that go on the line from `column` in blocks of
// 16 to `out`, TABs included as long as they stay on the line, and stops at
// the last column, at `last`, or at a byte the caller must decide; where it
// stopped (what it copied, from `in`) and the column there.
struct line_run {
    std::size_t size;
    int column;
    bool tabs = false; // TABs were among what was copied
};

// The highest column from which every TAB stays on its line: one there or
// before moves the count without ending the line.
constexpr int tab_stays_most = [] {
    int column = 0;
    while (column + 1 <= tab_ends_line && tab_stop_less_one(column + 1) < last_column)
        ++column;
    return column;
}();

// After this many lines without a TAB, the way without them is taken again.
constexpr int tab_lines_remembered = 64;

#if defined(__SSE2__)
// For a line without TABs: stops at the first byte that is not plain, a TAB
// included, at the last column or at `last`.
inline line_run copy_line_without_tabs(const unsigned char* in, const unsigned char* last, int column,
                                       unsigned char* out)
{
    const __m128i highest_candidate = _mm_set1_epi8(static_cast<char>(ctrl_z));
    const auto held = static_cast<std::size_t>(last - in);
    auto room = static_cast<std::size_t>(last_column - column);
    std::size_t limit = room < held ? room : held;
    for (std::size_t i = 0; i < limit; i += 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), x);
        auto candidates = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(x, highest_candidate), x)));
        while (candidates != 0) {
            std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(candidates));
            if (byte_kinds[in[at]] != plain) {
                at = at < limit ? at : limit;
                return {at, column + static_cast<int>(at)};
            }
            candidates &= candidates - 1;
        }
    }
    return {limit, column + static_cast<int>(limit)};
}

// For a line with TABs.
inline line_run copy_line_with_tabs(const unsigned char* in, const unsigned char* last, int column,
                                    unsigned char* out)
{
    const __m128i highest_candidate = _mm_set1_epi8(static_cast<char>(ctrl_z));
    const __m128i tabs_wanted = _mm_set1_epi8(static_cast<char>(tab));
    const auto held = static_cast<std::size_t>(last - in);
    auto room = static_cast<std::size_t>(last_column - column);
    std::size_t end = room < held ? room : held;
    // First the blocks to the first byte that is not plain nor a TAB, or to
    // the last column as if every byte took one column; the TABs' places
    // noted on the way. Then the TABs, in order, which bring the last
    // column nearer. One branch a line that the data decides, rather than
    // one a TAB.
    unsigned __int128 tab_places = 0;
    __m128i tab_counts = _mm_setzero_si128(); // less one for each TAB of the blocks seen
    for (std::size_t i = 0; i < end; i += 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), x);
        auto candidates = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(x, highest_candidate), x)));
        __m128i is_tab_byte = _mm_cmpeq_epi8(x, tabs_wanted);
        tab_counts = _mm_add_epi8(tab_counts, is_tab_byte);
        auto tabs = static_cast<unsigned>(_mm_movemask_epi8(is_tab_byte));
        tab_places |= static_cast<unsigned __int128>(tabs) << i;
        candidates &= ~tabs;
        while (candidates != 0) {
            std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(candidates));
            candidates &= candidates - 1;
            if (byte_kinds[in[at]] != plain) {
                end = at < end ? at : end;
                goto tabs_now;
            }
        }
    }
tabs_now:
    if (tab_places != 0 && end < held && in[end] == newline) {
        // A line that ends before any TAB could reach the end of the line
        // needs no count: each TAB moves it 8 columns at most.
        __m128i sums = _mm_sad_epu8(_mm_sub_epi8(_mm_setzero_si128(), tab_counts), _mm_setzero_si128());
        auto tabs_seen = static_cast<std::size_t>(_mm_cvtsi128_si32(sums) +
                                                  _mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
        if (static_cast<std::size_t>(column) + end + 7 * tabs_seen <= static_cast<std::size_t>(tab_stays_most))
            return {end, column, true}; // the newline sets the count to 0
    }
    int base = column; // in[j] goes to column base + j, past the TABs before j
    const bool tabs = tab_places != 0;
    while (tab_places != 0) {
        auto low = static_cast<std::uint64_t>(tab_places);
        std::size_t at = low != 0 ? static_cast<std::size_t>(__builtin_ctzll(low))
                                  : 64 + static_cast<std::size_t>(__builtin_ctzll(
                                             static_cast<std::uint64_t>(tab_places >> 64)));
        tab_places &= tab_places - 1;
        {
            if (at >= end)
                return {end, base + static_cast<int>(end), true};
            int here = base + static_cast<int>(at);
            if (here > tab_stays_most)
                return {at, here, true};
            // The TAB stays on the line, copied with its block.
            base = tab_stop_less_one(here) - static_cast<int>(at);
            auto fold = static_cast<std::size_t>(last_column - base);
            end = fold < end ? fold : end;
        }
    }
    return {end, base + static_cast<int>(end), tabs};
}
#else
inline line_run copy_line_with_tabs(const unsigned char* in, const unsigned char* last, int column,
                                    unsigned char* out)
{
    std::size_t i = 0;
    for (; in + i < last && column < last_column; ++i) {
        byte_kind kind = byte_kinds[in[i]];
        if (kind == is_tab && column <= tab_stays_most)
            column = tab_stop_less_one(column);
        else if (kind != plain)
            break;
        out[i] = in[i];
        ++column;
    }
    return {i, column};
}

inline line_run copy_line_without_tabs(const unsigned char* in, const unsigned char* last, int column,
                                       unsigned char* out)
{
    return copy_line_with_tabs(in, last, column, out);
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

// Shows what the reader already holds by the loop's own rules without
// asking it for one character at a time: runs of plain bytes are copied as
// blocks, and newlines, CR LF pairs, TABs and runs of NUL are dealt with in
// place; a line that reaches the last column is ended without taking its
// next byte (as a character pushed back would be read again). Stops where
// the reader must decide (a CR that is the last byte held, Ctrl-Z), when
// the bytes held run out, or with the chunk. False when it could show
// nothing.
bool show_held(int& column, int& chunk_lines, int& lines_shown, int& lines_since_tab)
{
    text_stream& input = *pager.current;
    const unsigned char* in = input.held_first();
    const unsigned char* const last = input.held_last();
    if (in == last)
        return false;
    const unsigned char* const first_in = in;
    const int lines_wanted = pager.lines_wanted;
    unsigned char* const first = screen_reserve(screen_reserve_most);
    unsigned char* const out_last = first + screen_reserve_most - line_most;
    unsigned char* out = first;
    int lines = 0; // lines ended here
    while (chunk_lines + lines < lines_wanted && out <= out_last) {
        // TABs cost the way without them a branch each, and plain text
        // costs the way with them some work on every line: the way is
        // chosen by what the last lines held.
        line_run run = lines_since_tab < tab_lines_remembered
                           ? copy_line_with_tabs(in, last, column, out)
                           : copy_line_without_tabs(in, last, column, out);
        if (run.tabs)
            lines_since_tab = 0;
        in += run.size;
        out += run.size;
        column = run.column;
        if (in == last)
            break;
        bool ends = false; // the byte at `in` ends the line and is taken
        switch (byte_kinds[*in]) {
        case plain:
            break; // at the last column: the next line begins with it
        case is_tab:
            if (column <= tab_stays_most) {
                *out++ = *in++;
                column = tab_stop_less_one(column) + 1;
                lines_since_tab = 0;
                continue;
            }
            // It ends the line, or it is read again on the next line.
            ends = column > tab_ends_line;
            break;
        case is_lf:
            ends = true;
            break;
        case is_cr:
            if (in + 1 == last)
                goto done; // the pair may go on in the next read
            if (in[1] == newline) {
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
                in = past_nuls(in, last);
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
        if (lines_since_tab < tab_lines_remembered)
            ++lines_since_tab;
    }
done:
    chunk_lines += lines;
    lines_shown += lines;
    input.take_held(in);
    screen_commit(out);
    return in != first_in || lines > 0;
}

} // namespace

void display_loop()
{
    // The loop's own idea of the cursor and of the screen. Wider than 16
    // bits: 32768 one-line steps would wrap a 16-bit count of lines shown,
    // and the screen would then never be cleared again.
    int column = 0;
    int lines_shown = screen_lines; // so that the first pass clears
    int lines_since_tab = tab_lines_remembered; // for the block path's choice of way
    for (;;) {
        if (lines_shown >= screen_lines && pager.lines_wanted != 1) {
            pager.clear_screen();
            lines_shown = 0;
        }
        int chunk_lines = 0;
        while (chunk_lines < pager.lines_wanted) {
            if (show_held(column, chunk_lines, lines_shown, lines_since_tab))
                continue;
            // One character by the reader's rules: one it must decide, the
            // first after a block runs out, or a pushed-back one.
            int ch = pager.current->read();
            if (ch == text_eof) {
                prompt(true);
                chunk_lines = 0;
                lines_shown = 0;
                ch = 0;
            }
            if (ch == tab) {
                if (column > tab_ends_line)
                    ch = newline;
                else
                    column = tab_stop_less_one(column);
            }
            if (column >= last_column && ch != newline) {
                ++chunk_lines;
                ++lines_shown;
                column = 0;
                screen_put(newline);
                pager.current->push_back(ch);
                ch = 0;
            }
            if (ch != 0) {
                screen_put(static_cast<unsigned char>(ch));
                ++column;
            }
            if (ch == newline) {
                ++chunk_lines;
                ++lines_shown;
                column = 0;
            }
        }
        prompt(false);
    }
}
