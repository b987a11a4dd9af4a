// The SSE2 kernel: runs of plain bytes found 16 at a time. Every byte that is
// not plain lies at or below the rule set's highest low candidate (26, or 27
// with ESC), or from 80h up in UTF-8 text, so one compare finds the
// candidates and the rules' classification decides each.
#if defined(__x86_64__) && defined(VELLIX_VECTORS)

#include <algorithm>
#include <cstring>

#include <emmintrin.h>

#include "lines/kernel.h"

namespace lines::sse2 {
#include "lines/walker.h"

namespace {

static_assert(walk_load_slack >= 16 && walk_store_slack >= 16,
              "a run is loaded and stored 16 bytes at a time");

struct sixteen_bytes {
    static constexpr std::size_t size = 16;
    static __m128i load(const unsigned char* in)
    {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    }
    static void store(unsigned char* out, __m128i x)
    {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), x);
    }
    static unsigned tabs(__m128i x)
    {
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8(tab))));
    }
    static unsigned candidates(const run_rules& r, __m128i x)
    {
        // In UTF-8 text every byte below a space or from 80h up, as signed
        // bytes; in the others every byte up to the highest low candidate.
        if (r.set == rule_set::today_utf8) {
            const auto low_or_high =
                static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(_mm_set1_epi8(' '), x)));
            if (!r.utf8)
                return low_or_high;
            const __m128i top_two = _mm_and_si128(x, _mm_set1_epi8(static_cast<char>(0xC0)));
            const auto continuation = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_cmpeq_epi8(top_two, _mm_set1_epi8(static_cast<char>(0x80)))));
            return low_or_high & ~continuation;
        }
        const __m128i highest = _mm_set1_epi8(static_cast<char>(highest_low_candidate(r.set)));
        return static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(x, highest), x)));
    }
};

struct by_sixteen {
    static std::size_t run(const run_rules& r, const unsigned char* in, std::size_t available,
                           std::size_t most, int& column, unsigned char* out)
    {
        return run_by_chunks<sixteen_bytes>(r, in, available, most, column, out);
    }
};

} // namespace
} // namespace lines::sse2

namespace lines {

bool has_sse2()
{
    return true; // every x86-64 processor has it
}

walk_result walk_sse2(const line_rules& rules, const walk_text& text, int column, int lines_most,
                      unsigned char* out, std::size_t room)
{
    return sse2::walk<sse2::by_sixteen>(rules, text, column, lines_most, out, room);
}

} // namespace lines

#endif
