// The AVX2 kernel: runs of plain bytes found 32 at a time, the same way as
// the SSE2 kernel finds them 16 at a time.
#if defined(__x86_64__) && defined(VELLIX_VECTORS)

#include <algorithm>

#include <immintrin.h>

#include "lines/kernel.h"

#pragma GCC push_options
#pragma GCC target("avx2,bmi")

namespace lines::avx2 {
#include "lines/walker.h"

namespace {

static_assert(walk_load_slack >= 32 && walk_store_slack >= 32, "a run is loaded and stored 32 bytes at a time");

struct thirty_two_at_a_time {
    static std::size_t plain_run(rule_set set, const unsigned char* in, std::size_t most, unsigned char* out)
    {
        const __m256i highest = _mm256_set1_epi8(static_cast<char>(highest_low_candidate(set)));
        const __m256i space = _mm256_set1_epi8(' ');
        const bool utf8 = set == rule_set::today_utf8;
        for (std::size_t at = 0; at < most; at += 32) {
            const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + at));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + at), x);
            const __m256i candidate =
                utf8 ? _mm256_cmpgt_epi8(space, x) : _mm256_cmpeq_epi8(_mm256_min_epu8(x, highest), x);
            for (auto bits = static_cast<unsigned>(_mm256_movemask_epi8(candidate)); bits != 0; bits &= bits - 1) {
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
} // namespace lines::avx2

namespace lines {

walk_result walk_avx2(const line_rules& rules, const walk_text& text, int column, int lines_most, unsigned char* out,
                      std::size_t room)
{
    return avx2::walk<avx2::thirty_two_at_a_time>(rules, text, column, lines_most, out, room);
}

} // namespace lines

#pragma GCC pop_options

namespace lines {

bool has_avx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi");
}

} // namespace lines

#endif
