// The line engine's kernels: every one this processor can run against the
// reference, which takes a byte at a time, on inputs made to put each byte
// that needs a decision at every place a vector kernel could get it wrong
// (every offset of a pair of chunks, every column up to the fold, the end of
// the bytes held), and on random mixtures. A kernel must give the whole
// result the reference gives, and the same bytes written, whatever lies in
// the slack past the bytes held. Then a few cases pin the rules themselves,
// on the reference alone, with the bytes written out by hand.
#include "lines/kernel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "../named_case.h"
#include "console/characters.h"
#include "machine/fake/fake.h"

using namespace std::string_literals;

namespace lines {
// A rule set by its name where a listing shows a case.
void PrintTo(rule_set set, std::ostream* os);
} // namespace lines

namespace {

using lines::line_rules;
using lines::rule_set;
using lines::walk_result;
using lines::walk_stop;
using vellix_test::PrintTo;

const char* set_name(rule_set set)
{
    switch (set) {
    case rule_set::pc:
        return "pc";
    case rule_set::today_pc:
        return "today_pc";
    case rule_set::today_utf8:
        return "today_utf8";
    }
    return "?";
}

const char* stop_name(walk_stop stop)
{
    switch (stop) {
    case walk_stop::lines:
        return "lines";
    case walk_stop::room:
        return "room";
    case walk_stop::reader:
        return "reader";
    case walk_stop::view:
        return "view";
    case walk_stop::decide:
        return "decide";
    case walk_stop::glyph:
        return "glyph";
    }
    return "?";
}

// The bytes as a C string would write them, every byte outside printable
// ASCII as \xNN (two digits, always).
std::string escaped(std::string_view bytes)
{
    std::string s;
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        switch (b) {
        case '\t':
            s += "\\t";
            continue;
        case '\n':
            s += "\\n";
            continue;
        case '\r':
            s += "\\r";
            continue;
        case '\\':
            s += "\\\\";
            continue;
        case '"':
            s += "\\\"";
            continue;
        default:
            break;
        }
        if (b >= 0x20 && b < 0x7F) {
            s += ch;
            continue;
        }
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02X", b);
        s += hex;
    }
    return '"' + s + '"';
}

std::string describe(const walk_result& r)
{
    return "taken " + std::to_string(r.taken) + ", written " + std::to_string(r.written) +
           ", column " + std::to_string(r.column) + ", lines " + std::to_string(r.lines) +
           ", stop " + stop_name(r.stop);
}

bool operator==(const walk_result& a, const walk_result& b)
{
    return a.taken == b.taken && a.written == b.written && a.column == b.column &&
           a.lines == b.lines && a.stop == b.stop;
}

// --- The cases --------------------------------------------------------------------------------

struct walk_flags {
    bool document_view;
    bool decided;
};

// Where they matter: the PC's console has no document view and no text to
// decide (it is walked both ways, as the display loop may hand it either);
// code page 437 text is decided by being so.
std::vector<walk_flags> flags_for(rule_set set)
{
    switch (set) {
    case rule_set::pc:
        return {{false, false}, {true, true}};
    case rule_set::today_pc:
        return {{false, true}, {true, true}};
    case rule_set::today_utf8:
        break;
    }
    return {{false, false}, {false, true}, {true, false}, {true, true}};
}

// The screen's rules for a window whose last column is `last`.
line_rules fold_at(int last)
{
    return {last, last - 6};
}

const int all_folds[] = {19, 39, 79, 131, 199};

constexpr std::size_t large_room = 1024;

struct walk_case {
    std::string what; // the kind of case and where its candidate lies, e.g. "TAB at offset 63"
    rule_set set;
    walk_flags flags;
    line_rules rules;
    int column;
    int lines_most;
    std::size_t room;
    std::string text; // the bytes held
};

std::string describe(const walk_case& c)
{
    return std::string("rule set ") + set_name(c.set) + ", " + c.what + ", column " +
           std::to_string(c.column) + ", fold " + std::to_string(c.rules.last_column) +
           " (TABs end the line past " + std::to_string(c.rules.tab_ends_line) + "), " +
           (c.flags.document_view ? "document view" : "no view") + ", " +
           (c.flags.decided ? "decided" : "undecided") + ", lines_most " +
           std::to_string(c.lines_most) + ", room " + std::to_string(c.room) + ", input " +
           escaped(c.text);
}

