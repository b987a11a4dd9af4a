// The SSE2 kernel: runs of plain bytes found 16 at a time. Every byte that is
// not plain lies at or below the rule set's highest low candidate (26, or 27
// with ESC), or from 80h up in UTF-8 text, so one compare finds the
// candidates and the rules' classification decides each.
#if defined(__x86_64__) && defined(VELLIX_VECTORS)

#include <algorithm>

#include <emmintrin.h>

#include "lines/kernel.h"

namespace lines::sse2 {
#include "lines/walker.h"

namespace {

static_assert(walk_load_slack >= 16 && walk_store_slack >= 16, "a run is loaded and stored 16 bytes at a time");

struct sixteen_at_a_time {
    static std::size_t plain_run(rule_set set, const unsigned char* in, std::size_t most, unsigned char* out)
    {
        const __m128i highest = _mm_set1_epi8(static_cast<char>(highest_low_candidate(set)));
        // In UTF-8 text: every byte below a space or from 80h up, as signed bytes.
        const __m128i space = _mm_set1_epi8(' ');
        const bool utf8 = set == rule_set::today_utf8;
        for (std::size_t at = 0; at < most; at += 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), x);
            const __m128i candidate = utf8 ? _mm_cmpgt_epi8(space, x) : _mm_cmpeq_epi8(_mm_min_epu8(x, highest), x);
            for (auto bits = static_cast<unsigned>(_mm_movemask_epi8(candidate)); bits != 0; bits &= bits - 1) {
                const std::size_t here = at + static_cast<std::size_t>(__builtin_ctz(bits));
                if (here >= most)
                    return most;
                if (classify(set, in[here]) != byte_class::plain)
                    return here;
            }
        }
        return most;
    }
};

} // namespace
} // namespace lines::sse2

namespace lines {

bool has_sse2()
{
    return true; // every x86-64 processor has it
}

walk_result walk_sse2(const line_rules& rules, const walk_text& text, int column, int lines_most, unsigned char* out,
                      std::size_t room)
{
    return sse2::walk<sse2::sixteen_at_a_time>(rules, text, column, lines_most, out, room);
}

} // namespace lines

#endif
