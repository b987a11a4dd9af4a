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

// The bytes of one step of a pass, at most: a line of two chunks of 64 and
// a newline, or a chunk of whole lines, each with a CR added, and the 64
// bytes written past it.
constexpr std::size_t line_most = 3 * 64 + 64;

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

// A TAB moves the count to the next multiple of 8, as the cursor moves: the
// count less one here, the one added when the TAB is written.
constexpr int tab_stop_less_one(int column)
{
    return column | 7; // the count is never below 0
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
};

#if defined(__SSE2__)
// The bytes that may need a decision (every byte that is not plain is at
// most 26, a few plain ones too: the table decides) and the TABs among 64
// bytes, a bit each; the bytes are copied to `out` on the way.
struct chunk_marks {
    std::uint64_t candidates;
    std::uint64_t tabs;
};

inline chunk_marks marks_of_chunk(const unsigned char* in, unsigned char* out)
{
    const __m128i highest_candidate = _mm_set1_epi8(static_cast<char>(ctrl_z));
    const __m128i tabs = _mm_set1_epi8(static_cast<char>(tab));
    chunk_marks marks{0, 0};
    for (int block = 0; block < 4; ++block) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * block));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * block), x);
        auto candidates = static_cast<std::uint64_t>(static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(x, highest_candidate), x))));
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
// Reads and writes up to 128 bytes from `in` and `out`, whatever is held.
inline line_run copy_line(const line_rules& rules, const unsigned char* in, const unsigned char* last,
                          int column, unsigned char* out)
{
    const int last_column = rules.last_column;
    const int tab_stays_most = rules.tab_stays_most;
    const auto held = static_cast<std::size_t>(last - in);
    int base = column; // in[j] goes to column base + j, past the TABs before j
    for (std::size_t i = 0;; i += 64) {
        chunk_marks marks = marks_of_chunk(in + i, out + i);
        std::uint64_t others = marks.candidates & ~marks.tabs;
        // The first that is not plain (a control byte seldom is), or 64; one
        // branch that seldom goes either way.
        std::size_t stop = others != 0 ? static_cast<std::size_t>(__builtin_ctzll(others)) : 64;
        while ((byte_kinds[in[i + stop]] == plain) & (stop < 64)) {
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
                return {at, here};
            // The TAB stays on the line, copied with its chunk.
            base = tab_stop_less_one(here) - static_cast<int>(at);
            fold = static_cast<std::size_t>(last_column - base);
            end = end < fold ? end : fold;
        }
        if (end < i + 64)
            return {end, base + static_cast<int>(end)};
    }
}
// What copy_lines did: the bytes taken from `in` and written to `out`, the
// lines ended and the column after them. Nothing taken when the chunk is
// not one it can take whole.
struct lines_run {
    std::size_t taken = 0;
    std::size_t written = 0;
    int lines = 0;
    int column = 0;
};

inline void copy_64(const unsigned char* from, unsigned char* to)
{
    for (int block = 0; block < 4; ++block)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16 * block),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16 * block)));
}

// Takes the next 64 bytes whole when they hold nothing but plain bytes and
// the ends of lines, LF or CR LF, and the line they begin on fits: on a
// screen line of 63 columns or more, every other line in them fits too. A CR is added before
// each LF that has none. Stops after the `lines_left`-th line. Needs 64
// bytes held and room for 64 bytes more than it writes at `out`.
inline lines_run copy_lines(int last_column, const unsigned char* in, int column, int lines_left,
                            unsigned char* out)
{
    const __m128i highest_candidate = _mm_set1_epi8(static_cast<char>(ctrl_z));
    const __m128i lf = _mm_set1_epi8(static_cast<char>(newline));
    const __m128i cr_byte = _mm_set1_epi8(static_cast<char>(cr));
    std::uint64_t candidates = 0;
    std::uint64_t lfs = 0;
    std::uint64_t crs = 0;
    for (int block = 0; block < 4; ++block) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * block));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * block), x);
        auto shift = static_cast<unsigned>(16 * block);
        candidates |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(
                          _mm_cmpeq_epi8(_mm_min_epu8(x, highest_candidate), x))))
                      << shift;
        lfs |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, lf))))
               << shift;
        crs |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, cr_byte))))
               << shift;
    }
    lines_run run;
    // Every CR must begin a pair within the chunk.
    if ((candidates & ~(lfs | crs)) != 0 || (crs & ~(lfs >> 1)) != 0)
        return run;
    if (lfs == 0) {
        if (column + 64 > last_column)
            return run;
        run.taken = 64;
        run.written = 64;
        run.column = column + 64;
        return run;
    }
    if (column + __builtin_ctzll(lfs | crs) > last_column)
        return run;
    // The lone LFs take a CR before them, and what follows moves on by one.
    std::uint64_t lone = lfs & ~(crs << 1);
    std::size_t added = 0;
    for (std::uint64_t ends = lfs; ends != 0; ends &= ends - 1) {
        auto at = static_cast<std::size_t>(__builtin_ctzll(ends));
        if ((lone >> at) & 1) {
            out[at + added] = cr;
            ++added;
            copy_64(in + at, out + at + added);
        }
        if (++run.lines == lines_left) {
            run.taken = at + 1;
            run.written = at + 1 + added;
            return run;
        }
    }
    run.taken = 64;
    run.written = 64 + added;
    run.column = 63 - (63 - __builtin_clzll(lfs));
    return run;
}
#else
inline line_run copy_line(const line_rules& rules, const unsigned char* in, const unsigned char* last,
                          int column, unsigned char* out)
{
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

// Shows what the reader already holds by the loop's own rules without
// asking it for one character at a time: runs of plain bytes are copied as
// blocks, and newlines, CR LF pairs, TABs and runs of NUL are dealt with in
// place; a line that reaches the last column is ended without taking its
// next byte (as a character pushed back would be read again). Stops where
// the reader must decide (a CR that is the last byte held, Ctrl-Z), when
// the bytes held run out, or with the chunk. False when it could show
// nothing.
bool show_held(const line_rules& rules, int& column, int& chunk_lines, int& lines_shown)
{
    const int last_column = rules.last_column;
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
    [[maybe_unused]] int line_by_line = 0;
    bool hole = false; // every byte held from the first on is NUL
    while (chunk_lines + lines < lines_wanted && out <= out_last) {
#if defined(__SSE2__)
        // Whole chunks of lines while they come; after one that is not,
        // some lines a line at a time (TABs and long lines would make the
        // chunks' test cost more than it saves).
        if (line_by_line > 0) {
            --line_by_line;
        } else if (last - in >= 64 && last_column >= 63) {
            lines_run whole = copy_lines(last_column, in, column, lines_wanted - chunk_lines - lines, out);
            if (whole.taken != 0) {
                in += whole.taken;
                out += whole.written;
                column = whole.column;
                lines += whole.lines;
                continue;
            }
            line_by_line = 8;
        }
#endif
        line_run run = copy_line(rules, in, last, column, out);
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
            // It ends the line, or it is read again on the next line.
            ends = column > rules.tab_ends_line;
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
    input.take_held(in);
    screen_commit(out);
    if (hole && in == last)
        input.skip_hole();
    return in != first_in || lines > 0;
}

} // namespace

void display_loop()
{
    // The loop's own idea of the cursor and of the screen. Wider than 16
    // bits: 32768 one-line steps would wrap a 16-bit count of lines shown,
    // and the screen would then never be cleared again.
    int column = 0;
    int lines_shown = screen_lines(); // so that the first pass clears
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
                    ch = newline;
                else
                    column = tab_stop_less_one(column);
            }
            if (column >= rules.last_column && ch != newline) {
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