// Plain in every rule set: letters, digits and punctuation, with a space and
// DEL among them (the edges of what a vector compare takes as plain). From
// `from` on in the cycle, so that text split around a candidate reads on.
std::string plain(std::size_t n, std::size_t from = 0)
{
    static const std::string cycle =
        "abcdefghijklmnopqrstuvwxyz 0123456789.,;:-~ABCDEFGHIJKLMNOPQRSTUVWXYZ\x7F";
    std::string s(n, ' ');
    for (std::size_t k = 0; k < n; ++k)
        s[k] = cycle[(from + k) % cycle.size()];
    return s;
}

std::string repeated(const std::string& unit, std::size_t times)
{
    std::string s;
    for (std::size_t k = 0; k < times; ++k)
        s += unit;
    return s;
}

struct candidate {
    const char* name;
    std::string bytes;
};

const std::string wide = "\xE6\x97\xA5";          // U+65E5, two columns
const std::string wide_four = "\xF0\x9F\x98\x80"; // U+1F600, two columns in four bytes
const std::string acute = "\xCC\x81";             // U+0301, a combining mark: no column
const std::string e_acute = "\xC3\xA9";           // U+00E9, one column in two bytes
const std::string colour = "\x1B[31m";

// Every kind of byte or character a walk may have to decide, and the plain
// ones at the edges of the vector compares.
const candidate candidates[] = {
    {"TAB", "\t"},
    {"LF", "\n"},
    {"CR LF", "\r\n"},
    {"CR alone", "\r"},
    {"NUL", "\0"s},
    {"a run of NULs", "\0\0\0\0\0"s},
    {"Ctrl-Z", "\x1A"},
    {"ESC with a colour sequence", colour},
    {"ESC with a long colour sequence", "\x1B[0;1;38;5;208;48:2:10:20:30m"},
    {"ESC alone", "\x1B"},
    {"ESC [ without a colour sequence", "\x1B[2J"},
    {"BS", "\b"},
    {"BEL", "\a"},
    {"byte 80h", "\x80"},
    {"byte B3h", "\xB3"},
    {"byte FFh", "\xFF"},
    {"a 2-byte character", e_acute},
    {"a 2-byte character led by C2h", "\xC2\xA9"},
    {"a 3-byte character", "\xE2\x82\xAC"},
    {"a wide 3-byte character", wide},
    {"a wide 4-byte character", wide_four},
    {"a 4-byte character of one column", "\xF0\x90\x8D\x88"},
    {"a combining mark", acute},
    {"a lead byte then ASCII", "\xC3"
                               "A"},
    {"a 3-byte character cut by ASCII", "\xE6\x97"
                                        "z"},
    {"an overlong form", "\xC0\xAF"},
    {"a surrogate", "\xED\xA0\x80"},
    {"a C1 control", "\xC2\x9B"},
    {"control 01h", "\x01"},
    {"control 1Ch", "\x1C"},
    {"control 1Fh", "\x1F"},
    {"DEL", "\x7F"},
};

// --- Walking ----------------------------------------------------------------------------------

// What lies past the bytes held, each of them a change to the walk if read as
// text: the LF after a CR held last, continuation bytes that would complete
// a character cut by the end, the 'm' that would end a colour sequence cut
// by it (and a plain letter that would lengthen a run). Each is walked at
// another distance from an aligned address.
struct slack_fill {
    const char* name;
    std::string pattern;
    std::size_t misaligned;
};
const slack_fill slack_fills[] = {
    {"LF and TAB", "\n\t", 0},
    {"continuation bytes", "\xA5\x80\xBF", 5},
    {"the letter m", "m", 11},
};

constexpr unsigned char unwritten = 0xEE;
constexpr std::size_t guard = 64; // past the store slack, never stored to

struct walked {
    walk_result result;
    std::string output; // the bytes written
    bool stored_past;   // a byte past the room and the store slack was stored to
};

