// The AVX2 kernel: runs of plain bytes found 32 at a time, the same way as
// the SSE2 kernel finds them 16 at a time.
#if defined(__x86_64__) && defined(VELLIX_VECTORS)

#include <algorithm>
#include <cstring>

#include <immintrin.h>

#include "lines/kernel.h"

#pragma GCC push_options
#pragma GCC target("avx2,bmi")

namespace lines::avx2 {
#include "lines/walker.h"

namespace {

static_assert(walk_load_slack >= 32 && walk_store_slack >= 32, "a run is loaded and stored 32 bytes at a time");

struct thirty_two_bytes {
    static constexpr std::size_t size = 32;
    static unsigned candidates(const run_rules& r, const unsigned char* in, unsigned char* out)
    {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), x);
        // In UTF-8 text every byte below a space or from 80h up, as signed
        // bytes; in the others every byte up to the highest low candidate.
        if (r.set == rule_set::today_utf8) {
            const auto low_or_high = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpgt_epi8(_mm256_set1_epi8(' '), x)));
            if (!r.utf8)
                return low_or_high;
            const __m256i top_two = _mm256_and_si256(x, _mm256_set1_epi8(static_cast<char>(0xC0)));
            const auto continuation = static_cast<unsigned>(
                _mm256_movemask_epi8(_mm256_cmpeq_epi8(top_two, _mm256_set1_epi8(static_cast<char>(0x80)))));
            return low_or_high & ~continuation;
        }
        const __m256i highest = _mm256_set1_epi8(static_cast<char>(highest_low_candidate(r.set)));
        return static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_min_epu8(x, highest), x)));
    }
};

struct by_thirty_two {
    static std::size_t run(const run_rules& r, const unsigned char* in, std::size_t available, std::size_t most,
                           int& column, unsigned char* out)
    {
        return run_by_chunks<thirty_two_bytes>(r, in, available, most, column, out);
    }
};

} // namespace
} // namespace lines::avx2

namespace lines {

walk_result walk_avx2(const line_rules& rules, const walk_text& text, int column, int lines_most, unsigned char* out,
                      std::size_t room)
{
    return avx2::walk<avx2::by_thirty_two>(rules, text, column, lines_most, out, room);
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
