// The line rules: what each character of a document does to the line it is
// shown on. Every way of walking a line takes its decisions from here, the
// reference walker and the fast kernels alike, and so does the display loop
// when it takes a character from the reader one at a time.
//
// Two consoles keep two rule sets:
// - the PC's (any locale but UTF-8): every byte takes one column and is
//   written as it is, but NUL, which is dropped, and LF, which ends the line;
// - today's (a UTF-8 locale): the count is the terminal's cursor column. A
//   character takes the columns it has on the screen (two for a wide one,
//   none for a combining mark) and is never split at the fold; a colour
//   sequence takes none, BEL none, a BS of overstrike goes a column back.
//   No byte of a document may hide text: a sequence that would erase the
//   screen is left out, a control of bidirectional text shows as U+FFFD, a
//   lone CR and a BS that overstrikes nothing show as their PC glyphs (step
//   still says what a CR obeyed would do, for the PC's console and its tests).
//   A document is UTF-8 text, or an old PC document whose every byte from 80h
//   up is one character of one column (code page 437).
// In both, a TAB goes to the next multiple of 8 (from a multiple of 8, 8 on),
// and one met past `tab_ends_line` ends the line instead; a character that
// would reach past `last_column` is not written there: the line ends, and the
// character begins the next one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "control_bytes.h"
#include "machine/code_page.h"