walked walk_with(const lines::kernel& way, const walk_case& c, const slack_fill& fill)
{
    // Sized to the slack exactly, so that the sanitizers see a load past it.
    const std::size_t at = fill.misaligned;
    std::vector<unsigned char> in(at + c.text.size() + lines::walk_load_slack);
    std::copy(c.text.begin(), c.text.end(), in.begin() + static_cast<std::ptrdiff_t>(at));
    for (std::size_t i = 0; i < lines::walk_load_slack; ++i)
        in[at + c.text.size() + i] =
            static_cast<unsigned char>(fill.pattern[i % fill.pattern.size()]);
    std::vector<unsigned char> out(at + c.room + lines::walk_store_slack + guard, unwritten);
    const lines::walk_text text{
        in.data() + at, c.text.size(), c.set, c.flags.document_view, c.flags.decided, {}, false};
    walked w;
    w.result = way.walk(c.rules, text, c.column, c.lines_most, out.data() + at, c.room);
    const std::size_t stored_most = c.room + lines::walk_store_slack;
    w.output.assign(reinterpret_cast<const char*>(out.data() + at),
                    std::min(w.result.written, stored_most));
    w.stored_past = false;
    for (std::size_t i = at + stored_most; i < out.size(); ++i)
        w.stored_past = w.stored_past || out[i] != unwritten;
    return w;
}

// Runs each case with the reference and with every other kernel, with each
// fill of the slack, and reports every difference (the first few in full).
// A build with the reference alone still walks each case with every fill:
// what lies past the bytes held must not change its walk either.
class kernels_agree : public ::testing::TestWithParam<rule_set> {
  protected:
    void SetUp() override
    {
        fake::reset();
        forget_character_widths();
        const auto all = lines::kernels();
        reference = &all[0];
        for (const lines::kernel& k : all.subspan(1))
            if (k.available())
                others.push_back(&k);
    }
    void TearDown() override
    {
        if (failures > reported_most)
            ADD_FAILURE() << failures - reported_most << " more cases differ";
        forget_character_widths();
    }

    void check(const walk_case& c)
    {
        const walked expected = walk_with(*reference, c, slack_fills[0]);
        if (expected.result.written > c.room || expected.result.taken > c.text.size() ||
            expected.stored_past) {
            if (++failures <= reported_most)
                ADD_FAILURE() << "the reference took past the bytes held or wrote past its room, "
                              << describe(c) << ", slack " << slack_fills[0].name << "\n  gives "
                              << describe(expected.result);
            return;
        }
        for (const slack_fill& fill : slack_fills) {
            if (&fill != &slack_fills[0])
                compare(*reference, c, fill, expected);
            for (const lines::kernel* k : others)
                compare(*k, c, fill, expected);
        }
    }

    const lines::kernel* reference = nullptr;
    std::vector<const lines::kernel*> others;

  private:
    void compare(const lines::kernel& k, const walk_case& c, const slack_fill& fill,
                 const walked& expected)
    {
        const walked got = walk_with(k, c, fill);
        if (got.result == expected.result && got.output == expected.output && !got.stored_past)
            return;
        fail(std::string("kernel ") + k.name, c, fill, got, expected);
    }

    void fail(const std::string& who, const walk_case& c, const slack_fill& fill, const walked& got,
              const walked& expected)
    {
        if (++failures > reported_most)
            return;
        std::string why = who + ", " + describe(c) + ", slack " + fill.name + " at +" +
                          std::to_string(fill.misaligned) + "\n  gives " + describe(got.result) +
                          "\n  not    " + describe(expected.result) + " as the reference does";
        if (got.output != expected.output)
            why += "\n  writes " + escaped(got.output) + "\n  not    " + escaped(expected.output);
        if (got.stored_past)
            why += "\n  and stores past the room and its slack";
        ADD_FAILURE() << why;
    }

    static constexpr int reported_most = 8;
    int failures = 0;
};

std::string set_case_name(const ::testing::TestParamInfo<rule_set>& info)
{
    return set_name(info.param);
}

INSTANTIATE_TEST_SUITE_P(rule_sets, kernels_agree,
                         ::testing::Values(rule_set::pc, rule_set::today_pc, rule_set::today_utf8),
                         set_case_name);

// --- Against the reference --------------------------------------------------------------------

// Each candidate at every offset of plain text long enough for a pair of
// chunks of 16, 32 and 64 bytes, from a few columns, so that it lies at each
// place in a chunk, across the end of one, before and after a fold.
TEST_P(kernels_agree, every_candidate_at_every_offset_of_two_chunks)
{
    const rule_set set = GetParam();
    for (const candidate& cand : candidates)
        for (const std::size_t length : {32u, 64u, 128u, 131u + 8u}) {
            for (std::size_t offset = 0; offset <= 130 && offset + cand.bytes.size() <= length;
                 ++offset) {
                const std::size_t after = offset + cand.bytes.size();
                const std::string text = plain(offset) + cand.bytes + plain(length - after, after);
                const std::string what = std::string(cand.name) + " at offset " +
                                         std::to_string(offset) + " of " + std::to_string(length) +
                                         " bytes";
                for (const int last : {19, 79, 199})
                    for (const int column : {0, 5, last - 1})
                        for (const walk_flags flags : flags_for(set))
                            check({what, set, flags, fold_at(last), column, 20, large_room, text});
            }
        }
}

