// The reference kernel: a run taken one byte at a time, by the rules' own
// classification. It is what a build without vector instructions runs, and
// what every other kernel must agree with.
#include <algorithm>
#include <cstring>

#include "lines/kernel.h"

namespace lines::reference {
#include "lines/walker.h"

namespace {

struct one_byte_at_a_time {
    static std::size_t run(const run_rules& r, const unsigned char* in, std::size_t available,
                           std::size_t most, int& column, unsigned char* out)
    {
        std::size_t taken = 0;
        while (taken < most) {
            if (class_of(r.set, in[taken]) == byte_class::plain) {
                if (column >= r.rules.last_column)
                    break;
                out[taken] = in[taken];
                ++taken;
                ++column;
                continue;
            }
            if (in[taken] == backspace && r.overstrike && taken > 0 && taken + 1 < most &&
                run_overstrike(in + taken)) {
                out[taken] = in[taken];
                ++taken;
                column = column > 0 ? column - 1 : 0;
                continue;
            }
            const run_char c =
                run_character(r, in + taken, available - taken, most - taken, column);
            if (c.size == 0)
                break;
            std::memcpy(out + taken, in + taken, 4);
            taken += c.size;
            column = c.column;
        }
        return taken;
    }
};

} // namespace
} // namespace lines::reference

namespace lines {

walk_result walk_reference(const line_rules& rules, const walk_text& text, int column,
                           int lines_most, unsigned char* out, std::size_t room)
{
    return reference::walk<reference::one_byte_at_a_time>(rules, text, column, lines_most, out,
                                                          room);
}

} // namespace lines