namespace lines {

enum class rule_set : std::uint8_t {
    pc,         // the PC's console: one byte one column
    today_pc,   // today's console, a document in code page 437
    today_utf8, // today's console, a document in UTF-8 (or not yet decided)
};

// The screen's rules, from the window's size.
struct line_rules {
    int last_column;   // a character there starts the next line (79 on the PC)
    int tab_ends_line; // a TAB past this column ends the line (73 on the PC)
};

// What a character is, as far as the line is concerned.
enum class char_kind : std::uint8_t {
    shown,     // written, taking its columns (a glyph, a letter, a wide character)
    nul,       // NUL: never written, no column
    tab,       // TAB
    newline,   // LF, or CR LF read as one
    cr,        // a lone CR
    backspace, // BS
    bell,      // BEL
    colour,    // a colour sequence (today's console only)
    erased,    // a sequence that would erase the screen: left out (today's console only)
    replaced,  // shown as a glyph of one column in its place (today's console only): a
               // control of bidirectional text as U+FFFD, a lone CR and a BS that
               // overstrikes nothing as their PC glyphs
};

// The character a BS may overstrike: the last one shown on the line, when it
// is a printable character of one or two columns and nothing else was shown
// after it; size 0 when there is none.
struct struck {
    unsigned char bytes[4] = {};
    std::uint8_t size = 0;
    std::uint8_t columns = 0;
};

// What a BS may overstrike after a shown character of `size` bytes at p,
// taking `columns`: itself when it is printable and takes a column or two.
inline struck struck_by(rule_set set, const unsigned char* p, std::size_t size, int columns)
{
    struck s;
    if (columns < 1 || columns > 2 || size > sizeof s.bytes)
        return s;
    if (size == 1 && (p[0] < 0x20 || p[0] == 0x7F || (p[0] >= 0x80 && set != rule_set::today_pc)))
        return s; // a control's glyph, or a byte that begins no character
    if (size == 2 && utf8_is_c1(p, size))
        return s;
    std::memcpy(s.bytes, p, size);
    s.size = static_cast<std::uint8_t>(size);
    s.columns = static_cast<std::uint8_t>(columns);
    return s;
}

// Whether `count` BS after the character `before`, then the character `after`
// (its bytes; size 0 when none follows), are overstrike, as manual pages and
// printers write it: X BS X (bold), _ BS X and X BS _ (underlined), and a wide
// character, two BS and itself. Anything else would hide what it goes back
// over: each of those BS is shown as a glyph instead.
constexpr bool overstrikes(const struck& before, int count, const unsigned char* after,
                           std::size_t after_size)
{
    if (before.size == 0 || after_size == 0)
        return false;
    bool same = after_size == before.size;
    for (std::size_t k = 0; same && k < after_size; ++k)
        same = after[k] == before.bytes[k];
    if (before.columns == 2)
        return count == 2 && same;
    const bool underscore =
        (before.size == 1 && before.bytes[0] == '_') || (after_size == 1 && after[0] == '_');
    return before.columns == 1 && count == 1 && (same || underscore);
}

// What a character does at a column.
struct line_step {
    bool folds = false;   // the line ends before it: it is read again at the start of the next
    bool ends = false;    // it ends the line (written as a newline)
    bool written = false; // its bytes go to the screen
    int column = 0;       // the column after it
};

// The column a TAB at `column` leaves the count at, before its own column:
// the next multiple of 8, less one (the count is never below 0).
constexpr int tab_stop_less_one(int column)
{
    return column | 7;
}

// Where the count goes after a TAB at `column` that stays on its line; -1
// when the TAB ends the line (past tab_ends_line) or begins the next one
// (its stop is the last column or past it).
constexpr int tab_stays_to(const line_rules& rules, int column)
{
    if (column > rules.tab_ends_line)
        return -1;
    const int stop = tab_stop_less_one(column);
    return stop >= rules.last_column ? -1 : stop + 1;
}

// Whether a character of `columns` at `column` fits on the line (one of no
// column always does).
constexpr bool fits(const line_rules& rules, int column, int columns)
{
    return columns == 0 || column + columns <= rules.last_column;
}

// The whole decision, for a character of `kind` taking `columns` (for a
// shown one) at `column`.
constexpr line_step step(rule_set set, const line_rules& rules, int column, char_kind kind,
                         int columns)
{
    line_step s;
    s.column = column;
    if (kind == char_kind::newline || (kind == char_kind::tab && column > rules.tab_ends_line)) {
        s.ends = true;
        s.written = true;
        s.column = 0;
        return s;
    }
    if (kind == char_kind::tab) {
        // It goes to the next stop, or, when that is the last column or past
        // it, begins the next line.
        const int to = tab_stays_to(rules, column);
        s.folds = to < 0;
        s.written = !s.folds;
        s.column = s.folds ? 0 : to;
        return s;
    }
    if (set == rule_set::pc) {
        // Every byte takes a column, and at the last column begins the next
        // line, NUL included (it is dropped there, on the next line).
        s.folds = column >= rules.last_column;
        if (s.folds) {
            s.column = 0;
            return s;
        }
        s.written = kind != char_kind::nul;
        s.column = column + (s.written ? 1 : 0);
        return s;
    }
    switch (kind) {
    case char_kind::nul:
    case char_kind::erased:
        return s;
    case char_kind::colour:
    case char_kind::bell:
        s.written = true;
        return s;
    case char_kind::cr:
        s.written = true;
        s.column = 0;
        return s;
    case char_kind::backspace: // overstrike: columns is how many BS, taken as one
        s.written = true;
        s.column = column > columns ? column - columns : 0;
        return s;
    default:
        break;
    }
    s.folds = !fits(rules, column, columns);
    s.written = !s.folds;
    s.column = s.folds ? 0 : column + columns;
    return s;
}

// What a single byte is, before the reader's rules join CR LF, find colour
// sequences and UTF-8 characters: the bytes a walker must look at again.
enum class byte_class : std::uint8_t {
    plain, // one byte, one column, shown as it is or as its glyph: no decision
    nul,
    tab,
    lf,
    cr,        // a newline when LF follows, else a lone CR
    end,       // Ctrl-Z: the reader decides whether the text ends there
    backspace, // today's console: a column back, and the document's own view
    bell,      // today's console: no column
    esc,       // today's console: a colour sequence may begin here
    high,      // today's console, UTF-8 text: a character of its width may begin here
};

constexpr byte_class classify(rule_set set, unsigned char byte)
{
    switch (byte) {
    case nul:
        return byte_class::nul;
    case tab:
        return byte_class::tab;
    case lf:
        return byte_class::lf;
    case cr:
        return byte_class::cr;
    case ctrl_z:
        return byte_class::end;
    default:
        break;
    }
    if (set == rule_set::pc)
        return byte_class::plain;
    if (byte == backspace)
        return byte_class::backspace;
    if (byte == bell)
        return byte_class::bell;
    if (byte == esc)
        return byte_class::esc;
    if (set == rule_set::today_utf8 && byte >= 0x80)
        return byte_class::high;
    return byte_class::plain;
}

// classify for every byte, looked up: what the walkers ask of each byte.
struct byte_classes {
    byte_class of[3][256];
};
constexpr byte_classes make_byte_classes()
{
    byte_classes table{};
    for (rule_set set : {rule_set::pc, rule_set::today_pc, rule_set::today_utf8})
        for (int byte = 0; byte < 256; ++byte)
            table.of[static_cast<int>(set)][byte] = classify(set, static_cast<unsigned char>(byte));
    return table;
}
inline constexpr byte_classes classes = make_byte_classes();

inline byte_class class_of(rule_set set, unsigned char byte)
{
    return classes.of[static_cast<int>(set)][byte];
}

// The largest byte below 80h that is not plain, in each rule set: a fast
// path may take every byte above it (below 80h, or any in the PC's and code
// page 437 text) as plain without a look-up.
constexpr unsigned char highest_low_candidate(rule_set set)
{
    return set == rule_set::pc ? ctrl_z : esc;
}

} // namespace lines