// Runs that end one column before the fold, at it and one after, on the
// first line and on the next, from every column, in each window; then what
// follows the run.
TEST_P(kernels_agree, every_fold_from_every_column)
{
    const rule_set set = GetParam();
    struct run_unit {
        const char* name;
        std::string bytes;
        int columns; // in UTF-8 text; elsewhere a byte is a column
    };
    const run_unit units[] = {{"plain", "x", 1},
                              {"2-byte characters", e_acute, 1},
                              {"wide characters", wide, 2},
                              {"bytes B3h", "\xB3", 1}};
    const candidate followers[] = {{"nothing", ""},
                                   {"LF", "\n"},
                                   {"CR LF", "\r\n"},
                                   {"TAB", "\t"},
                                   {"a letter", "y"},
                                   {"a wide character", wide},
                                   {"a combining mark", acute}};
    for (const int last : all_folds)
        for (int column = 0; column <= last + 1; ++column)
            for (const int target :
                 {last - 1, last, last + 1, 2 * last - 1, 2 * last, 2 * last + 1}) {
                if (target < column)
                    continue;
                for (const run_unit& unit : units) {
                    const int columns = set == rule_set::today_utf8
                                            ? unit.columns
                                            : static_cast<int>(unit.bytes.size());
                    const int count = (target - column) / columns;
                    // Topped up with plain bytes to end at the column aimed at.
                    const std::string run =
                        repeated(unit.bytes, static_cast<std::size_t>(count)) +
                        plain(static_cast<std::size_t>(target - column - count * columns));
                    for (const candidate& next : followers) {
                        const std::string what = std::string(unit.name) + " to column " +
                                                 std::to_string(target) + ", then " + next.name;
                        for (const walk_flags flags : flags_for(set))
                            check({what, set, flags, fold_at(last), column, 4, large_room,
                                   run + next.bytes + "z\n"});
                    }
                }
            }
}

// A character at every column of every window, from there and after plain
// text from column 0: wide ones fold when they would reach past the last
// column, marks of no column stay on it, a TAB reaches its stop or folds or
// ends the line.
TEST_P(kernels_agree, a_character_at_every_column)
{
    const rule_set set = GetParam();
    const candidate characters[] = {
        {"TAB", "\t"},
        {"a wide character", wide},
        {"a wide 4-byte character", wide_four},
        {"a wide Hangul syllable", "\xEA\xB0\x80"},
        {"a fullwidth letter", "\xEF\xBC\xA1"},
        {"a combining mark", acute},
        {"a combining mark of 3 bytes", "\xE2\x83\x90"},
        {"a zero width space", "\xE2\x80\x8B"},
        {"a wide character with a combining mark", wide + acute},
        {"a 2-byte character", e_acute},
        {"NUL", "\0"s},
        {"BS", "\b"},
        {"CR alone", "\r"},
        {"ESC with a colour sequence", colour},
    };
    for (const candidate& ch : characters)
        for (const int last : all_folds)
            for (int column = 0; column <= last + 1; ++column)
                for (const walk_flags flags : flags_for(set)) {
                    const std::string tail = ch.bytes + "ab" + ch.bytes + plain(8) + "\n";
                    const std::string what =
                        std::string(ch.name) + " at column " + std::to_string(column);
                    check({what + " (where the walk starts)", set, flags, fold_at(last), column, 4,
                           large_room, tail});
                    check({what + " (after plain text)", set, flags, fold_at(last), 0, 4,
                           large_room, plain(static_cast<std::size_t>(column)) + tail});
                }
}

