// The reference kernel: plain bytes found and copied one at a time, by the
// rules' own classification. It is what a build without vector instructions
// runs, and what every other kernel must agree with.
#include <algorithm>

#include "lines/kernel.h"

namespace lines::reference {
#include "lines/walker.h"

namespace {

struct one_byte_at_a_time {
    static std::size_t plain_run(rule_set set, const unsigned char* in, std::size_t most, unsigned char* out)
    {
        std::size_t count = 0;
        while (count < most && classify(set, in[count]) == byte_class::plain) {
            out[count] = in[count];
            ++count;
        }
        return count;
    }
};

} // namespace
} // namespace lines::reference

namespace lines {

walk_result walk_reference(const line_rules& rules, const walk_text& text, int column, int lines_most,
                           unsigned char* out, std::size_t room)
{
    return reference::walk<reference::one_byte_at_a_time>(rules, text, column, lines_most, out, room);
}

} // namespace lines