// Runs of 1 to 12 TABs from every column: each to its stop, the one that
// would reach the last column to the next line, the one past tab_ends_line
// ending it.
TEST_P(kernels_agree, runs_of_tabs_from_every_column)
{
    const rule_set set = GetParam();
    for (const int last : all_folds)
        for (int column = 0; column <= last + 1; ++column)
            for (std::size_t tabs = 1; tabs <= 12; ++tabs) {
                const std::string run(tabs, '\t');
                const std::string tail = run + "x\n" + run + "yz" + run;
                const std::string what =
                    std::to_string(tabs) + " TABs at column " + std::to_string(column);
                for (const walk_flags flags : flags_for(set)) {
                    check({what + " (where the walk starts)", set, flags, fold_at(last), column, 6,
                           large_room, tail});
                    check({what + " (after plain text)", set, flags, fold_at(last), 0, 6,
                           large_room, plain(static_cast<std::size_t>(column)) + tail});
                }
            }
}

// Mixed text cut at every place: a CR held last, a character and a colour
// sequence cut by the end, a CR LF at every distance from where the walk
// starts.
TEST_P(kernels_agree, the_bytes_held_cut_at_every_place)
{
    const rule_set set = GetParam();
    std::vector<candidate> texts = {
        {"mixed text", "ab\r\ncd\r\n\r\n" + plain(20) + "\r\n\tx\r\r\n" + wide + wide_four +
                           e_acute + acute + "\x1B[1;31m" + plain(30) +
                           "\x1B[m\r\n\b_\a\0\0z\x1A"s + "\xC2\x9B\xE6\x97" + "q\x1B[" + plain(9) +
                           "\r\n"s},
        {"wide text", repeated(wide + "\xEA\xB0\x80" + wide_four + "\r\n", 9)},
        {"colour sequences", repeated(plain(7) + colour + "\x1B[0;1;38;5;208m", 7)},
    };
    // CR LF after every count of bytes, so that one is held last at every
    // place of a chunk.
    for (std::size_t every = 1; every <= 17; every += 2)
        texts.push_back({"CR LF lines", repeated(plain(every) + "\r\n", 160 / (every + 2))});
    for (const candidate& t : texts)
        for (std::size_t size = 0; size <= t.bytes.size(); ++size) {
            const std::string what =
                std::string(t.name) + " cut to " + std::to_string(size) + " bytes";
            const std::string held = t.bytes.substr(0, size);
            for (const int last : {19, 79})
                for (const int column : {0, 7})
                    for (const walk_flags flags : flags_for(set))
                        check({what, set, flags, fold_at(last), column, 12, large_room, held});
        }
}

// Colour sequences, of every length up to the longest taken as one, across
// the end of each chunk and cut by the end of the bytes held.
TEST_P(kernels_agree, colour_sequences_cut_at_a_chunk_end_and_by_the_end)
{
    const rule_set set = GetParam();
    const std::string longest = "\x1B[" + repeated("1;", 30) + "1m"; // 64 bytes
    const candidate sequences[] = {
        {"ESC [ m", "\x1B[m"},
        {"ESC [ 3 1 m", colour},
        {"a colour sequence of 20 bytes", "\x1B[0;1;38;5;208;48;5m"},
        {"the longest colour sequence", longest},
        {"a sequence one byte too long", "\x1B[1" + longest.substr(2)},
        {"ESC [ 3 1 then a letter", "\x1B[31x"},
    };
    for (const candidate& seq : sequences)
        for (std::size_t offset = 0; offset <= 130; ++offset) {
            const std::size_t after = offset + seq.bytes.size();
            const std::string text = plain(offset) + seq.bytes + plain(9, after);
            for (std::size_t size = offset; size <= after + 1; ++size) {
                const std::string what = std::string(seq.name) + " at offset " +
                                         std::to_string(offset) + ", the bytes held cut to " +
                                         std::to_string(size);
                for (const int column : {0, 5})
                    for (const walk_flags flags : flags_for(set))
                        check({what, set, flags, fold_at(79), column, 4, large_room,
                               text.substr(0, size)});
            }
        }
}

// The walk stops for lines and for room: a few lines at most, and room from
// none to a little more than one step needs and a line or two, as well as
// plenty.
TEST_P(kernels_agree, lines_and_room)
{
    const rule_set set = GetParam();
    const candidate texts[] = {
        {"short lines",
         "ab\ncd\r\n\tef\n\n" + plain(100) + "\n" + repeated(wide, 30) + "\n\n\n" + plain(40)},
        {"one long line", plain(300)},
        {"TABs and colours", repeated("\t" + plain(3) + colour + e_acute, 20) + "\r\n" + plain(50)},
        {"wide characters", repeated(wide + "x" + wide_four, 40)},
    };
    std::vector<std::size_t> rooms = {large_room};
    for (std::size_t room = 0; room <= 220; ++room)
        rooms.push_back(room);
    for (const candidate& t : texts)
        for (int lines_most = 0; lines_most <= 5; ++lines_most)
            for (const std::size_t room : rooms)
                for (const int last : {19, 79})
                    for (const int column : {0, 3})
                        for (const walk_flags flags : flags_for(set))
                            check({t.name, set, flags, fold_at(last), column, lines_most, room,
                                   t.bytes});
}

// Random mixtures of everything above, from a seeded generator: the same
// cases on every run (only the generator's own output is used, which the
// language fixes, not its distributions).
TEST_P(kernels_agree, random_mixtures)
{
    const rule_set set = GetParam();
    const unsigned seed = 20240601u + static_cast<unsigned>(set);
    std::mt19937 random(seed);
    const auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    const std::string wides[] = {wide, wide_four, "\xEA\xB0\x80", "\xEF\xBC\xA1"};
    const std::string narrow[] = {e_acute, "\xE2\x82\xAC", "\xC2\xA9", "\xF0\x90\x8D\x88",
                                  "\xB3",  "\xC4"};
    const std::string marks[] = {acute, "\xE2\x83\x90", "\xE2\x80\x8B"};
    constexpr int cases = 10000;
    for (int n = 0; n < cases; ++n) {
        std::string text;
        const std::size_t pieces = 1 + below(40);
        for (std::size_t p = 0; p < pieces; ++p) {
            switch (below(14)) {
            case 0:
            case 1:
            case 2: {
                // One call to the generator a statement: the order of the
                // operands of a call or a sum is the compiler's.
                const std::size_t n_plain = 1 + below(40);
                text += plain(n_plain, below(100));
                break;
            }
            case 3:
                text += std::string(1 + below(12), '\t');
                break;
            case 4:
            case 5:
                text += candidates[below(std::size(candidates))].bytes;
                break;
            case 6:
                for (std::size_t k = 1 + below(20); k > 0; --k)
                    text += wides[below(std::size(wides))];
                break;
            case 7:
                for (std::size_t k = 1 + below(20); k > 0; --k)
                    text += narrow[below(std::size(narrow))];
                break;
            case 8:
                text += marks[below(std::size(marks))];
                break;
            case 9:
                text += below(2) ? "\r\n" : "\n";
                break;
            case 10:
                text += std::string(1 + below(4), '\0');
                break;
            case 11:
                text += "\x1B[" + std::to_string(below(108));
                if (below(2))
                    text += ";" + std::to_string(below(256));
                text += "m";
                break;
            default:
                for (std::size_t k = 1 + below(6); k > 0; --k)
                    text += static_cast<char>(below(256));
                break;
            }
        }
        if (below(3) == 0)
            text.resize(below(text.size() + 1)); // cut anywhere
        const int last =
            below(2) ? all_folds[below(std::size(all_folds))] : 13 + static_cast<int>(below(240));
        const int column = static_cast<int>(below(static_cast<std::size_t>(last) + 2));
        const walk_flags flags{below(2) == 0, below(2) == 0};
        const int lines_most = 1 + static_cast<int>(below(6));
        const std::size_t room = below(2) ? large_room : 60 + below(300);
        check({"random case " + std::to_string(n) + " of seed " + std::to_string(seed), set, flags,
               fold_at(last), column, lines_most, room, text});
    }
}

// --- The rules, on the reference --------------------------------------------------------------

struct rule_case {
    const char* name;
    rule_set set;
    int column;
    std::string text;
    std::string written; // what the screen receives, written out
    std::size_t taken;
    int column_after;
    int lines;
    walk_stop stop;
    bool document_view = true;
    bool decided = true;
    int lines_most = 9;
    std::size_t room = large_room;
};

class reference_rules : public ::testing::TestWithParam<rule_case> {
  protected:
    void SetUp() override
    {
        fake::reset();
        forget_character_widths();
    }
    void TearDown() override { forget_character_widths(); }
};

TEST_P(reference_rules, on_the_pc_screen)
{
    const rule_case& c = GetParam();
    const walk_case w{c.name,      c.set,    {c.document_view, c.decided},
                      fold_at(79), c.column, c.lines_most,
                      c.room,      c.text};
    const walked got = walk_with(lines::kernels()[0], w, slack_fills[0]);
    EXPECT_EQ(escaped(got.output), escaped(c.written)) << describe(w);
    EXPECT_EQ(describe(got.result),
              describe(walk_result{c.taken, c.written.size(), c.column_after, c.lines, c.stop, {}}))
        << describe(w);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(cases, reference_rules, ::testing::Values(
    // A TAB at column 72 would reach the last column: the line folds and the
    // TAB is read again at column 0.
    rule_case{"tab_at_72_folds_and_is_read_again", rule_set::pc, 72, "\tab",
              "\r\n\tab", 3, 10, 1, walk_stop::reader},
    rule_case{"tab_at_71_goes_to_72", rule_set::today_utf8, 71, "\tab",
              "\tab", 3, 74, 0, walk_stop::reader},
    // Past column 73 a TAB ends the line itself.
    rule_case{"tab_at_74_ends_the_line", rule_set::pc, 74, "\tab",
              "\r\nab", 3, 2, 1, walk_stop::reader},
    rule_case{"tabs_from_0_to_64_then_the_fold", rule_set::today_utf8, 0, "\t\t\t\t\t\t\t\t\t\tx",
              "\t\t\t\t\t\t\t\t\t\r\n\tx", 11, 9, 1, walk_stop::reader},
    // The PC's console folds at the last column for a NUL too; today's takes
    // no column for it, there or anywhere.
    rule_case{"nul_at_the_last_column_folds_on_the_pc", rule_set::pc, 79, "\0\n"s,
              "\r\n\r\n", 2, 0, 2, walk_stop::reader},
    rule_case{"nul_at_the_last_column_stays_today", rule_set::today_utf8, 79, "\0\n"s,
              "\r\n", 2, 0, 1, walk_stop::reader},
    rule_case{"nuls_are_dropped", rule_set::today_pc, 0, "a\0\0b"s,
              "ab", 4, 2, 0, walk_stop::reader},
    rule_case{"the_80th_byte_begins_the_next_line", rule_set::pc, 77, "xyz",
              "xy\r\nz", 3, 1, 1, walk_stop::reader},
    // A wide character is never split: at column 78 it begins the next line.
    rule_case{"wide_at_78_folds", rule_set::today_utf8, 78, "\xE6\x97\xA5" "a",
              "\r\n\xE6\x97\xA5" "a", 4, 3, 1, walk_stop::reader},
    rule_case{"wide_at_77_fills_the_line", rule_set::today_utf8, 77, "\xE6\x97\xA5" "a",
              "\xE6\x97\xA5\r\na", 4, 1, 1, walk_stop::reader},
    rule_case{"wide_in_pc_text_is_three_glyphs", rule_set::today_pc, 77, "\xE6\x97\xA5",
              "\xE6\x97\r\n\xA5", 3, 1, 1, walk_stop::reader},
    rule_case{"combining_mark_at_the_last_column_stays", rule_set::today_utf8, 78, "a\xCC\x81" "b",
              "a\xCC\x81\r\nb", 4, 1, 1, walk_stop::reader},
    // BS goes a column back, never below 0; a colour sequence and BEL take no
    // column; a lone CR goes to column 0 today and takes a column on the PC.
    // A BS overstrikes the character before it when the same one, or an
    // underscore, follows; a wide one takes two BS. Any other shows as its glyph.
    rule_case{"bs_over_nothing_shows_its_glyph", rule_set::today_utf8, 5, "\bx\b\b",
              "\xE2\x97\x98x", 2, 7, 0, walk_stop::reader},
    rule_case{"bs_of_bold_goes_back_a_column", rule_set::today_utf8, 5, "x\bx.",
              "x\bx.", 4, 7, 0, walk_stop::reader},
    rule_case{"bs_of_underline_goes_back_a_column", rule_set::today_utf8, 5, "_\bx.",
              "_\bx.", 4, 7, 0, walk_stop::reader},
    rule_case{"two_bs_of_a_wide_bold", rule_set::today_utf8, 0, "\xE6\x97\xA5\b\b\xE6\x97\xA5.",
              "\xE6\x97\xA5\b\b\xE6\x97\xA5.", 9, 3, 0, walk_stop::reader},
    rule_case{"six_bs_over_a_word_show_six_glyphs", rule_set::today_utf8, 0, "ab\b\b\b\b\b\bcd",
              "ab\xE2\x97\x98\xE2\x97\x98\xE2\x97\x98\xE2\x97\x98\xE2\x97\x98\xE2\x97\x98" "cd", 10, 10, 0,
              walk_stop::reader},
    rule_case{"bs_over_nothing_in_pc_text_stops_for_its_glyph", rule_set::today_pc, 0, "\bx",
              "", 0, 0, 0, walk_stop::glyph},
    rule_case{"colour_sequence_takes_no_column", rule_set::today_utf8, 76, "\x1B[31mabc\x1B[m",
              "\x1B[31mabc\x1B[m", 11, 79, 0, walk_stop::reader},
    rule_case{"esc_is_a_glyph_on_the_pc", rule_set::pc, 0, "\x1B[31m",
              "\x1B[31m", 5, 5, 0, walk_stop::reader},
    rule_case{"bel_takes_no_column_today", rule_set::today_utf8, 3, "\a",
              "\a", 1, 3, 0, walk_stop::reader},
    rule_case{"bel_takes_a_column_on_the_pc", rule_set::pc, 3, "\a",
              "\a", 1, 4, 0, walk_stop::reader},
    rule_case{"lone_cr_shows_its_glyph_today", rule_set::today_utf8, 10, "ab\rc",
              "ab\xE2\x99\xAA" "c", 4, 14, 0, walk_stop::reader},
    rule_case{"lone_cr_in_pc_text_stops_for_its_glyph", rule_set::today_pc, 10, "ab\rc",
              "ab", 2, 12, 0, walk_stop::glyph},
    rule_case{"lone_cr_takes_a_column_on_the_pc", rule_set::pc, 10, "ab\rc",
              "ab\rc", 4, 14, 0, walk_stop::reader},
    // A newline is written as CR LF, whether the text has LF or CR LF.
    rule_case{"lf_and_cr_lf_end_lines", rule_set::pc, 4, "a\nb\r\nc",
              "a\r\nb\r\nc", 6, 1, 2, walk_stop::reader},
    // What needs the reader or the display loop stops the walk before it.
    rule_case{"cr_held_last_waits_for_the_reader", rule_set::pc, 0, "ab\r",
              "ab", 2, 2, 0, walk_stop::reader},
    rule_case{"ctrl_z_waits_for_the_reader", rule_set::today_utf8, 0, "ab\x1A" "cd",
              "ab", 2, 2, 0, walk_stop::reader},
    rule_case{"character_cut_by_the_end_waits", rule_set::today_utf8, 0, "ab\xE6\x97",
              "ab", 2, 2, 0, walk_stop::reader},
    rule_case{"colour_sequence_cut_by_the_end_waits", rule_set::today_utf8, 0, "ab\x1B[3",
              "ab", 2, 2, 0, walk_stop::reader},
    rule_case{"colour_sequence_needs_the_view", rule_set::today_utf8, 0, "ab\x1B[31m",
              "ab", 2, 2, 0, walk_stop::view, false},
    rule_case{"bs_of_overstrike_needs_the_view", rule_set::today_pc, 0, "ab\bb",
              "ab", 2, 2, 0, walk_stop::view, false},
    rule_case{"bs_at_the_end_waits_for_what_follows", rule_set::today_utf8, 0, "ab\b",
              "ab", 2, 2, 0, walk_stop::reader},
    rule_case{"utf8_needs_the_text_decided", rule_set::today_utf8, 0, "ab\xC3\xA9",
              "ab", 2, 2, 0, walk_stop::decide, true, false},
    rule_case{"a_c1_control_is_two_glyphs", rule_set::today_utf8, 0, "\xC2\x9B" "a",
              "\xC2\x9B" "a", 3, 3, 0, walk_stop::reader},
    // It stops when the lines asked for are shown, also when that is at the
    // end of the bytes held; and when one step more might not fit the room.
    rule_case{"two_lines_asked_for", rule_set::pc, 0, "a\nb\nc\n",
              "a\r\nb\r\n", 4, 0, 2, walk_stop::lines, true, true, 2},
    rule_case{"the_lines_end_with_the_bytes_held", rule_set::pc, 0, "a\nb\n",
              "a\r\nb\r\n", 4, 0, 2, walk_stop::lines, true, true, 2},
    rule_case{"room_for_three_bytes_and_a_step", rule_set::today_pc, 0, "abcdefgh",
              "abcd", 4, 4, 0, walk_stop::room, true, true, 9, 3 + lines::walk_step_most}
), vellix_test::case_name<rule_case>);
// clang-format on

} // namespace

void lines::PrintTo(rule_set set, std::ostream* os)
{
    *os << set_name(set);
}
