// Seeded random documents and key scripts, run through the whole pager on the
// scripted machine and through a reference written here from scratch: the
// text reader, the display loop one byte at a time, the prompt with its keys,
// the new-file key and the escapes as far as the scripted machine shows them.
// The pager copies runs of plain bytes as blocks; the reference never does,
// so the two agreeing byte for byte says the shortcut changes nothing. On top
// of that the reference's screen must hold each document's text whole and in
// order, no line may pass the last column, and every chunk must hold the
// lines its command asked for. A failing case is shrunk and printed with its
// seed; VELLIX_PROPERTY_SEED=N runs that seed alone, and
// VELLIX_PROPERTY_CASES=N changes how many seeds each test tries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/characters.h"
#include "lines/kernel.h"
#include "machine/dos.h"
#include "machine/fake/fake.h"
#include "pager/pager.h"
#include "program_test.h"

namespace {

// ---------------------------------------------------------------- the cases

struct document {
    std::string name;
    std::string bytes;
};

struct paging_case {
    std::vector<document> documents; // the named files, in order
    bool from_stdin = false;         // no names: documents[0] is standard input, the rest
                                     // are files that only a typed name opens
    bool comspec = false;            // COMSPEC set (unset, the system's interpreter runs)
    bool memory_short = false;       // too little memory free, so no command starts
    std::string editor;              // EDITOR, unset when empty
    std::vector<std::uint16_t> keys; // full key codes; most generated scripts end with q
    std::size_t read_limit = 0;      // the most one read returns (0: no limit)
    bool stdout_device = true;       // standard output the console, or a file
    bool mono = false;               // the monochrome adapter
    int columns = 80;                // the window
    int rows = 25;
    bool utf8 = false;           // a console that takes UTF-8: a terminal of today
    bool widths_unknown = false; // the console's widths of characters not asked before the run
};

// splitmix64: the same sequence from a seed on every machine and library.
class random_source {
  public:
    explicit random_source(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next()
    {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
    int between(int low, int high) { return low + below(high - low + 1); }
    bool chance(int percent) { return below(100) < percent; }

  private:
    std::uint64_t state_;
};

char printable(random_source& rng)
{
    return static_cast<char>(rng.between(' ', '~'));
}

std::string printable_run(random_source& rng, int size)
{
    std::string run;
    for (int i = 0; i < size; ++i)
        run += printable(rng);
    return run;
}

// Text with everything the reader and the loop decide on: line ends of all
// three kinds, TABs near the wrap column, NUL, control bytes, bytes 128-255,
// lines of exactly 78 to 81 characters and lines far longer than the screen.
std::string random_document(random_source& rng, std::size_t size)
{
    std::string doc;
    while (doc.size() < size) {
        switch (rng.below(16)) {
        case 0:
        case 1:
        case 2:
        case 3:
            doc += printable_run(rng, rng.between(1, 12));
            doc += ' ';
            break;
        case 4:
            doc += '\n';
            break;
        case 5:
            doc += "\r\n";
            break;
        case 6:
            doc += '\r';
            break;
        case 7:
            doc += '\t';
            break;
        case 8:
            doc += '\0';
            break;
        case 9:
            for (int i = rng.between(1, 4); i > 0; --i)
                doc += static_cast<char>(rng.between(128, 255));
            break;
        case 10: {
            static const char controls[] = {1, 2, 7, 8, 11, 12, 14, 27, 31, 127};
            doc += controls[rng.below(sizeof controls)];
            break;
        }
        case 11:
            doc += printable_run(rng, rng.between(60, 260));
            break;
        case 12:
            doc += printable_run(rng, rng.between(78, 81));
            doc += rng.chance(50) ? "\n" : "\r\n";
            break;
        case 13:
            // A TAB where the loop's rule changes: columns 64 to 79.
            doc += '\n' + printable_run(rng, rng.between(64, 79)) + '\t' + printable_run(rng, 3);
            break;
        case 14:
            doc += std::string(static_cast<std::size_t>(rng.between(1, 6)), '\t');
            break;
        default:
            doc += "\r\r\n";
            break;
        }
    }
    if (rng.chance(12)) {
        // Nothing from here on may ever be shown.
        std::size_t at = static_cast<std::size_t>(rng.below(static_cast<int>(doc.size()) + 1));
        doc.insert(at, "\x1a" + printable_run(rng, 5) + "\r\n");
    }
    if (rng.chance(10))
        doc += '\r';
    return doc;
}

// Text for a terminal of today: all that random_document holds but bytes
// from 128 up, and characters of every width, colour sequences and their
// look-alikes, overstrike, and lines that reach the fold with a wide
// character or a mark. Either UTF-8 text, every character in it whole, or
// PC text whose bytes from 128 up never make a UTF-8 character, so that
// whichever block of it the reader decides on, it decides the same.
std::string random_today_document(random_source& rng, std::size_t size, bool pc)
{
    static const char* const characters[] = {
        "\xC3\xA9",     "\xC3\xBC", "\xE6\x97\xA5", "\xE6\x9C\xAC", "\xED\x95\x9C",
        "\xEF\xBC\xA1", "\xCC\x81", "\xE2\x80\x8B", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
        "\xCD\xB8",     "\xC2\x9B", "\xC2\xA0",     "\xE2\x94\x80",
    };
    static const char* const sequences[] = {
        "\x1b[m",  "\x1b[0m", "\x1b[1;31m", "\x1b[38;5;208m", "\x1b[48;2;0;0;0m", "\x1b[2J",
        "\x1b[6n", "\x1b[",   "\x1b[31",    "\x1b]0;t\x07",   "\x1b[4:3m",        "\x1b[33m",
    };
    auto character = [&] {
        if (pc) {
            static const int strays[] = {0x80, 0x9B, 0xB0, 0xB3, 0xBA, 0xBF,
                                         0xC0, 0xC1, 0xF5, 0xFE, 0xFF};
            return std::string(
                1, static_cast<char>(strays[rng.below(sizeof strays / sizeof strays[0])]));
        }
        return std::string(characters[rng.below(sizeof characters / sizeof characters[0])]);
    };
    std::string doc;
    while (doc.size() < size) {
        switch (rng.below(18)) {
        case 0:
        case 1:
        case 2:
            doc += printable_run(rng, rng.between(1, 12));
            doc += ' ';
            break;
        case 3:
            doc += rng.chance(70) ? "\n" : "\r\n";
            break;
        case 4:
            doc += rng.chance(50) ? "\r" : "\t";
            break;
        case 5:
            doc += rng.chance(50) ? '\0' : '\a';
            break;
        case 6:
        case 7:
            for (int i = rng.between(1, 6); i > 0; --i)
                doc += character();
            break;
        case 8:
            doc += sequences[rng.below(sizeof sequences / sizeof sequences[0])];
            break;
        case 9: {
            // Overstrike: bold, underlined, or a character written over another.
            std::string c = rng.chance(30) ? character() : std::string(1, printable(rng));
            doc += rng.chance(50) ? c + "\b" + c : rng.chance(50) ? "_\b" + c : c + "\b";
            break;
        }
        case 10: {
            static const char controls[] = {1, 2, 8, 11, 12, 14, 27, 31, 127};
            doc += controls[rng.below(sizeof controls)];
            break;
        }
        case 11:
            doc += printable_run(rng, rng.between(60, 200));
            break;
        case 12:
            // A line that reaches the fold with a character of its own.
            doc +=
                '\n' + printable_run(rng, rng.between(75, 80)) + character() + character() + '\n';
            break;
        case 13:
            doc += '\n' + printable_run(rng, rng.between(75, 80)) +
                   sequences[rng.below(sizeof sequences / sizeof sequences[0])] + "ab\n";
            break;
        case 14:
            doc += '\n' + printable_run(rng, rng.between(64, 79)) + '\t' + character();
            break;
        case 15:
            for (int i = rng.between(20, 60); i > 0; --i)
                doc += character();
            break;
        case 16:
            doc += '\n' + printable_run(rng, rng.between(76, 79)) + "\bx\by\n";
            break;
        default:
            doc += "\x1b[" + std::string(static_cast<std::size_t>(rng.between(58, 64)), '1') + "m";
            break;
        }
    }
    if (rng.chance(10)) {
        // A Ctrl-Z: a character in today's console, where bytes follow it,
        // put between characters so that every character stays whole.
        std::size_t at = static_cast<std::size_t>(rng.below(static_cast<int>(doc.size()) + 1));
        while (at > 0 && at < doc.size() && (static_cast<unsigned char>(doc[at]) & 0xC0) == 0x80)
            --at;
        doc.insert(at, "\x1a" + printable_run(rng, 5) + "\r\n");
    }
    if (rng.chance(10))
        doc += std::string(static_cast<std::size_t>(rng.between(1, 3)), '\x1a'); // the end mark
    return doc;
}

// Prose and source as most text with TABs is: words with TABs between
// them, lines indented by runs of TABs, lines of every length up to more
// than two of the screen's, so that whole blocks of 64 bytes hold nothing
// but plain bytes, TABs and newlines; now and then a byte that needs
// another way (a CR LF, a character, a BEL), where the ways take turns.
std::string random_tab_document(random_source& rng, std::size_t size, bool utf8)
{
    std::string doc;
    while (doc.size() < size) {
        std::string line(static_cast<std::size_t>(rng.chance(40) ? rng.between(0, 5) : 0), '\t');
        const auto length =
            static_cast<std::size_t>(rng.chance(5) ? rng.between(200, 1200) : rng.between(0, 200));
        while (line.size() < length) {
            line += printable_run(rng, rng.between(1, 10));
            line += rng.chance(30) ? (rng.chance(15) ? "\t\t" : "\t") : " ";
        }
        if (rng.chance(4))
            line += utf8 ? "\xC3\xA9" : "\x82";
        if (rng.chance(2))
            line += '\a';
        doc += line;
        doc += rng.chance(3) ? "\r\n" : "\n";
    }
    return doc;
}

// Manual pages and coloured text as a program writes them to a pipe: lines
// of words, some bold (each letter, BS, the letter again) or underlined (an
// underscore, BS, the letter), some in colour sequences, so that whole
// blocks of 64 bytes hold nothing but plain bytes, BS and newlines; BS at
// the start of a line and in runs that reach it, overstrike at the fold,
// lines longer than the screen's, now and then a TAB or a character.
std::string random_manual_document(random_source& rng, std::size_t size, bool utf8)
{
    static const char* const sequences[] = {"\x1b[1m", "\x1b[m", "\x1b[31m", "\x1b[0;32m",
                                            "\x1b[38;5;208m"};
    std::string doc = "a\ba\n";
    while (doc.size() < size) {
        const auto length =
            static_cast<std::size_t>(rng.chance(10) ? rng.between(80, 300) : rng.between(0, 90));
        std::string line(static_cast<std::size_t>(rng.chance(50) ? rng.between(0, 8) : 0), ' ');
        if (rng.chance(5))
            line += std::string(static_cast<std::size_t>(rng.between(1, 3)), '\b');
        if (rng.chance(20)) {
            // Overstrike at or about the last column of a screen 80, 100 or
            // 132 wide.
            static const int widths[] = {80, 100, 132};
            const int width = widths[rng.below(3)];
            static const char* const strokes[] = {"x\b", "x\bx", "_\bx", "x\b\b", "xy\b\by"};
            line += printable_run(rng, rng.between(width - 4, width + 1)) + strokes[rng.below(5)];
            if (rng.chance(50)) {
                doc += line + '\n';
                continue;
            }
        }
        while (line.size() < length) {
            const std::string word = printable_run(rng, rng.between(1, 10));
            switch (rng.below(8)) {
            case 0:
            case 1:
                for (char c : word)
                    line += std::string{c, '\b', c};
                break;
            case 2:
                for (char c : word)
                    line += std::string{'_', '\b', c};
                break;
            case 3:
                line += word + std::string(static_cast<std::size_t>(rng.between(1, 12)), '\b');
                break;
            case 4:
                if (rng.chance(20)) {
                    line += sequences[rng.below(sizeof sequences / sizeof sequences[0])] + word +
                            "\x1b[m";
                    break;
                }
                [[fallthrough]];
            default:
                line += word;
                break;
            }
            if (line.size() < length || rng.chance(70))
                line += rng.chance(3) ? "\t" : rng.chance(2) && utf8 ? "\xC3\xA9" : " ";
        }
        doc += line;
        doc += rng.chance(2) ? "\r\n" : "\n";
    }
    return doc;
}

// Coloured text as version control and compilers write it: short lines
// with colour sequences of every length at their starts and ends and among
// the words, TABs at the starts, so that whole blocks of 64 bytes hold
// nothing but plain bytes, TABs, newlines and colour sequences, and the
// sequences run across the blocks' ends at every byte. Lines that reach the
// last column of a screen 79, 80, 100 or 132 wide with a sequence just
// before it, at it or after it; now and then an ESC that begins no colour
// sequence (another sequence, one too long, one cut short by a newline or
// by the document's end), BS, a CR LF or a character; TABs about the last
// column.
std::string random_colour_document(random_source& rng, std::size_t size, bool utf8)
{
    static const char* const sequences[] = {"\x1b[m",           "\x1b[1m",    "\x1b[33m",
                                            "\x1b[1;36m",       "\x1b[0;32m", "\x1b[38;5;208m",
                                            "\x1b[48;2;1;2;3m", "\x1b[4:3m"};
    static const char* const strays[] = {"\x1b(B", "\x1b[2K", "\x1b[?25h", "\x1b]0;t\x07",
                                         "\x1b",   "\x1b[",   "\x1b[31",   "\x1b[1;",
                                         "\x1bm",  "\x1b[1x"};
    auto sequence = [&] {
        if (rng.chance(5)) // from the shortest to past the longest
            return "\x1b[" +
                   std::string(static_cast<std::size_t>(rng.between(0, 64)),
                               rng.chance(50) ? '1' : ';') +
                   "m";
        return std::string(sequences[rng.below(sizeof sequences / sizeof sequences[0])]);
    };
    std::string doc = sequence();
    while (doc.size() < size) {
        std::string line(static_cast<std::size_t>(rng.chance(40) ? rng.between(1, 3) : 0), '\t');
        if (rng.chance(60))
            line = sequence() + (rng.chance(50) ? "+" : "") + line;
        static const int widths[] = {79, 80, 100, 132};
        if (rng.chance(8)) {
            // A sequence about the last column.
            const int width = widths[rng.below(4)];
            line += printable_run(rng, rng.between(width - 3, width + 1));
            for (int i = rng.between(1, 3); i > 0; --i)
                line += sequence();
            line += printable_run(rng, rng.between(0, 3));
        } else if (rng.chance(8)) {
            // A TAB that stays, ends the line or is read again on the next
            // one, after colour, and text on to the next fold.
            const int width = widths[rng.below(4)];
            line += printable_run(rng, rng.between(width - 12, width)) + sequence() + "\t" +
                    printable_run(rng, rng.between(width - 10, width + 2));
        }
        const auto length =
            static_cast<std::size_t>(rng.chance(5) ? rng.between(80, 300) : rng.between(0, 70));
        while (line.size() < length) {
            switch (rng.below(10)) {
            case 0:
            case 1:
                line += sequence() + printable_run(rng, rng.between(1, 10)) + "\x1b[m";
                break;
            case 2:
                line += rng.chance(30) ? "\t" : sequence();
                break;
            case 3:
                if (rng.chance(10)) {
                    line += strays[rng.below(sizeof strays / sizeof strays[0])];
                    break;
                }
                if (rng.chance(5)) {
                    line += rng.chance(50) ? "x\bx" : utf8 ? "\xC3\xA9" : "\xB0";
                    break;
                }
                [[fallthrough]];
            default:
                line += printable_run(rng, rng.between(1, 10)) + " ";
                break;
            }
        }
        if (rng.chance(50))
            line += "\x1b[m";
        doc += line;
        doc += rng.chance(3) ? "\r\n" : "\n";
    }
    if (rng.chance(10))
        doc += strays[rng.below(sizeof strays / sizeof strays[0])];
    return doc;
}

// Latin, Greek and Cyrillic prose: words with accented letters among ASCII
// at any byte of a block of 64 and at the fold, now and then a TAB and a
// character whose lead has others that are no simple letters (a C1
// control's, a combining mark's, Hebrew's) or one of three bytes, and lines
// longer than the screen's.
std::string random_latin_document(random_source& rng, std::size_t size)
{
    static const char* const letters[] = {"\xC3\xA9", "\xC3\xB6", "\xC5\x93", "\xC4\x8D",
                                          "\xCE\xB1", "\xD0\xB6", "\xD1\x8F", "\xCB\x86"};
    static const char* const others[] = {"\xC2\xA0", "\xC2\x85", "\xCC\x81", "\xD7\x90",
                                         "\xE2\x80\x94"};
    std::string doc;
    while (doc.size() < size) {
        const auto length =
            static_cast<std::size_t>(rng.chance(30) ? rng.between(80, 400) : rng.between(0, 100));
        std::string line;
        while (line.size() < length) {
            if (rng.chance(20))
                line += letters[rng.below(8)];
            else if (rng.chance(1))
                line += rng.chance(50) ? "\t" : others[rng.below(5)];
            else
                line += printable(rng);
        }
        doc += line;
        doc += rng.chance(3) ? "\r\n" : "\n";
    }
    return doc;
}

// Text as the bulk benchmark's mixed text: words among characters of two
// and three bytes of one and two columns (and now and then one of no
// column, a C1 control's or one of four bytes), TABs between words and at a
// line's start, lines cut from a long run at any byte, so that some begin
// with a lone continuation byte or end in a cut character, and now and
// then East Asian text dense enough for its own loop.
std::string random_mixed_document(random_source& rng, std::size_t size)
{
    static const char* const common[] = {
        "\xC3\xA9",     "\xC3\xBC",     "\xC3\x9F",     "\xC2\xBD",     "\xC2\xA0",    "\xC2\xBF",
        "\xE2\x80\x94", "\xE2\x82\xAC", "\xE6\x97\xA5", "\xE6\x9C\xAC", "\xEF\xBC\xA1"};
    static const char* const rare[] = {"\xCC\x81", "\xE2\x80\x8B", "\xC2\x85", "\xF0\x9F\x98\x80",
                                       "\xC2\xAD"};
    std::string pool;
    while (pool.size() < 6000) {
        const int letters = rng.between(1, 10);
        for (int i = 0; i < letters; ++i) {
            if (rng.chance(8))
                pool += common[rng.below(sizeof common / sizeof common[0])];
            else if (rng.chance(1))
                pool += rare[rng.below(sizeof rare / sizeof rare[0])];
            else
                pool += static_cast<char>(rng.between('a', 'z'));
        }
        if (rng.chance(1))
            for (int i = rng.between(4, 20); i > 0; --i)
                pool += "\xE6\x97\xA5\xE6\x9C\xAC";
        pool += rng.chance(4) ? "\t" : rng.chance(10) ? ". " : " ";
    }
    std::string doc = "\xC3\xA9\n";
    while (doc.size() < size) {
        const auto length =
            static_cast<std::size_t>(rng.chance(5) ? rng.between(200, 700) : rng.between(0, 200));
        std::string line(
            static_cast<std::size_t>(length != 0 && rng.chance(15) ? rng.between(1, 3) : 0), '\t');
        line += pool.substr(
            static_cast<std::size_t>(rng.below(static_cast<int>(pool.size() - 700))), length);
        doc += line;
        doc += rng.chance(5) ? "\r\n" : "\n";
    }
    return doc;
}

// Bytes that take no column, exactly `size` of them: colour sequences of
// several lengths, BELs for the rest.
std::string no_columns(std::size_t size)
{
    static const char* const sequences[] = {"\x1b[1m", "\x1b[38;5;208m", "\x1b[m",
                                            "\x1b[0;1;4;33;44m"};
    std::string run;
    for (std::size_t k = 0; run.size() + std::string_view(sequences[k % 4]).size() <= size; ++k)
        run += sequences[k % 4];
    run.resize(size, '\a');
    return run;
}

// Lines that pack hundreds of bytes into a screen line: colour sequences of
// every length, BELs, combining marks and characters of every size between
// few columns' worth of text, so that the block path of a terminal of today
// meets byte 128 of a pass (where it hands back) inside a character or a
// sequence, and the reader's reads end inside them too; TABs and overstrike
// after them, and wide characters up to the fold. Each line begins with a
// byte that block path starts at. PC text as random_today_document makes it.
std::string random_dense_today_document(random_source& rng, std::size_t size, bool pc)
{
    static const char* const characters[] = {
        "\xC3\xA9",         "\xE2\x94\x80", "\xE6\x97\xA5", "\xEF\xBC\xA1",
        "\xF0\x9F\x98\x80", "\xCC\x81",     "\xE2\x80\x8B",
    };
    static const int strays[] = {0x80, 0x9B, 0xB0, 0xB3, 0xBA, 0xBF, 0xC0, 0xC1, 0xF5, 0xFE, 0xFF};
    auto character = [&] {
        if (pc)
            return std::string(
                1, static_cast<char>(strays[rng.below(sizeof strays / sizeof strays[0])]));
        return std::string(characters[rng.below(sizeof characters / sizeof characters[0])]);
    };
    auto sequence = [&] {
        switch (rng.below(4)) {
        case 0:
            return std::string("\x1b[m");
        case 1:
            return std::string("\x1b[1;31m");
        case 2:
            return "\x1b[38;5;" + std::to_string(rng.below(256)) + "m";
        default: // up to the longest there is
            return "\x1b[" + std::string(static_cast<std::size_t>(rng.between(1, 61)), '1') + "m";
        }
    };
    static const char* const starts[] = {"\x1b[m", "\a", "\b", "\x1b[1m\t"};
    std::string doc;
    while (doc.size() < size) {
        doc += starts[rng.below(4)];
        doc += printable_run(rng, rng.below(8));
        doc += no_columns(static_cast<std::size_t>(rng.between(40, 140)));
        for (int i = rng.between(10, 80); i > 0; --i) {
            switch (rng.below(12)) {
            case 0:
            case 1:
            case 2:
                doc += character();
                break;
            case 3:
            case 4:
                doc += sequence();
                break;
            case 5:
                doc += '\a';
                break;
            case 6:
                doc += rng.chance(70) ? "\t" : "\b";
                break;
            case 7:
                doc += rng.chance(50) ? "_\b" + character() : character() + "\b" + character();
                break;
            case 8:
                // Wide characters on to the fold and past it.
                for (int k = rng.between(5, 45); k > 0; --k)
                    doc += pc ? character() : rng.chance(80) ? "\xE6\x97\xA5" : "\xEF\xBC\xA1\a";
                break;
            case 9:
                doc += no_columns(static_cast<std::size_t>(rng.between(1, 70)));
                break;
            default:
                doc += printable_run(rng, rng.between(1, 12));
                break;
            }
        }
        switch (rng.below(4)) {
        case 0:
            break; // on into the next line
        case 1:
            doc += "\r\n";
            break;
        default:
            doc += '\n';
            break;
        }
    }
    return doc;
}

std::size_t random_size(random_source& rng)
{
    switch (rng.below(10)) {
    case 0:
        return 0;
    case 1:
    case 2:
    case 3:
        return static_cast<std::size_t>(rng.between(1, 200));
    default:
        return static_cast<std::size_t>(rng.between(200, 4000));
    }
}

const std::vector<std::string> document_names = {"a.txt", "b", "notes 2.doc", "100%s.txt"};

std::vector<document> random_documents(random_source& rng, int count, std::size_t size = 0)
{
    std::vector<document> documents;
    for (int i = 0; i < count; ++i)
        documents.push_back({document_names[static_cast<std::size_t>(i)],
                             random_document(rng, size != 0 ? size : random_size(rng))});
    return documents;
}

std::vector<document> random_today_documents(random_source& rng, int count)
{
    std::vector<document> documents;
    for (int i = 0; i < count; ++i)
        documents.push_back({document_names[static_cast<std::size_t>(i)],
                             random_today_document(rng, random_size(rng), rng.chance(30))});
    return documents;
}

// Keys that the key table has no row for: each rings the bell.
const std::vector<std::uint16_t> bell_keys = {'x', 'Z', '%', 27,     9,      1,     127,
                                              200, 255, 0,   0x4800, 0x3B00, 0x011B};

// A key with a scan code in the high byte now and then: only the low byte
// may count.
std::uint16_t with_scan_code(random_source& rng, unsigned char key)
{
    if (rng.chance(10))
        return static_cast<std::uint16_t>(rng.between(1, 255) << 8 | key);
    return key;
}

void add_digits(random_source& rng, std::vector<std::uint16_t>& keys, int count)
{
    for (int i = 0; i < count; ++i)
        keys.push_back(with_scan_code(rng, static_cast<unsigned char>('0' + rng.below(10))));
}

// A count typed before a command, with the slips a user makes: a fourth
// digit, Backspace (also with nothing left to take back), a cancel, a key
// without an action in between.
void add_count(random_source& rng, std::vector<std::uint16_t>& keys)
{
    int kind = rng.below(20);
    if (kind < 8)
        return;
    if (kind < 15) {
        add_digits(rng, keys, rng.between(1, 3));
    } else if (kind == 15) {
        add_digits(rng, keys, 4);
        add_digits(rng, keys, rng.between(0, 2));
    } else if (kind == 16) {
        add_digits(rng, keys, rng.between(1, 3));
        for (int i = rng.between(1, 4); i > 0; --i)
            keys.push_back(with_scan_code(rng, 8));
        add_digits(rng, keys, rng.between(0, 2));
    } else if (kind == 17) {
        add_digits(rng, keys, rng.between(1, 3));
        keys.push_back(with_scan_code(rng, 7));
        add_digits(rng, keys, rng.between(0, 1));
    } else if (kind == 18) {
        add_digits(rng, keys, rng.between(1, 2));
        keys.push_back(
            bell_keys[static_cast<std::size_t>(rng.below(static_cast<int>(bell_keys.size())))]);
        add_digits(rng, keys, rng.between(0, 1));
    } else {
        keys.push_back(with_scan_code(rng, 8));
    }
}

void add_display_command(random_source& rng, std::vector<std::uint16_t>& keys)
{
    static const unsigned char commands[] = {' ', ' ', ' ', 13, 13, 10, 'h', 'H'};
    add_count(rng, keys);
    keys.push_back(with_scan_code(rng, commands[rng.below(sizeof commands)]));
}

// Keys that only page on: display commands, counts, bells, the version.
// Enough spaces with large counts follow to reach the end of the last
// document, so the text can be checked whole.
std::vector<std::uint16_t> straight_keys(random_source& rng, int documents)
{
    std::vector<std::uint16_t> keys;
    for (int i = rng.between(0, 30); i > 0; --i) {
        int kind = rng.below(20);
        if (kind == 0)
            keys.push_back(with_scan_code(rng, rng.chance(50) ? 'v' : 'V'));
        else if (kind == 1)
            keys.push_back(
                bell_keys[static_cast<std::size_t>(rng.below(static_cast<int>(bell_keys.size())))]);
        else
            add_display_command(rng, keys);
    }
    for (int i = 0; i <= documents; ++i)
        for (char c : std::string("999 "))
            keys.push_back(static_cast<unsigned char>(c));
    keys.push_back('q');
    return keys;
}

void add_text(std::vector<std::uint16_t>& keys, std::string_view text)
{
    for (unsigned char c : text)
        keys.push_back(c);
}

// A name typed after f: one that exists, one that does not, nothing, a slip
// taken back, an entry given up, a key without a character, or more than the
// 115 characters it takes (the rest ring the bell).
void add_typed_name(random_source& rng, std::vector<std::uint16_t>& keys)
{
    const std::string& name = document_names[static_cast<std::size_t>(
        rng.below(static_cast<int>(document_names.size())))];
    const std::string enter = rng.chance(70) ? "\r" : "\n";
    switch (rng.below(11)) {
    case 0:
        add_text(keys, "nothing.txt" + enter);
        break;
    case 1:
        add_text(keys, enter);
        break;
    case 2:
        add_text(keys, "\b");
        break;
    case 3:
        add_text(keys, name.substr(0, 2) + "\a");
        break;
    case 4:
        add_text(keys, "zz\b\b" + name + enter);
        break;
    case 5:
        // Longer than the entry takes: the rest rings, Enter still ends it.
        add_text(keys, std::string(rng.between(60, 130), 'w') + " v" + enter);
        break;
    case 6:
        add_text(keys, name + "\b" + name.back() + enter);
        break;
    case 7:
        // A key without a character ends the name there.
        add_text(keys, name + std::string(1, '\0') + "zz" + enter);
        break;
    default:
        add_text(keys, name + enter);
        break;
    }
}

// A command typed after !, and the answer to the question that standard
// input mode asks before it runs one.
void add_typed_command(random_source& rng, std::vector<std::uint16_t>& keys, bool from_stdin)
{
    switch (rng.below(6)) {
    case 0:
        add_text(keys, "\r");
        break;
    case 1:
        add_text(keys, "\b");
        break;
    case 2:
        add_text(keys, "ls\a");
        break;
    case 3:
        keys.push_back(0); // a key without a character ends the text there
        add_text(keys, "x\r");
        break;
    default:
        add_text(keys, rng.chance(50) ? "ls -l\r" : "echo 'a b'\n");
        break;
    }
    if (from_stdin) {
        static const char answers[] = {'y', 'y', 'Y', 'n', '\r', 'x'};
        keys.push_back(static_cast<unsigned char>(answers[rng.below(sizeof answers)]));
    }
}

// Every key the reference knows, the ones that move back and between files
// included, and with `escapes` the new-file key, ! and e too.
std::vector<std::uint16_t> any_keys(random_source& rng, bool escapes = false,
                                    bool from_stdin = false)
{
    std::vector<std::uint16_t> keys;
    for (int i = rng.between(1, 40); i > 0; --i) {
        int kind = rng.below(escapes ? 52 : 40);
        if (kind < 3)
            keys.push_back(with_scan_code(rng, rng.chance(70) ? 'r' : 'R'));
        else if (kind < 5)
            keys.push_back(with_scan_code(rng, rng.chance(70) ? 'p' : 'P'));
        else if (kind < 6)
            keys.push_back(with_scan_code(rng, rng.chance(70) ? 'n' : 'N'));
        else if (kind < 9)
            keys.push_back(with_scan_code(rng, '?'));
        else if (kind < 11)
            keys.push_back(with_scan_code(rng, rng.chance(50) ? 'v' : 'V'));
        else if (kind < 13)
            keys.push_back(
                bell_keys[static_cast<std::size_t>(rng.below(static_cast<int>(bell_keys.size())))]);
        else if (kind < 16)
            add_digits(rng, keys, rng.between(1, 3)); // for whatever key comes next
        else if (kind < 40)
            add_display_command(rng, keys);
        else if (kind < 45) {
            keys.push_back(with_scan_code(rng, rng.chance(70) ? 'f' : 'F'));
            add_typed_name(rng, keys);
        } else if (kind < 50) {
            keys.push_back(with_scan_code(rng, '!'));
            add_typed_command(rng, keys, from_stdin);
        } else {
            keys.push_back(with_scan_code(rng, rng.chance(70) ? 'e' : 'E'));
        }
    }
    // Now and then the keys run out instead: whatever the pager wrote must be
    // on the screen before it waits for the next key.
    if (!rng.chance(15))
        keys.push_back('q');
    return keys;
}

// No EDITOR, an ordinary one, or one too long for a command line.
std::string random_editor(random_source& rng)
{
    switch (rng.below(4)) {
    case 0:
        return "vi";
    case 1:
        return "/usr/bin/" + std::string(200, 'e');
    default:
        return "";
    }
}

void vary_machine(random_source& rng, paging_case& c)
{
    static const std::size_t limits[] = {0, 0, 1, 2, 7, 4096};
    c.read_limit = limits[rng.below(sizeof limits / sizeof limits[0])];
    c.stdout_device = rng.chance(50);
    c.mono = rng.chance(20);
    static const int windows[][2] = {{80, 25},  {80, 25}, {80, 25},  {80, 24},
                                     {60, 20},  {40, 10}, {20, 3},   {132, 50},
                                     {100, 20}, {79, 25}, {132, 43}, {200, 60}};
    const auto& window = windows[rng.below(sizeof windows / sizeof windows[0])];
    c.columns = window[0];
    c.rows = window[1];
}

// ------------------------------------------------------------ the reference

constexpr int end_of_data = -1;

// One open input, read one character at a time: CR LF as LF, a lone CR (the
// last byte of the data too) as CR, nothing from a Ctrl-Z on.
struct reader {
    const std::string* bytes = nullptr;
    bool is_stdin = false;
    bool end_mark_at_end_only =
        false;                 // today's console: a Ctrl-Z with other bytes after it is a character
    std::int64_t position = 0; // the next byte not yet delivered
    std::int64_t last_from = 0; // where the last character delivered began
    int pushed = -1;
    std::int64_t pushed_from = 0;

    int byte_at(std::int64_t at) const
    {
        if (at < 0 || at >= static_cast<std::int64_t>(bytes->size()))
            return end_of_data;
        return static_cast<unsigned char>((*bytes)[static_cast<std::size_t>(at)]);
    }

    int read()
    {
        if (pushed >= 0) {
            int ch = pushed;
            pushed = -1;
            return ch;
        }
        int byte = byte_at(position);
        if (byte == end_of_data)
            return end_of_data;
        if (byte == 26) {
            bool more = false;
            for (std::int64_t at = position + 1;
                 at < static_cast<std::int64_t>(bytes->size()) && !more; ++at)
                more = byte_at(at) != 26;
            if (!end_mark_at_end_only || !more)
                return end_of_data;
        }
        last_from = position++;
        if (byte == 13 && byte_at(position) == 10) {
            ++position;
            return 10;
        }
        return byte;
    }

    // A character that came from the data goes back to where it began; the
    // 0 the loop pushes back after the end of the data holds no place of its
    // own, and stands where reading stands.
    void push_back(int ch, bool from_data)
    {
        pushed_from = from_data ? last_from : tell();
        pushed = ch;
    }

    std::int64_t tell() const
    {
        if (is_stdin)
            return -1;
        return pushed >= 0 || !pushed_unit.empty() ? pushed_from : position;
    }

    void seek(std::int64_t offset)
    {
        if (is_stdin)
            return;
        pushed = -1;
        pushed_unit.clear();
        position = offset;
    }

    // --- In a terminal of today: whole characters and colour sequences.

    int code_page = 0;          // 437 or 65001 once a byte from 128 up was read
    bool document_view = false; // met colour, overstrike or PC text
    std::string pushed_unit;    // a character pushed back whole

    struct unit {
        std::string bytes; // empty at the end of the data
        bool colour = false;
        bool erase = false; // a sequence that would erase the screen: left out
    };

    // A sequence that erases (ESC [ K, ESC [ J, with 0 to 2, or for J 3,
    // between) at `at`: its size, or 0.
    std::size_t erase_at(std::int64_t at) const
    {
        if (byte_at(at + 1) != '[')
            return 0;
        const int third = byte_at(at + 2);
        if (third == 'K' || third == 'J')
            return 3;
        const int fourth = byte_at(at + 3);
        if (third >= '0' && third <= '2' && (fourth == 'K' || fourth == 'J'))
            return 4;
        return third == '3' && fourth == 'J' ? 4 : 0;
    }

    // A colour sequence at `at`: its size, or 0.
    std::size_t colour_at(std::int64_t at) const
    {
        if (byte_at(at + 1) != '[')
            return 0;
        for (std::int64_t k = 2; k < 64; ++k) {
            const int b = byte_at(at + k);
            if (b == 'm')
                return static_cast<std::size_t>(k + 1);
            if (!((b >= '0' && b <= '9') || b == ';' || b == ':'))
                return 0;
        }
        return 0;
    }

    // A UTF-8 character at `at`, decoded by its value: its size, or 0 for a
    // byte that begins none (a C1 control included); and its code point.
    std::size_t character_at(std::int64_t at, char32_t& value) const
    {
        const int lead = byte_at(at);
        const std::size_t size = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        if (size == 0 || lead > 0xF7)
            return 0;
        value = static_cast<char32_t>(lead & (0x7F >> size));
        for (std::size_t k = 1; k < size; ++k) {
            const int next = byte_at(at + static_cast<std::int64_t>(k));
            if (next < 0 || (next & 0xC0) != 0x80)
                return 0;
            value = value << 6 | static_cast<char32_t>(next & 0x3F);
        }
        static const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (value < least[size] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF) ||
            (value >= 0x80 && value <= 0x9F))
            return 0;
        return size;
    }

    // Which text the document is: PC text when more of its bytes from 128 up
    // lie outside well-formed UTF-8 than inside.
    int code_page_of_document() const
    {
        std::size_t inside = 0;
        std::size_t outside = 0;
        for (std::int64_t at = 0; at < static_cast<std::int64_t>(bytes->size());) {
            if (byte_at(at) < 0x80) {
                ++at;
                continue;
            }
            char32_t value = 0;
            std::size_t size = character_at(at, value);
            if (size == 0 && byte_at(at) == 0xC2 && (byte_at(at + 1) & 0xE0) == 0x80)
                size = 2; // a C1 control is well-formed all the same
            if (size > 0) {
                inside += size;
                at += static_cast<std::int64_t>(size);
            } else {
                ++outside;
                ++at;
            }
        }
        return outside > inside ? 437 : 65001;
    }

    unit read_unit()
    {
        unit u;
        if (!pushed_unit.empty()) {
            u.bytes = pushed_unit;
            pushed_unit.clear();
            return u;
        }
        const int byte = byte_at(position);
        if (byte >= 0x80 && code_page == 0)
            code_page = code_page_of_document();
        std::size_t size = 0;
        char32_t value = 0;
        if (byte == 27) {
            size = colour_at(position);
            u.colour = size > 0;
            if (size == 0) {
                size = erase_at(position);
                u.erase = size > 0;
            }
        } else if (byte >= 0x80 && code_page == 65001) {
            size = character_at(position, value);
        }
        if (size > 0) {
            u.bytes = bytes->substr(static_cast<std::size_t>(position), size);
            last_from = position;
            position += static_cast<std::int64_t>(size);
            return u;
        }
        const int ch = read();
        if (ch != end_of_data)
            u.bytes = std::string(1, static_cast<char>(ch));
        return u;
    }

    void push_back_unit(const unit& u)
    {
        pushed_from = last_from;
        pushed_unit = u.bytes;
    }
};

enum class origin : unsigned char {
    document, // a character of the document, written as delivered
    wrap,     // the newline the loop puts in before the last column
    tab_end,  // a TAB past the TAB rule's column, written as a newline
    own_line, // the newline that gives the prompt a line of its own, in today's console
    glyph,    // a lone CR or a BS that overstrikes nothing, shown as its glyph (today's console)
};

// What the reference did, in order, for the properties.
struct screen_event {
    enum kind_t { chunk_begins, shown, prompt_shown } kind;
    int value; // chunk_begins: lines asked; shown: the character; prompt_shown: at_eof
    origin from = origin::document;
    int width = 1; // shown: the columns of the character it begins (0 for the rest of its bytes)
};

struct reference_run {
    std::string out;                 // standard output, LF written as CR LF
    std::vector<std::size_t> clears; // where in out each clear happened
    int status = 0;                  // as fake::run reports it
    std::size_t keys_used = 0;
    bool past_last_file = false;            // ended by stepping past the last name
    std::vector<std::string> command_tails; // each command started; "" where any will do
    std::vector<std::size_t> command_at;    // how much of out was written when it started
    std::vector<screen_event> events;
    std::vector<fake::console_call> console_calls; // which text the console was told follows
};

struct reference_exit {
    int status;
};

class reference_pager {
  public:
    explicit reference_pager(const paging_case& c) : case_(c) {}

    reference_run run()
    {
        try {
            start();
        } catch (const reference_exit& exit) {
            run_.status = exit.status;
        }
        return run_;
    }

  private:
    const paging_case& case_;
    reference_run run_;
    reader stdin_;          // standard input, which is never closed
    reader file_;           // the open document, when there is one
    bool on_stdin_ = false; // current is standard input
    std::string current_name_;
    std::int64_t saved_offset_ = 0;
    int file_index_ = 0;
    int file_count_ = 1;
    int lines_wanted_ = 0;

    // The screen's rules for the window; the PC's when standard output is
    // not the console.
    int columns_ = 80;
    int lines_ = 24;
    int last_column_ = 79;
    int tab_ends_line_ = 73;
    int half_ = 12;

    // The prompt line as the terminal has it: the cursor's column, how far
    // the line was written since it began or since the prompt began, and
    // what it holds.
    int column_ = 0;
    int written_ = 0;
    std::string line_;

    void new_line()
    {
        written_ = 0;
        line_.clear();
    }

    void track(unsigned char c)
    {
        switch (c) {
        case '\r':
            column_ = 0;
            return;
        case '\n':
            new_line();
            return;
        case '\t':
            column_ = std::min((column_ / 8 + 1) * 8, columns_ - 1);
            return;
        case '\b':
            column_ = std::min(column_, columns_ - 1);
            if (column_ > 0)
                --column_;
            return;
        case 7:
            return;
        default:
            if (column_ >= columns_) {
                column_ = 0;
                new_line();
            }
            if (line_.size() <= static_cast<std::size_t>(column_))
                line_.resize(static_cast<std::size_t>(column_) + 1, ' ');
            line_[static_cast<std::size_t>(column_)] = static_cast<char>(c);
            ++column_;
            written_ = std::max(written_, column_);
        }
    }

    std::string erase() const
    {
        return "\r" +
               std::string(static_cast<std::size_t>(std::min(std::max(53, written_), last_column_)),
                           ' ') +
               "\r";
    }

    std::string fit(const std::string& text, int room) const
    {
        return text.substr(0, static_cast<std::size_t>(std::max(0, room)));
    }

    // A message on the prompt line: erased, then as much as fits.
    void message(const std::string& text)
    {
        write(erase());
        write(fit(text, last_column_));
    }

    std::string prompt_line(const std::string& text) const
    {
        const std::size_t room = static_cast<std::size_t>(last_column_ - 4);
        if (text.size() <= room)
            return "--" + text + "--";
        return "--..." + text.substr(text.size() - (room - 3)) + "--";
    }

    reader& current() { return on_stdin_ ? stdin_ : file_; }

    // The documents that exist as files: all of them, or all but standard
    // input.
    const document* find_file(const std::string& name) const
    {
        for (std::size_t i = case_.from_stdin ? 1 : 0; i < case_.documents.size(); ++i)
            if (case_.documents[i].name == name)
                return &case_.documents[i];
        return nullptr;
    }

    void open(const document& doc)
    {
        file_ = reader{};
        file_.bytes = &doc.bytes;
        file_.end_mark_at_end_only = case_.utf8;
        on_stdin_ = false;
    }

    void write(char c)
    {
        if (c == '\n') {
            run_.out += '\r';
            track('\r');
        }
        run_.out += c;
        track(static_cast<unsigned char>(c));
    }

    void write(std::string_view text)
    {
        for (char c : text)
            write(c);
    }

    void show(int ch, origin from)
    {
        write(static_cast<char>(ch));
        run_.events.push_back({screen_event::shown, ch, from});
    }

    // --- A terminal of today ---------------------------------------------------

    bool shown_document_ = false; // the console was last told a document's text follows
    int shown_code_page_ = 437;   // and in this code page

    void tell_console(bool document, int code_page)
    {
        if (document == shown_document_ && (!document || code_page == shown_code_page_))
            return;
        if (case_.stdout_device) {
            if (document && code_page != shown_code_page_)
                run_.console_calls.push_back({"code_page", code_page, run_.out.size()});
            run_.console_calls.push_back({"document", document ? 1 : 0, run_.out.size()});
        }
        shown_document_ = document;
        if (document)
            shown_code_page_ = code_page;
    }

    void as_document()
    {
        current().document_view = true;
        tell_console(true, current().code_page == 437 ? 437 : 65001);
    }

    static int width_of(const std::string& bytes)
    {
        char32_t value = 0;
        const auto lead = static_cast<unsigned char>(bytes[0]);
        const std::size_t size = bytes.size();
        value = static_cast<char32_t>(lead & (0x7F >> size));
        for (std::size_t k = 1; k < size; ++k)
            value = value << 6 | static_cast<char32_t>(static_cast<unsigned char>(bytes[k]) & 0x3F);
        std::int8_t width = 1;
        dos_character_widths(static_cast<std::uint32_t>(value), 1, &width);
        return width < 0 ? 1 : width;
    }

    // A whole character of a document on the screen, and on the prompt
    // line's cells as the terminal takes it.
    void show_unit(const std::string& bytes, int width, origin from)
    {
        const auto first = static_cast<unsigned char>(bytes[0]);
        if (bytes.size() == 1 &&
            (first == '\r' || first == '\n' || first == '\t' || first == '\b' || first == 7)) {
            show(first, from);
            run_.events.back().width = 0;
            return;
        }
        run_.out += bytes;
        if (width > 0) {
            if (column_ + width > columns_) {
                column_ = 0;
                new_line();
            }
            if (line_.size() < static_cast<std::size_t>(column_ + width))
                line_.resize(static_cast<std::size_t>(column_ + width), ' ');
            line_[static_cast<std::size_t>(column_)] = static_cast<char>(first);
            column_ += width;
            written_ = std::max(written_, column_);
        }
        for (std::size_t k = 0; k < bytes.size(); ++k)
            run_.events.push_back({screen_event::shown, static_cast<unsigned char>(bytes[k]), from,
                                   k == 0 ? width : 0});
    }

    void prompt_today(bool at_eof)
    {
        tell_console(false, shown_code_page_);
        prompt(at_eof);
    }

    // The controls of bidirectional text, which would reorder what a
    // terminal shows.
    static bool is_bidi_control(const std::string& bytes)
    {
        static const char* const controls[] = {"\xD8\x9C",     "\xE2\x80\x8E", "\xE2\x80\x8F",
                                               "\xE2\x80\xAA", "\xE2\x80\xAB", "\xE2\x80\xAC",
                                               "\xE2\x80\xAD", "\xE2\x80\xAE", "\xE2\x81\xA6",
                                               "\xE2\x81\xA7", "\xE2\x81\xA8", "\xE2\x81\xA9"};
        for (const char* control : controls)
            if (bytes == control)
                return true;
        return false;
    }

    // What a BS may overstrike: the character shown last on the line, when it
    // is printable and takes one or two columns.
    std::string struck_;
    int struck_width_ = 0;

    void struck_is(const std::string& bytes, int width)
    {
        const auto first = static_cast<unsigned char>(bytes[0]);
        const bool printable = bytes.size() > 1 || (first >= 0x20 && first != 0x7F &&
                                                    (first < 0x80 || current().code_page == 437));
        struck_ = printable && width >= 1 && width <= 2 ? bytes : std::string();
        struck_width_ = struck_.empty() ? 0 : width;
    }

    // A lone CR or a BS that overstrikes nothing, at `column`: its glyph, in
    // code page 437 text as the pager's own text.
    void show_glyph(unsigned char byte)
    {
        const std::string glyph = byte == 13 ? "\xE2\x99\xAA" : "\xE2\x97\x98";
        const bool pc_text = current().code_page == 437;
        if (pc_text)
            tell_console(false, shown_code_page_);
        run_.out += glyph;
        if (column_ + 1 > columns_) {
            column_ = 0;
            new_line();
        }
        if (line_.size() < static_cast<std::size_t>(column_ + 1))
            line_.resize(static_cast<std::size_t>(column_ + 1), ' ');
        line_[static_cast<std::size_t>(column_)] = '?';
        ++column_;
        written_ = std::max(written_, column_);
        run_.events.push_back({screen_event::shown, byte, origin::glyph, 1});
        if (pc_text)
            as_document();
    }

    // Whether the BS just read, and the `count` - 1 after it, overstrike: X BS
    // X, _ BS X, X BS _, a wide character, two BS and itself.
    bool overstrike_here(int count)
    {
        if (struck_.empty())
            return false;
        reader& r = current();
        const std::int64_t at = r.position + count - 1;
        const int first = r.byte_at(at);
        std::string after;
        if (first >= 0x80 && r.code_page == 0) {
            r.code_page = r.code_page_of_document(); // which text it is decides what follows
            if (r.code_page == 437)
                as_document();
        }
        if (first == end_of_data) {
            return false;
        } else if (first >= 0x80 && r.code_page == 65001) {
            char32_t value = 0;
            const std::size_t size = r.character_at(at, value);
            if (size > 0)
                after = r.bytes->substr(static_cast<std::size_t>(at), size);
        } else if (first >= 0x20 && first != 0x7F) {
            after = std::string(1, static_cast<char>(first));
        }
        if (after.empty())
            return false;
        if (struck_width_ == 2)
            return count == 2 && after == struck_;
        return count == 1 && (after == struck_ || struck_ == "_" || after == "_");
    }

    [[noreturn]] void display_loop_today()
    {
        int column = 0;
        int lines_shown = lines_;
        for (;;) {
            if (lines_shown >= lines_ && lines_wanted_ != 1) {
                clear();
                lines_shown = 0;
            }
            int chunk_lines = 0;
            begin_chunk();
            struck_.clear();
            if (current().document_view)
                as_document();
            while (chunk_lines < lines_wanted_) {
                reader::unit u = current().read_unit();
                if (current().code_page == 437)
                    as_document();
                if (u.bytes.empty()) {
                    // The prompt on a line of its own.
                    if (column > 0) {
                        show(10, origin::own_line);
                        column = 0;
                    }
                    struck_.clear();
                    prompt_today(true);
                    chunk_lines = 0;
                    lines_shown = 0;
                    begin_chunk();
                    if (current().document_view)
                        as_document();
                    continue;
                }
                int ch = static_cast<unsigned char>(u.bytes[0]);
                int width = 1;
                origin from = origin::document;
                if (u.erase) {
                    struck_.clear();
                    continue; // nothing shown, no column
                }
                if (u.bytes.size() > 1 && is_bidi_control(u.bytes)) {
                    u.bytes = "\xEF\xBF\xBD"; // U+FFFD in its place
                }
                if (u.bytes == "\r" || u.bytes == "\b") {
                    // A lone CR, and a BS that overstrikes nothing, show as
                    // their glyphs: no byte moves the cursor back over the text.
                    int count = 1;
                    while (u.bytes == "\b" &&
                           current().byte_at(current().position + count - 1) == 8)
                        ++count;
                    if (u.bytes == "\b" && count <= 2 && overstrike_here(count)) {
                        if (!current().document_view)
                            as_document();
                        for (int k = 1; k < count; ++k)
                            current().read_unit();
                        for (int k = 0; k < count; ++k)
                            show_unit("\b", 0, origin::document);
                        column = std::max(0, column - count);
                        struck_.clear();
                        continue;
                    }
                    struck_.clear();
                    if (column + 1 > last_column_) {
                        ++chunk_lines;
                        ++lines_shown;
                        column = 0;
                        show(10, origin::wrap);
                        current().push_back_unit(u);
                        continue;
                    }
                    show_glyph(static_cast<unsigned char>(u.bytes[0]));
                    ++column;
                    continue;
                }
                if (u.colour) {
                    width = 0;
                    if (!current().document_view)
                        as_document();
                } else if (ch == 9) {
                    if (column > tab_ends_line_) {
                        ch = 10;
                        u.bytes = "\n";
                        from = origin::tab_end;
                    } else {
                        column = (column / 8 + 1) * 8 - 1; // and one more as it is written
                    }
                } else if (ch == 0 || ch == 7 || ch == 10 || ch == 13) {
                    width = 0;
                } else if (ch == 8) {
                    width = 0;
                    if (!current().document_view)
                        as_document();
                } else if (u.bytes.size() > 1) {
                    width = width_of(u.bytes);
                }
                if (ch != 10 && width > 0 && column + width > last_column_) {
                    ++chunk_lines;
                    ++lines_shown;
                    column = 0;
                    struck_.clear();
                    show(10, origin::wrap);
                    current().push_back_unit(u);
                    continue;
                }
                if (u.colour || ch == 9 || ch == 10 || ch == 0 || ch == 7 ||
                    u.bytes == "\xEF\xBF\xBD")
                    struck_.clear();
                else
                    struck_is(u.bytes, width);
                if (ch == 0)
                    continue;
                show_unit(u.bytes, ch == 9 ? 1 : width, from);
                if (ch == 10) {
                    ++chunk_lines;
                    ++lines_shown;
                    column = 0;
                } else if (ch == 8) {
                    column = std::max(0, column - 1);
                } else if (ch == 13) {
                    column = 0;
                } else {
                    column += ch == 9 ? 1 : width;
                }
            }
            prompt_today(false);
        }
    }

    void clear()
    {
        run_.clears.push_back(run_.out.size());
        column_ = 0;
        new_line();
    }

    unsigned char next_key()
    {
        if (run_.keys_used == case_.keys.size())
            throw reference_exit{-1};
        return static_cast<unsigned char>(case_.keys[run_.keys_used++] & 0xFF);
    }

    void start()
    {
        if (case_.stdout_device) {
            columns_ = std::clamp(case_.columns, 20, 1024);
            lines_ = std::clamp(case_.rows, 3, 512) - 1;
            last_column_ = columns_ - 1;
            tab_ends_line_ = last_column_ - 6;
            half_ = std::max(1, lines_ / 2);
        }
        if (case_.from_stdin) {
            stdin_ = reader{};
            stdin_.bytes = &case_.documents[0].bytes;
            stdin_.is_stdin = true;
            stdin_.end_mark_at_end_only = case_.utf8;
            on_stdin_ = true;
            current_name_ = "stdin";
        } else {
            file_count_ = static_cast<int>(case_.documents.size()) + 1;
            step_file(true);
        }
        lines_wanted_ = lines_;
        if (case_.utf8)
            display_loop_today();
        display_loop();
    }

    int step_file(bool forward)
    {
        if (forward) {
            if (++file_index_ == file_count_) {
                run_.past_last_file = true;
                throw reference_exit{0};
            }
        } else if (--file_index_ < 1) {
            message("At first file.");
            ++file_index_;
            return 1;
        }
        const document& doc = case_.documents[static_cast<std::size_t>(file_index_ - 1)];
        open(doc);
        current_name_ = doc.name;
        saved_offset_ = 0;
        clear();
        return 0;
    }

    void begin_chunk() { run_.events.push_back({screen_event::chunk_begins, lines_wanted_}); }

    [[noreturn]] void display_loop()
    {
        int column = 0;
        int lines_shown = lines_;
        for (;;) {
            if (lines_shown >= lines_ && lines_wanted_ != 1) {
                clear();
                lines_shown = 0;
            }
            int chunk_lines = 0;
            begin_chunk();
            while (chunk_lines < lines_wanted_) {
                int ch = current().read();
                bool from_data = true;
                origin from = origin::document;
                if (ch == end_of_data) {
                    prompt(true);
                    chunk_lines = 0;
                    lines_shown = 0;
                    ch = 0;
                    from_data = false;
                    begin_chunk();
                }
                if (ch == 9) {
                    if (column > tab_ends_line_) {
                        ch = 10;
                        from = origin::tab_end;
                    } else {
                        column = (column / 8 + 1) * 8 - 1; // and one more as it is written
                    }
                }
                if (column >= last_column_ && ch != 10) {
                    ++chunk_lines;
                    ++lines_shown;
                    column = 0;
                    show(10, origin::wrap);
                    current().push_back(ch, from_data);
                    ch = 0;
                }
                if (ch != 0) {
                    show(ch, from);
                    ++column;
                }
                if (ch == 10) {
                    ++chunk_lines;
                    ++lines_shown;
                    column = 0;
                }
            }
            prompt(false);
        }
    }

    static int count_or_one(const std::string& digits)
    {
        int value = digits.empty() ? 0 : std::stoi(digits);
        return value == 0 ? 1 : value;
    }

    struct typed_line {
        std::size_t keys; // characters entered
        std::string text; // as far as the first NUL
    };

    // Typed text on the prompt line, or nothing when the entry was abandoned.
    // Past the last column the line is erased and drawn again with the end
    // of the text; a full entry rings for more.
    std::optional<typed_line> read_line(std::size_t most, const std::string& abort_text)
    {
        const int start = column_;
        const std::string before = line_.substr(0, static_cast<std::size_t>(start));
        const int room = std::max(1, last_column_ - start);
        auto width = [&](std::size_t from, const std::string& text) {
            int at = start;
            for (std::size_t i = from; i < text.size(); ++i)
                at = text[i] == '\t' ? (at / 8 + 1) * 8 : at + 1;
            return at - start;
        };
        auto first_shown = [&](const std::string& text) {
            std::size_t from = 0;
            while (from < text.size() && width(from, text) > room)
                ++from;
            return from;
        };
        std::size_t first = 0;
        auto redraw = [&](const std::string& text) {
            first = first_shown(text);
            write("\r" + std::string(static_cast<std::size_t>(room) + before.size(), ' ') + "\r" +
                  before + text.substr(first));
        };
        std::string typed;
        for (;;) {
            unsigned char key = next_key();
            if (key == 13 || key == 10)
                break;
            if (key == 8) {
                if (typed.empty()) {
                    write("\r" + fit(abort_text, last_column_));
                    return std::nullopt;
                }
                typed.pop_back();
                if (first > 0)
                    redraw(typed);
                else
                    write("\b \b");
            } else if (key == 7) {
                message(abort_text);
                return std::nullopt;
            } else if (typed.size() == most) {
                write('\a');
            } else {
                typed += static_cast<char>(key);
                if (first == 0 && first_shown(typed) == 0)
                    write(static_cast<char>(key));
                else
                    redraw(typed);
            }
        }
        return typed_line{typed.size(), typed.substr(0, typed.find('\0'))};
    }

    // Runs a command (none happens on the scripted machine but its start),
    // then reopens the current document at the start of the last chunk.
    void push(const std::string& tail, const std::string& prompt_text, bool too_long = false)
    {
        if (!case_.memory_short && !too_long) {
            run_.command_tails.push_back(tail);
            run_.command_at.push_back(run_.out.size());
            // The screen is the command's: nothing the pager wrote is known
            // to be on it.
            column_ = 0;
            new_line();
        } else {
            const std::string failed = "Push not successful, DOS error code = -1";
            if (column_ + static_cast<int>(failed.size()) > last_column_)
                message(failed);
            else
                write(failed);
        }
        if (case_.from_stdin) {
            on_stdin_ = true;
        } else {
            open(*find_file(current_name_));
            file_.seek(saved_offset_);
        }
        write("\n\nReturning to vellix...\n\n" + prompt_line(prompt_text));
    }

    // Returns once a key hands control back to the display loop.
    void prompt(bool at_eof)
    {
        const std::string text = current_name_ + (at_eof ? " [EOF]" : "");
        run_.events.push_back({screen_event::prompt_shown, at_eof ? 1 : 0});
        written_ = 0; // what stood before the prompt is the document's
        write(prompt_line(text));
        std::string digits;
        bool erased = false;
        auto more = [&](int lines) {
            if (at_eof)
                step_file(true);
            lines_wanted_ = lines;
            saved_offset_ = current().tell();
            write(erase());
        };
        std::optional<unsigned char> pending; // the key that ended the help's pages
        for (;;) {
            unsigned char key = pending ? *pending : next_key();
            pending.reset();
            switch (key) {
            case ' ':
                return more(lines_ * count_or_one(digits));
            case 13:
            case 10:
                return more(count_or_one(digits));
            case 'h':
            case 'H':
                return more(half_ * count_or_one(digits));
            case 7:
                write(erase() + prompt_line(text));
                break;
            case 'r':
            case 'R':
                current().seek(0);
                lines_wanted_ = lines_;
                saved_offset_ = 0;
                write(erase());
                return;
            case 'n':
            case 'N':
                step_file(true);
                lines_wanted_ = lines_;
                write(erase());
                return;
            case 'p':
            case 'P':
                lines_wanted_ = lines_;
                if (step_file(false) != 0)
                    break;
                write(erase());
                return;
            case 'q':
            case 'Q':
                write(erase());
                throw reference_exit{0};
            case 'v':
            case 'V':
                message("Vellix v" VELLIX_VERSION);
                break;
            case '?': {
                std::string e = erase();
                write(e.substr(0, e.size() - 1));
                // The help a page at a time: as many lines as the screen has
                // above the prompt, each cut at the last column. Space shows
                // the next page; any other key ends the help and is taken as
                // at the prompt after it.
                const std::string& help_text = vellix_test::help_text;
                for (std::size_t from = 0;;) {
                    clear();
                    std::string help;
                    for (int line = 0; line < lines_ && from < help_text.size(); ++line) {
                        std::size_t end = help_text.find('\n', from);
                        help += help_text.substr(from, end - from)
                                    .substr(0, static_cast<std::size_t>(last_column_)) +
                                "\n";
                        from = end + 1;
                    }
                    write(help + prompt_line(text));
                    if (from >= help_text.size())
                        break;
                    const unsigned char next = next_key();
                    if (next != ' ') {
                        pending = next;
                        break;
                    }
                }
                current().seek(saved_offset_);
                break;
            }
            case 'f':
            case 'F': {
                message("New file:  ");
                std::optional<typed_line> name = read_line(115, "New file:  Aborted.");
                if (!name)
                    break;
                const document* doc = find_file(name->text);
                if (!doc) {
                    // Today's console tells why.
                    message("Could not open " + name->text +
                            (case_.utf8 ? ": No such file or directory." : "."));
                    break;
                }
                open(*doc);
                current_name_ = name->text;
                lines_wanted_ = lines_;
                saved_offset_ = 0;
                write(erase());
                return;
            }
            case '!': {
                message("!");
                std::optional<typed_line> command = read_line(115, "Push aborted.");
                if (!command)
                    break;
                if (case_.from_stdin && command->keys == 0) {
                    message("Can't push when reading from stdin.");
                    break;
                }
                if (case_.from_stdin) {
                    write(erase() +
                          fit("This is risky when reading from stdin.  ", last_column_ - 11) +
                          "Confirm [N]\b\b");
                    unsigned char answer = next_key();
                    write(static_cast<char>(answer));
                    if (answer != 'y' && answer != 'Y') {
                        message("Aborted.");
                        break;
                    }
                }
                std::string line = command->keys == 0 ? "command" : command->text;
                push(std::string(1, static_cast<char>(line.size() + 3)) + "/C " + line + "\r",
                     text);
                break;
            }
            case 'e':
            case 'E':
                if (case_.from_stdin)
                    message("Cannot edit with stdin redirected.");
                else // how the name is quoted for the editor is the pager's own
                    push("", text, case_.editor.size() > 123);
                break;
            default:
                if (key >= '0' && key <= '9') {
                    if (!erased) {
                        write(erase());
                        erased = true;
                    }
                    digits += static_cast<char>(key);
                    write(static_cast<char>(key));
                    if (digits.size() == 4) {
                        message("Argument too long.");
                        digits.clear();
                        erased = false;
                    }
                } else if (key == 8 && !digits.empty()) {
                    digits.pop_back();
                    write("\b \b");
                } else {
                    write("\a");
                }
                continue; // the count stays
            }
            digits.clear(); // every key that waits forgets the count
            erased = false;
        }
    }
};

// ------------------------------------------------------------ the checks

std::string escaped(std::string_view bytes)
{
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == '\n') {
            text += "\\n";
        } else if (c == '\r') {
            text += "\\r";
        } else if (c == '\t') {
            text += "\\t";
        } else if (c == '"' || c == '\\') {
            text += '\\';
            text += static_cast<char>(c);
        } else if (c < 32 || c >= 127) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            text += hex;
            // A hex digit right after would join the escape in C++.
            if (i + 1 < bytes.size() && std::isxdigit(static_cast<unsigned char>(bytes[i + 1])))
                text += "\"\"";
        } else {
            text += static_cast<char>(c);
        }
    }
    return text;
}

std::string describe_keys(const std::vector<std::uint16_t>& keys)
{
    std::string plain;
    for (std::uint16_t key : keys) {
        if (key > 0xFF) {
            char code[16];
            std::snprintf(code, sizeof code, "{0x%04x}", key);
            plain += code;
        } else {
            plain += escaped(std::string(1, static_cast<char>(key)));
        }
    }
    return plain;
}

std::string describe(const paging_case& c)
{
    std::string text;
    text += c.from_stdin ? "  no names; standard input, then files that exist:\n"
                         : "  documents, paged by name:\n";
    for (std::size_t i = 0; i < c.documents.size(); ++i)
        text += "    " + (c.from_stdin && i == 0 ? std::string("stdin") : c.documents[i].name) +
                " = \"" + escaped(c.documents[i].bytes) + "\"\n";
    text += "  keys = \"" + describe_keys(c.keys) + "\"  ({0xNNNN}: a key with a scan code)\n";
    text += "  read limit " + std::to_string(c.read_limit) + ", standard output " +
            (c.stdout_device ? "a device" : "not a device") + ", " +
            (c.mono ? "monochrome" : "colour") + " adapter, a window of " +
            std::to_string(c.columns) + "x" + std::to_string(c.rows) + ", COMSPEC " +
            (c.comspec ? "set" : "not set") + (c.memory_short ? ", memory short" : "") +
            ", EDITOR " + (c.editor.empty() ? "not set" : "\"" + escaped(c.editor) + "\"") +
            (c.utf8 ? ", a console that takes UTF-8" : "") +
            (c.widths_unknown ? ", no widths of characters asked before" : "") + "\n";
    return text;
}

std::string around(const std::string& bytes, std::size_t at)
{
    std::size_t from = at < 40 ? 0 : at - 40;
    return "\"" + escaped(bytes.substr(from, at - from)) + "\" | \"" +
           escaped(bytes.substr(at, 40)) + "\"";
}

// The document's characters as the text reader delivers them, less the NULs
// the screen never shows: an independent statement of the reader's rules.
std::string reader_text(const std::string& bytes, bool today)
{
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char c = bytes[i];
        if (c == '\x1a' && (!today || bytes.find_first_not_of('\x1a', i) == std::string::npos))
            break;
        if (today && c == '\x1b' && i + 2 < bytes.size() && bytes[i + 1] == '[') {
            // A sequence that would erase the screen is left out.
            const char third = bytes[i + 2];
            const char fourth = i + 3 < bytes.size() ? bytes[i + 3] : '\0';
            if (third == 'K' || third == 'J') {
                i += 2;
                continue;
            }
            if ((third >= '0' && third <= '2' && (fourth == 'K' || fourth == 'J')) ||
                (third == '3' && fourth == 'J')) {
                i += 3;
                continue;
            }
        }
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            text += '\n';
            ++i;
        } else if (c != '\0') {
            text += c;
        }
    }
    return text;
}

bool pages_straight_through(const std::vector<std::uint16_t>& keys)
{
    static const std::string moving = "rRnNpP?fF!eE";
    for (std::uint16_t key : keys)
        if (moving.find(static_cast<char>(key & 0xFF)) != std::string::npos)
            return false;
    return true;
}

// The screen properties, on what the reference showed (which is byte for
// byte what the pager showed, once that has been checked).
std::optional<std::string> screen_fault(const paging_case& c, const reference_run& run)
{
    const int last_column = c.stdout_device ? std::clamp(c.columns, 20, 1024) - 1 : 79;
    int column = 0;
    for (const screen_event& event : run.events) {
        if (event.kind != screen_event::shown)
            continue;
        if (event.value == '\n') {
            column = 0;
            continue;
        }
        if (event.from == origin::glyph)
            column += 1;
        else if (event.value == '\t')
            column = (column / 8 + 1) * 8;
        else if (c.utf8 && event.value == '\b')
            column = std::max(0, column - 1);
        else if (c.utf8 && event.value == '\r')
            column = 0;
        else
            column += c.utf8 ? event.width : 1;
        if (column > last_column)
            return "a screen line passes " + std::to_string(last_column) + " counted columns";
    }

    int asked = 0;
    int lines = 0;
    for (const screen_event& event : run.events) {
        if (event.kind == screen_event::chunk_begins) {
            asked = event.value;
            lines = 0;
        } else if (event.kind == screen_event::shown) {
            lines += event.value == '\n' && event.from != origin::own_line;
        } else if (event.value == 0 && lines != asked) {
            return "a chunk asked for " + std::to_string(asked) + " lines and showed " +
                   std::to_string(lines);
        } else if (event.value == 1 && lines >= asked) {
            return "the input ran out after the " + std::to_string(lines) +
                   " lines asked for: the chunk should have ended first";
        }
    }

    if (!pages_straight_through(c.keys))
        return std::nullopt;
    std::string expected;
    for (const document& doc : c.documents) {
        expected += reader_text(doc.bytes, c.utf8);
        if (c.from_stdin)
            break; // the rest only a typed name opens
    }
    std::string shown;
    for (const screen_event& event : run.events) {
        if (event.kind != screen_event::shown || event.from == origin::wrap ||
            event.from == origin::own_line)
            continue;
        shown += event.from == origin::tab_end ? '\t' : static_cast<char>(event.value);
    }
    if (expected.compare(0, shown.size(), shown) != 0 || shown.size() > expected.size()) {
        std::size_t at = 0;
        while (at < shown.size() && at < expected.size() && shown[at] == expected[at])
            ++at;
        return "the text shown is not the documents' text at character " + std::to_string(at) +
               ": shown " + around(shown, at) + ", documents " + around(expected, at);
    }
    if (run.past_last_file && shown != expected)
        return "the last document ended with " + std::to_string(expected.size() - shown.size()) +
               " characters never shown";
    return std::nullopt;
}

// Runs the pager and the reference on the case; the first disagreement or
// broken property, or nothing.
std::optional<std::string> fault(const paging_case& c)
{
    fake::reset();
    fake::set_device(1, c.stdout_device);
    fake::set_equipment_word(c.mono ? 0x30 : 0x20);
    fake::set_read_limit(c.read_limit);
    fake::set_window(c.columns, c.rows);
    fake::set_utf8_console(c.utf8);
    if (c.widths_unknown)
        forget_character_widths();
    std::vector<std::string> args;
    if (c.from_stdin) {
        fake::set_stdin(c.documents[0].bytes);
        for (std::size_t i = 1; i < c.documents.size(); ++i)
            fake::add_file(c.documents[i].name, c.documents[i].bytes);
    } else {
        for (const document& doc : c.documents) {
            fake::add_file(doc.name, doc.bytes);
            args.push_back(doc.name);
        }
    }
    if (c.comspec)
        fake::set_env("COMSPEC", "/bin/sh");
    if (c.memory_short)
        fake::set_free_memory(0x43F);
    if (!c.editor.empty())
        fake::set_env("EDITOR", c.editor);
    for (std::uint16_t key : c.keys)
        fake::type_key(key);
    // A command's output follows what the pager wrote before it, to a file
    // as well as to the screen.
    std::vector<std::size_t> command_at;
    fake::on_exec([&command_at](const fake::exec_call&) {
        command_at.push_back(fake::out().size());
        return 0;
    });
    const int status = fake::run(args);

    reference_pager reference(c);
    const reference_run expected = reference.run();

    if (status != expected.status)
        return "exit status " + std::to_string(status) + ", expected " +
               std::to_string(expected.status);
    const std::string& out = fake::out();
    // Keys that run out leave what a file's buffer held unwritten.
    bool cut_short = status == -1 && !c.stdout_device;
    bool same = cut_short ? expected.out.compare(0, out.size(), out) == 0 &&
                                out.size() <= expected.out.size()
                          : out == expected.out;
    if (!same) {
        std::size_t at = 0;
        while (at < out.size() && at < expected.out.size() && out[at] == expected.out[at])
            ++at;
        return "standard output differs at byte " + std::to_string(at) + " (of " +
               std::to_string(out.size()) + ", expected " + std::to_string(expected.out.size()) +
               "):\n    pager:     " + around(out, at) +
               "\n    reference: " + around(expected.out, at);
    }
    // Typed text is echoed as typed, a key without a character too; nothing
    // else may write a NUL.
    bool types_text = false;
    for (std::uint16_t key : c.keys)
        types_text =
            types_text || (key & 0xFF) == 'f' || (key & 0xFF) == 'F' || (key & 0xFF) == '!';
    if (!types_text && out.find('\0') != std::string::npos)
        return "a NUL reached standard output";
    if (!fake::err().empty())
        return "standard error got \"" + escaped(fake::err()) + "\"";
    if (fake::keys_left() != c.keys.size() - expected.keys_used)
        return std::to_string(c.keys.size() - fake::keys_left()) + " keys read, expected " +
               std::to_string(expected.keys_used);
    if (status == 0 && fake::open_documents() != 0)
        return std::to_string(fake::open_documents()) + " documents left open at the end";

    const auto& execs = fake::execs();
    if (execs.size() != expected.command_tails.size())
        return std::to_string(execs.size()) + " commands started, expected " +
               std::to_string(expected.command_tails.size());
    for (std::size_t i = 0; i < execs.size(); ++i) {
        if (execs[i].program != "/bin/sh" ||
            (!expected.command_tails[i].empty() && execs[i].tail != expected.command_tails[i]))
            return "command " + std::to_string(i) + " started \"" + escaped(execs[i].program) +
                   "\" with \"" + escaped(execs[i].tail) + "\", expected \"" +
                   escaped(expected.command_tails[i]) + "\"";
        if (command_at[i] != expected.command_at[i])
            return "command " + std::to_string(i) + " started with " +
                   std::to_string(command_at[i]) + " bytes of standard output written, expected " +
                   std::to_string(expected.command_at[i]);
    }

    const auto& calls = fake::bios_calls();
    if (calls.size() != 3 * expected.clears.size())
        return std::to_string(calls.size()) + " BIOS video calls, expected " +
               std::to_string(3 * expected.clears.size()) + " (three for each of " +
               std::to_string(expected.clears.size()) + " clears)";
    const int mode = c.mono ? 7 : 2;
    for (std::size_t i = 0; i < expected.clears.size(); ++i) {
        const fake::bios_call& scroll = calls[3 * i];
        if (scroll.name != "scroll_up" || scroll.args != std::vector<int>{0, 0, 0, 0, 25, 80} ||
            calls[3 * i + 1].name != "set_cursor" ||
            calls[3 * i + 1].args != std::vector<int>{0, 0, 0} ||
            calls[3 * i + 2].name != "set_mode" || calls[3 * i + 2].args != std::vector<int>{mode})
            return "clear " + std::to_string(i) + " is not scroll, cursor, mode " +
                   std::to_string(mode);
        // On the console the clear must fall between the right bytes; with
        // a file the text and the screen are apart anyway.
        if (c.stdout_device && scroll.stdout_at != expected.clears[i])
            return "clear " + std::to_string(i) + " came after byte " +
                   std::to_string(scroll.stdout_at) + ", expected after byte " +
                   std::to_string(expected.clears[i]) + ": " +
                   around(expected.out, expected.clears[i]);
    }
    const auto& told = fake::console_calls();
    for (std::size_t i = 0; i < std::max(told.size(), expected.console_calls.size()); ++i) {
        auto say = [](const std::vector<fake::console_call>& list, std::size_t k) {
            if (k >= list.size())
                return std::string("nothing");
            return list[k].name + " " + std::to_string(list[k].value) + " after byte " +
                   std::to_string(list[k].stdout_at);
        };
        if (i >= told.size() || i >= expected.console_calls.size() ||
            told[i].name != expected.console_calls[i].name ||
            told[i].value != expected.console_calls[i].value ||
            told[i].stdout_at != expected.console_calls[i].stdout_at)
            return "console call " + std::to_string(i) + ": " + say(told, i) + ", expected " +
                   say(expected.console_calls, i);
    }
    return screen_fault(c, expected);
}

// Drops keys (never the last one, mostly q), documents and document bytes while the
// case still fails: first whole ends of a document, then pieces halving down
// to one byte; and turns bytes into newlines, which lets a case that needs
// many lines lose its long ones. Within a bounded number of runs.
paging_case shrink(paging_case c)
{
    int budget = 40000;
    auto still_fails = [&](const paging_case& candidate) {
        return budget-- > 0 && fault(candidate).has_value();
    };
    bool progress = true;
    while (progress && budget > 0) {
        progress = false;
        for (std::size_t piece = c.keys.size() / 2; piece >= 1; piece /= 2) {
            for (std::size_t at = 0; at + piece < c.keys.size();) {
                paging_case candidate = c;
                candidate.keys.erase(candidate.keys.begin() + static_cast<std::ptrdiff_t>(at),
                                     candidate.keys.begin() +
                                         static_cast<std::ptrdiff_t>(at + piece));
                if (still_fails(candidate)) {
                    c = std::move(candidate);
                    progress = true;
                } else {
                    at += piece;
                }
            }
        }
        for (std::size_t d = 0; c.documents.size() > 1 && d < c.documents.size();) {
            paging_case candidate = c;
            candidate.documents.erase(candidate.documents.begin() + static_cast<std::ptrdiff_t>(d));
            if (still_fails(candidate)) {
                c = std::move(candidate);
                progress = true;
            } else {
                ++d;
            }
        }
        for (std::size_t d = 0; d < c.documents.size(); ++d) {
            auto size = [&] { return c.documents[d].bytes.size(); };
            for (bool tail : {true, false}) {
                for (std::size_t piece = size() / 2; piece >= 1; piece /= 2) {
                    while (piece <= size()) {
                        paging_case candidate = c;
                        std::string& cut = candidate.documents[d].bytes;
                        cut.erase(tail ? cut.size() - piece : 0, piece);
                        if (!still_fails(candidate))
                            break;
                        c = std::move(candidate);
                        progress = true;
                    }
                }
            }
            for (std::size_t piece = size() / 2; piece >= 1; piece /= 2) {
                for (std::size_t at = 0; at + piece <= size();) {
                    paging_case candidate = c;
                    candidate.documents[d].bytes.erase(at, piece);
                    if (still_fails(candidate)) {
                        c = std::move(candidate);
                        progress = true;
                    } else {
                        at += piece;
                    }
                }
            }
        }
        for (std::size_t d = 0; d < c.documents.size(); ++d) {
            for (std::size_t at = 0; at < c.documents[d].bytes.size(); ++at) {
                if (c.documents[d].bytes[at] == '\n')
                    continue;
                paging_case candidate = c;
                candidate.documents[d].bytes[at] = '\n';
                if (still_fails(candidate)) {
                    c = std::move(candidate);
                    progress = true;
                }
            }
        }
        if (c.columns != 80 || c.rows != 25) {
            paging_case candidate = c;
            candidate.columns = 80;
            candidate.rows = 25;
            if (still_fails(candidate)) {
                c = std::move(candidate);
                progress = true;
            }
        }
        for (std::size_t limit : {std::size_t{0}, std::size_t{1}}) {
            paging_case candidate = c;
            candidate.read_limit = limit;
            if (candidate.read_limit != c.read_limit && still_fails(candidate)) {
                c = std::move(candidate);
                progress = true;
            }
        }
    }
    return c;
}

// FNV-1a: each family of cases draws its own sequence from the same seeds.
std::uint64_t family_hash(std::string_view family)
{
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : family)
        hash = (hash ^ c) * 0x100000001B3ull;
    return hash;
}

int case_count(int fallback)
{
    const char* wanted = std::getenv("VELLIX_PROPERTY_CASES");
    return wanted ? std::atoi(wanted) : fallback;
}

// Runs the generator over its seeds; reports the first few failures, each
// shrunk to a small case.
void check_seeds(const char* family, int cases,
                 const std::function<paging_case(random_source&)>& make)
{
    std::vector<std::uint64_t> seeds;
    if (const char* one = std::getenv("VELLIX_PROPERTY_SEED")) {
        seeds.push_back(std::strtoull(one, nullptr, 10));
    } else {
        for (int seed = 1; seed <= case_count(cases); ++seed)
            seeds.push_back(static_cast<std::uint64_t>(seed));
    }
    int failures = 0;
    for (std::uint64_t seed : seeds) {
        random_source rng(seed * 0x100000001B3ull ^ family_hash(family));
        paging_case c = make(rng);
        std::optional<std::string> what = fault(c);
        if (!what)
            continue;
        paging_case small = shrink(c);
        std::optional<std::string> small_what = fault(small);
        ADD_FAILURE() << family << ", seed " << seed << " (VELLIX_PROPERTY_SEED=" << seed
                      << "): " << *what << "\nminimal case:\n"
                      << describe(small) << "which fails with: " << small_what.value_or("?");
        if (++failures == 3)
            return;
    }
}

// The display loop walks lines with the best kernel of the line engine the
// processor has; these run `check` with each kernel this processor can run,
// the reference first, named after it, and leave the best in force.
void for_each_vector_width(const std::function<void(const std::string& way)>& check)
{
    for (const lines::kernel& k : lines::kernels()) {
        if (!k.available())
            continue;
        lines::engine.chosen = &k;
        check(std::string(", kernel ") + k.name);
    }
    lines::engine.chosen = nullptr;
    std::string why;
    lines::choose_kernel(nullptr, why);
}

// ------------------------------------------------------------ the tests

TEST(pager_property, paging_straight_through_files_shows_every_character_once_in_order)
{
    for_each_vector_width([](const std::string& way) {
        check_seeds(("straight files" + way).c_str(), 400, [](random_source& rng) {
            paging_case c;
            c.documents = random_documents(rng, rng.between(1, 3));
            c.keys = straight_keys(rng, static_cast<int>(c.documents.size()));
            vary_machine(rng, c);
            return c;
        });
    });
}

TEST(pager_property, paging_straight_through_standard_input_shows_every_character_once_in_order)
{
    check_seeds("straight stdin", 200, [](random_source& rng) {
        paging_case c;
        c.documents = random_documents(rng, 1);
        c.from_stdin = true;
        c.keys = straight_keys(rng, 1);
        vary_machine(rng, c);
        return c;
    });
}

TEST(pager_property, rewind_help_version_and_file_steps_match_the_reference)
{
    check_seeds("any keys files", 500, [](random_source& rng) {
        paging_case c;
        c.documents = random_documents(rng, rng.between(1, 3));
        c.keys = any_keys(rng);
        vary_machine(rng, c);
        return c;
    });
}

TEST(pager_property, rewind_help_and_file_steps_on_standard_input_match_the_reference)
{
    check_seeds("any keys stdin", 200, [](random_source& rng) {
        paging_case c;
        c.documents = random_documents(rng, 1);
        c.from_stdin = true;
        c.keys = any_keys(rng);
        vary_machine(rng, c);
        return c;
    });
}

TEST(pager_property, new_file_key_and_escapes_match_the_reference)
{
    check_seeds("escapes files", 300, [](random_source& rng) {
        paging_case c;
        c.documents = random_documents(rng, rng.between(1, 3));
        c.comspec = rng.chance(50);
        c.memory_short = rng.chance(30);
        c.editor = random_editor(rng);
        c.keys = any_keys(rng, true);
        vary_machine(rng, c);
        return c;
    });
}

// A file opened by name in standard input mode is paged, and a command
// brings standard input back where it stood.
TEST(pager_property, new_file_key_and_escapes_on_standard_input_match_the_reference)
{
    check_seeds("escapes stdin", 300, [](random_source& rng) {
        paging_case c;
        c.documents = random_documents(rng, rng.between(1, 3));
        c.from_stdin = true;
        c.comspec = rng.chance(50);
        c.memory_short = rng.chance(30);
        c.editor = random_editor(rng);
        c.keys = any_keys(rng, true, true);
        vary_machine(rng, c);
        return c;
    });
}

// A terminal of today: whole characters by their widths, colour sequences,
// overstrike, PC text, and the console told which text follows.
TEST(pager_property, a_terminal_of_today_pages_straight_through_by_the_cursor)
{
    check_seeds("today straight", 300, [](random_source& rng) {
        paging_case c;
        c.utf8 = true;
        c.documents = random_today_documents(rng, rng.between(1, 3));
        c.from_stdin = rng.chance(20);
        if (c.from_stdin)
            c.documents.resize(1);
        c.keys = straight_keys(rng, static_cast<int>(c.documents.size()));
        vary_machine(rng, c);
        return c;
    });
}

TEST(pager_property, a_terminal_of_today_matches_the_reference_with_any_keys)
{
    check_seeds("today any keys", 300, [](random_source& rng) {
        paging_case c;
        c.utf8 = true;
        c.documents = random_today_documents(rng, rng.between(1, 3));
        c.comspec = rng.chance(50);
        c.keys = any_keys(rng, rng.chance(30));
        vary_machine(rng, c);
        return c;
    });
}

// Lines where byte 128 of a pass of the block path and the ends of reads
// fall inside characters and colour sequences, at every window width.
TEST(pager_property,
     a_terminal_of_today_matches_the_reference_on_lines_dense_with_bytes_of_no_column)
{
    check_seeds("today dense", 300, [](random_source& rng) {
        paging_case c;
        c.utf8 = true;
        const bool pc = rng.chance(20);
        for (int i = rng.between(1, 2); i > 0; --i)
            c.documents.push_back({document_names[c.documents.size()],
                                   random_dense_today_document(rng, random_size(rng), pc)});
        c.keys = rng.chance(70) ? straight_keys(rng, static_cast<int>(c.documents.size()))
                                : any_keys(rng);
        vary_machine(rng, c);
        static const std::size_t limits[] = {0, 1, 7, 61, 127, 129};
        c.read_limit = limits[rng.below(sizeof limits / sizeof limits[0])];
        return c;
    });
}

// One or two documents of 1 to 20000 bytes made by `make`, long enough for
// many blocks of 64 bytes, at every width of vector; a console that takes
// UTF-8 as `utf8` draws.
void check_long_documents(const std::string& family, bool (*utf8)(random_source&),
                          std::string (*make)(random_source&, std::size_t, bool))
{
    for_each_vector_width([&](const std::string& way) {
        check_seeds((family + way).c_str(), 60, [&](random_source& rng) {
            paging_case c;
            c.utf8 = utf8(rng);
            for (int i = rng.between(1, 2); i > 0; --i)
                c.documents.push_back(
                    {document_names[c.documents.size()],
                     make(rng, static_cast<std::size_t>(rng.between(1, 20000)), c.utf8)});
            c.keys = rng.chance(70) ? straight_keys(rng, static_cast<int>(c.documents.size()))
                                    : any_keys(rng);
            vary_machine(rng, c);
            return c;
        });
    });
}

// Prose and source with TABs by either terminal's rules.
TEST(pager_property, prose_and_source_with_tabs_match_the_reference)
{
    check_long_documents(
        "tab text", [](random_source& rng) { return rng.chance(50); }, random_tab_document);
}

// Manual pages and coloured text.
TEST(pager_property, manual_pages_match_the_reference)
{
    check_long_documents(
        "manual pages", [](random_source& rng) { return rng.chance(70); }, random_manual_document);
}

// Coloured text, by either terminal's rules and in PC text too.
TEST(pager_property, coloured_text_matches_the_reference)
{
    check_long_documents(
        "coloured text", [](random_source& rng) { return rng.chance(70); }, random_colour_document);
}

// Latin prose, on a console that takes UTF-8.
TEST(pager_property, latin_prose_matches_the_reference)
{
    check_long_documents(
        "latin prose", [](random_source&) { return true; },
        [](random_source& rng, std::size_t size, bool) {
            return random_latin_document(rng, size);
        });
}

// The bulk benchmark's mixed text, the console's widths asked before or
// not yet, at every width of vector.
TEST(pager_property, mixed_text_matches_the_reference)
{
    for_each_vector_width([](const std::string& way) {
        check_seeds(("mixed text" + way).c_str(), 60, [](random_source& rng) {
            paging_case c;
            c.utf8 = true;
            c.widths_unknown = rng.chance(50);
            for (int i = rng.between(1, 2); i > 0; --i)
                c.documents.push_back(
                    {document_names[c.documents.size()],
                     random_mixed_document(rng, static_cast<std::size_t>(rng.between(1, 20000)))});
            c.keys = rng.chance(70) ? straight_keys(rng, static_cast<int>(c.documents.size()))
                                    : any_keys(rng);
            vary_machine(rng, c);
            return c;
        });
    });
}

// Documents larger than the reader's and the output's 64 KiB blocks.
TEST(pager_property, long_documents_match_the_reference_across_block_boundaries)
{
    for_each_vector_width([](const std::string& way) {
        check_seeds(("long documents" + way).c_str(), 8, [](random_source& rng) {
            paging_case c;
            c.documents =
                random_documents(rng, 2, static_cast<std::size_t>(rng.between(66000, 100000)));
            c.keys = rng.chance(50) ? straight_keys(rng, 2) : any_keys(rng);
            vary_machine(rng, c);
            if (c.read_limit == 1 || c.read_limit == 2)
                c.read_limit = 7;
            c.stdout_device = rng.chance(30);
            return c;
        });
    });
}

// The places where the rules meet, written out, each run with several read
// limits and both kinds of standard output.
struct fixed_case {
    const char* what;
    std::vector<std::string> documents;
    bool from_stdin;
    std::string keys;
};

// A fixed case as the pager is run on it, with a read limit and standard
// output a device or not.
paging_case paging_case_of(const fixed_case& fixed, std::size_t limit, bool device)
{
    paging_case c;
    for (std::size_t i = 0; i < fixed.documents.size(); ++i)
        c.documents.push_back({document_names[i], fixed.documents[i]});
    c.from_stdin = fixed.from_stdin;
    for (unsigned char key : fixed.keys)
        c.keys.push_back(key);
    c.read_limit = limit;
    c.stdout_device = device;
    return c;
}

std::string line_of(std::size_t size, char c = 'x')
{
    return std::string(size, c);
}

std::string repeated(std::string_view piece, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

// Lines that the block path of a terminal of today takes from their first
// byte, each with one of `units` (characters or colour sequences) beginning
// each of its bytes ahead of byte `at` of the line, and so across it, for
// each of `ats`; then text past the fold, so that where the line folds tells
// the column counted after the unit. Each of `columns` characters first,
// then bytes that take no column up to the unit.
std::string across_bytes(const std::vector<std::string>& units,
                         std::initializer_list<std::size_t> ats,
                         std::initializer_list<std::size_t> columns)
{
    std::string text;
    for (const std::string& unit : units) {
        for (std::size_t before = 0; before <= unit.size(); ++before) {
            // Of a long sequence, the bytes near its ends and its middle.
            if (unit.size() >= 8 && before >= 3 && before + 3 <= unit.size() &&
                before != unit.size() / 2)
                continue;
            for (std::size_t at : ats) {
                for (std::size_t first : columns) {
                    const std::string start = "\x1b[m" + line_of(first);
                    if (at >= start.size() + before)
                        text += start + no_columns(at - before - start.size()) + unit +
                                line_of(100, 'y') + "\n";
                }
            }
        }
    }
    return text;
}

// A document whose reader's first block, 64 KiB, ends `before` bytes into
// `unit`, on a line the block path of a terminal of today takes from its
// first byte, past byte 128 of it. Which text it is gets decided on its
// first line.
std::string across_the_block(const std::string& unit, std::size_t before)
{
    constexpr std::size_t block = 64 * 1024;
    std::string text = "\xc3\xa9\n";
    while (text.size() + 300 < block)
        text += line_of(70) + "\n";
    const std::string start = "\x1b[m" + line_of(5);
    text += start + no_columns(block - before - text.size() - start.size());
    return text + unit + line_of(100, 'y') + "\n" + "end\n";
}

// Characters of each size and width among ASCII, from every length of text
// before them, so that each one runs across the end of a step (a chunk of
// 64) in some line; the text past it folds where its columns say. At the
// fold one or two of them, from both parities. A lead alone, one cut short
// and a lone continuation byte among them take a column each.
std::string characters_among_ascii()
{
    std::string text = "\xc3\xa9\n";
    for (const char* unit :
         {"\xc3\xa9", "\xc2\xbd", "\xc2\xa0", "\xc2\x9b", "\xcc\x81", "\xe2\x82\xac",
          "\xe2\x80\x8b", "\xe6\x97\xa5", "\xef\xbc\xa1", "\xc3", "\xe2\x82", "\xa9"}) {
        for (std::size_t before = 0; before <= 130; ++before)
            text += line_of(before) + unit + line_of(100, 'y') + "\n";
        for (std::size_t before = 76; before <= 81; ++before)
            text += line_of(before) + unit + "yy\n" + line_of(before) + unit + unit + "yy\n";
        // After TABs, a character cut at the end of every chunk.
        // (The TAB added on its own: a literal before the string trips a false
        // warning of overlapping copies in optimised builds.)
        for (std::size_t before = 0; before <= 64; ++before) {
            text += '\t';
            text += line_of(before) + unit + "\t" + unit + line_of(before % 7, 'y') + "\n";
        }
    }
    return text;
}

// The places where the block path of a terminal of today takes many bytes
// at once, written out.
TEST(pager_property, fixed_cases_of_today_match_the_reference)
{
    using namespace std::string_literals;
    std::string zero_width_run;
    for (int i = 0; i < 45; ++i)
        zero_width_run += "\x1b[1m\a";
    std::string overstruck;
    for (int i = 0; i < 30; ++i)
        overstruck += "N\bNA\bAM\bME\bE _\bw_\bo_\br_\bd ";
    std::string tab_lines;
    for (int size = 1; size <= 90; size += 3)
        for (int at = 0; at < size; at += 11)
            tab_lines += line_of(static_cast<std::size_t>(at)) + "\t\xc3\xa9" +
                         line_of(static_cast<std::size_t>(size - at), 'y') + "\t\x1b[m\tz\n";
    std::string wide;
    for (int i = 0; i < 100; ++i)
        wide += i % 7 == 0 ? "\xcc\x81" : "\xe6\x97\xa5";
    // Lines by the thousand in one step: the screen's block fills again and
    // again, and where it does, a colour sequence (of every length) may run
    // across two chunks. Each line fills the screen line to its last
    // column, so that a column counted wrong folds it.
    std::string many_lines;
    for (int i = 0; i < 2500; ++i)
        many_lines += line_of(static_cast<std::size_t>(i % 70)) + "\x1b[" +
                      std::string(static_cast<std::size_t>(i % 41), '1') + "m" +
                      line_of(static_cast<std::size_t>(79 - i % 70), 'y') +
                      (i % 5 == 0 ? "\r\n" : "\n");
    const fixed_case cases[] = {
        {"bytes that take no column past two chunks, then characters",
         {[&] {
             // From each of six places, so that a sequence or a character
             // runs across every place the block path stops at.
             std::string text = "\x1b[m";
             for (int shift = 0; shift < 6; ++shift)
                 text += line_of(static_cast<std::size_t>(shift)) + zero_width_run +
                         "\xc3\xa9\xe6\x97\xa5" + line_of(100) + "\n" +
                         line_of(static_cast<std::size_t>(shift)) + zero_width_run +
                         "\xe6\x97\xa5\xe6\x97\xa5" + line_of(90) + "\n";
             return text;
         }()},
         false,
         "  q"},
        {"overstrike and colour on lines longer than the screen",
         {overstruck + "\n\x1b[31m" + line_of(90) + "\x1b[m\n"},
         false,
         "q"},
        {"TABs among characters and colour at every column", {tab_lines}, false, "      q"},
        {"wide characters and combining marks at the fold",
         {wide + "\n" + "x" + wide + "\n"},
         false,
         "q"},
        {"runs of NUL, CR LF pairs and lone CRs",
         {"a\r\nb"s + std::string(70000, '\0') + "c\r\nd\re\r\r\n" + line_of(79) +
          std::string(300, '\0') + "f\n"},
         false,
         "  q"},
        {"PC text with TABs and colour",
         {"\xc9\xcd\xbb\t\xb3\x1b[1mx\x1b[m\tz\n" + tab_lines},
         false,
         "      q"},
        {"characters of every size across bytes 64, 128, 192 and 256 of a line, then past the fold",
         {across_bytes({"\xc3\xa9", "\xe2\x94\x80", "\xe6\x97\xa5", "\xef\xbc\xa1",
                        "\xf0\x9f\x98\x80", "\xcc\x81", "\xe2\x80\x8b"},
                       {64, 128, 192, 256}, {0, 7})},
         false,
         " 99 q"},
        {"colour sequences across bytes 64, 128, 192 and 256 of a line, then past the fold",
         {across_bytes({"\x1b[m", "\x1b[1;31m", "\x1b[" + line_of(61, '1') + "m"},
                       {64, 128, 192, 256}, {0, 7})},
         false,
         " 99 q"},
        {"PC text: colour sequences across byte 128 of a line, then past the fold",
         {"\xb0\xb3\xba\n" +
          across_bytes({"\x1b[1;31m", "\x1b[" + line_of(61, '1') + "m"}, {128}, {0, 3}) +
          repeated("\xb0\x1b[m\xb3", 60) + "\n"},
         false,
         " 99 q"},
        {"wide characters to the fold from both parities, after bytes that take no column",
         {[] {
             std::string text;
             for (std::size_t none : {0, 1, 2, 40, 89, 90, 91, 124, 125, 126, 127, 128})
                 for (std::size_t columns : {0, 1})
                     for (const char* character : {"\xe6\x97\xa5", "\xef\xbc\xa1\a",
                                                   "\xf0\x9f\x98\x80", "\x1b[1m\xe6\x97\xa5"})
                         text += "\x1b[m" + no_columns(none) + line_of(columns) +
                                 repeated(character, 45) + "\n";
             return text;
         }()},
         false,
         " 99 q"},
        {"a TAB at every column after colour, then a wide character and text past the fold",
         {[] {
             std::string text;
             for (std::size_t none : {0, 50, 120})
                 for (std::size_t at = 0; at < 80; ++at)
                     text += "\x1b[m" + no_columns(none) + line_of(at) + "\t\xe6\x97\xa5" +
                             line_of(80, 'y') + "\n";
             return text;
         }()},
         false,
         " 99 q"},
        {"characters across the end of the reader's first block",
         {across_the_block("\xe6\x97\xa5", 1), across_the_block("\xe6\x97\xa5", 2),
          across_the_block("\xf0\x9f\x98\x80", 1), across_the_block("\xf0\x9f\x98\x80", 3)},
         false,
         " 99  99  99  99 q"},
        {"colour sequences across the end of the reader's first block",
         {across_the_block("\x1b[1m", 1), across_the_block("\x1b[1m", 3),
          across_the_block("\x1b[38;5;208m", 2), across_the_block("\x1b[38;5;208m", 10)},
         false,
         " 99  99  99  99 q"},
        {"999 lines at a time, colour on each", {many_lines}, false, "999 999 999 q"},
        {"a BS at the start of a line, after a colour sequence that may end a block of 64 bytes",
         {[] {
             // The lines before it of every length, so that the sequence
             // ends at every byte of a block; the TAB after the BS shows the
             // column it was at, and where the line folds. No colour after it for a
             // block or two.
             std::string text = "\x1b[m\n";
             for (std::size_t before = 0; before < 200; ++before)
                 text += repeated("\x1b[33m" + line_of(before % 64) + "\t\x1b[32m+\x1b[m\n", 3) +
                         "\x1b[1m\b" + line_of(8) + "\ty" + line_of(66, 'z') + "\n\t" +
                         line_of(60) + "\n";
             return text;
         }()},
         false,
         " 99 q"},
        {"runs of TABs longer than a chunk, from every place of one",
         {[] {
             // CR LF ends: the chunks are the general loop's.
             std::string text;
             for (std::size_t before = 0; before < 64; ++before)
                 text += line_of(before) + "\r\n" + std::string(70 + before % 5, '\t') + "x\r\n";
             return text;
         }()},
         false,
         "999 q"},
        {"characters among ASCII that the block path takes line after line, across its steps and "
         "at the fold",
         {characters_among_ascii()},
         false,
         "999 999 q"},
    };
    for (const fixed_case& fixed : cases) {
        // Reads that end at every place in a pass, too.
        for (std::size_t limit :
             {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{61}, std::size_t{129}}) {
            for (bool device : {true, false}) {
                paging_case c = paging_case_of(fixed, limit, device);
                c.utf8 = true;
                std::optional<std::string> what = fault(c);
                EXPECT_FALSE(what.has_value()) << fixed.what << ":\n" << describe(c) << *what;
            }
        }
    }
}

// Pages of plain text far longer than the room the display loop reserves
// in the screen's buffer at a time, into a file, whose bytes gather long
// before they go out: lines that end at the last column, lines that fold,
// lines of any length and short ones. Each loop stops once it is past the
// room it was given, or it writes past the end of the buffer.
TEST(pager_property, long_pages_of_plain_text_into_a_file_match_the_reference)
{
    std::string varied;
    for (std::size_t i = 0; varied.size() < 300000; ++i)
        varied += line_of(i * 37 % 301) + "\n";
    const std::string keys = repeated("999 ", 12) + "q";
    const fixed_case cases[] = {
        {"lines that end at the last column", {repeated(line_of(79) + "\n", 4000)}, false, keys},
        {"lines that fold", {repeated(line_of(100) + "\n", 3000)}, false, keys},
        {"lines of 0 to 300 bytes", {varied}, false, keys},
        {"short lines", {repeated(line_of(3) + "\n", 60000)}, false, keys}};
    for_each_vector_width([&cases](const std::string& way) {
        for (const fixed_case& fixed : cases) {
            for (bool utf8 : {false, true}) {
                paging_case c = paging_case_of(fixed, 0, false);
                c.utf8 = utf8;
                std::optional<std::string> what = fault(c);
                EXPECT_FALSE(what.has_value()) << fixed.what << way << ":\n"
                                               << describe(c) << *what;
            }
        }
    });
}

// Text in UTF-8 at every width of vector, the widths of its characters
// asked before or not yet (the block path leaves a character it does not
// know yet to the ways that ask), read whole and a few bytes at a time.
void expect_characters_match_at_every_vector_width(const fixed_case& fixed)
{
    for_each_vector_width([&fixed](const std::string& way) {
        for (bool unknown : {true, false}) {
            for (std::size_t limit : {std::size_t{0}, std::size_t{61}}) {
                paging_case c = paging_case_of(fixed, limit, true);
                c.utf8 = true;
                c.widths_unknown = unknown;
                std::optional<std::string> what = fault(c);
                EXPECT_FALSE(what.has_value()) << fixed.what << way << ":\n"
                                               << describe(c) << *what;
            }
        }
    });
}

TEST(pager_property, characters_among_ascii_match_the_reference_at_every_vector_width)
{
    expect_characters_match_at_every_vector_width(
        {"characters among ASCII", {characters_among_ascii()}, false, "999 999 q"});
}

// Plain text whose chunks hold newlines alone, as the block path takes
// them a chunk at a time: the line's end at the last column at every place
// of a chunk (the lines before it of every length move it), a newline right
// at the last column and right after it, lines of the window's width and
// about it, of two and three widths, empty lines and chunks of newlines
// alone; paged by counts that end the lines left inside such a chunk.
TEST(pager_property, plain_text_in_chunks_of_newlines_matches_the_reference_at_every_width)
{
    std::string text;
    for (std::size_t before = 0; before < 64; ++before) {
        text += line_of(before, 'a') + "\n";
        for (std::size_t size : {0, 1, 63, 64, 65, 71, 72, 78, 79, 80, 81, 143, 158, 159, 160, 200})
            text += line_of(size) + "\n";
        text += std::string(before % 3 == 0 ? 130 : before % 7, '\n');
    }
    // A line's end at the first byte of a chunk or of its second half,
    // newlines alone after it: the most a chunk comes to.
    for (std::size_t before = 0; before < 64; ++before)
        text += line_of(before, 'a') + "\n" + line_of(80) + std::string(40, '\n');
    // A document's text (its overstrike shown as such): a BS at column 0
    // first in the chunk after such chunks, after a newline that ends one.
    std::string overstruck = "b\bb\n";
    for (std::size_t before = 0; before < 128; ++before)
        overstruck += line_of(before % 64, 'a') + "\n" + repeated(line_of(before / 2) + "\n", 12) +
                      "\bz" + line_of(79 + before % 3) + "\n";
    const std::string keys = "150 131 130 129 200 999 999 999 999 q";
    const fixed_case cases[] = {
        {"plain text in chunks of newlines", {text}, false, keys},
        {"a document's text in chunks of newlines", {overstruck}, false, keys}};
    for_each_vector_width([&cases](const std::string& way) {
        for (const fixed_case& fixed : cases) {
            // (A window of 200 columns folds at 199.)
            for (int columns : {64, 65, 66, 72, 79, 80, 200}) {
                for (bool utf8 : {false, true}) {
                    for (std::size_t limit : {std::size_t{0}, std::size_t{61}}) {
                        paging_case c = paging_case_of(fixed, limit, true);
                        c.columns = columns;
                        c.utf8 = utf8;
                        std::optional<std::string> what = fault(c);
                        EXPECT_FALSE(what.has_value()) << fixed.what << way << ":\n"
                                                       << describe(c) << *what;
                    }
                }
            }
        }
    });
}

// Text of TABs and newlines alone, as the block path takes it two chunks a
// pass where it can: a chunk's last candidate at every place, the next one
// 63 to 67 bytes on (one store of the rest reaches 64) or much further,
// lines of 64 to 127 plain bytes after a TAB (a line's end after the last
// candidate, perhaps twice in a pair), TABs about the last column; paged by
// counts that end the lines left inside a pair.
TEST(pager_property, tab_text_in_pairs_of_chunks_matches_the_reference_at_every_width)
{
    std::string text;
    for (std::size_t before = 0; before < 128; ++before) {
        for (std::size_t gap : {62, 63, 64, 65, 66, 100})
            text +=
                line_of(before % 70, 'a') + "\t" + line_of(gap) + "\t" + line_of(before / 3) + "\n";
        text += "\t" + line_of(64 + before % 64) + "\n";
        text += line_of(before % 80) + "\t\t" + line_of(78 - before % 8) + "\tx\n";
    }
    const std::string keys = "150 131 130 129 200 999 999 999 999 q";
    const fixed_case tabs{"TAB text in pairs of chunks", {text}, false, keys};
    for_each_vector_width([&tabs](const std::string& way) {
        for (int columns : {64, 65, 72, 80, 200}) {
            for (bool utf8 : {false, true}) {
                for (std::size_t limit : {std::size_t{0}, std::size_t{61}}) {
                    paging_case c = paging_case_of(tabs, limit, true);
                    c.columns = columns;
                    c.utf8 = utf8;
                    std::optional<std::string> what = fault(c);
                    EXPECT_FALSE(what.has_value()) << tabs.what << way << ":\n"
                                                   << describe(c) << *what;
                }
            }
        }
    });
}

// Characters of two and three bytes, of no column, one and two, side by
// side in every order and after TABs, so that each chunk of the block path
// mixes them: the columns of each are looked up in the table of its own
// size, whichever came before it. At every width of vector, the widths
// asked before or not yet.
TEST(pager_property, characters_of_two_and_three_bytes_side_by_side_match_the_reference)
{
    // (Of leads at each end of those of two and three bytes too; and
    // beside some, one of other columns whose index is a bit less, so that
    // a bit of the index lost finds a column known, and a wrong one.)
    const char* const units[] = {"\xc3\xa9",     "\xcc\x81",     "\xd6\x91",     "\xc6\x91",
                                 "\xdf\xbf",     "\xe0\xa4\x95", "\xe1\x84\x80", "\xe2\x82\xac",
                                 "\xe2\x80\x8b", "\xe2\x81\xa0", "\xe2\x81\x80", "\xe2\xba\x80",
                                 "\xe2\x9a\x80", "\xe6\x97\xa5", "\xea\xb0\x80", "\xe2\xb0\x80",
                                 "\xef\xbc\xa1"};
    std::string text;
    for (const char* first : units)
        for (const char* second : units)
            for (std::size_t before = 0; before < 70; before += 3) {
                text += line_of(before) + first + second + "\t" + second + first +
                        line_of(before % 5, 'y') + second + "\n";
                text += '\t';
                text += first + line_of(before % 11, 'z') + second + first + first + second +
                        line_of(60, 'w') + "\n";
            }
    expect_characters_match_at_every_vector_width(
        {"characters of two and three bytes side by side", {text}, false, "999 999 q"});
}

TEST(pager_property, fixed_cases_match_the_reference)
{
    using namespace std::string_literals;
    const std::string thirty_lines = [] {
        std::string text;
        for (int i = 1; i <= 30; ++i)
            text += "line " + std::to_string(i) + "\r\n";
        return text;
    }();
    // Short lines by the hundred, the ends LF and CR LF in turn: the block
    // path takes them many at a time.
    const std::string short_lines = [] {
        std::string text;
        for (int i = 1; i <= 300; ++i)
            text += "l" + std::to_string(i) + (i % 3 == 0 ? "\r\n" : "\n");
        return text;
    }();
    // TABs at every column of lines of every length up to past the last.
    const std::string tab_lines = [] {
        std::string text;
        for (int size = 1; size <= 90; ++size)
            for (int at = 0; at < size; at += 7)
                text += line_of(static_cast<std::size_t>(at)) + "\t" +
                        line_of(static_cast<std::size_t>(size - at), 'y') + "\t\tz\n";
        return text;
    }();
    const fixed_case cases[] = {
        {"short lines by the hundred, paged by screens, lines and half screens",
         {short_lines},
         false,
         "\r\r 5\rh  q"},
        {"TABs at every column of lines of every length", {tab_lines}, false, "        q"},
        {"runs of NUL longer than a read, between text and at the last column",
         {"ab"s + std::string(70000, '\0') + "cd\n" + line_of(79) + std::string(1000, '\0') +
          "e\n" + std::string(65536, '\0')},
         false,
         "  q"},
        {"a line of 79 characters, then 80, then 81",
         {line_of(79) + "\n" + line_of(80) + "\n" + line_of(81) + "\n"},
         false,
         "q"},
        {"lines of 79 to 81 characters beginning at every place of a chunk of 64",
         {[] {
             // After a line that is not taken in chunks, some go one at a
             // time: the empty lines, and the next chunk begins among them.
             std::string text;
             for (std::size_t before = 0; before < 64; ++before)
                 for (std::size_t size = 79; size <= 81; ++size)
                     text += line_of(before, 'a') + (before % 2 == 0 ? "\n" : "\r\n") +
                             line_of(size) + "\n" + std::string(12, '\n');
             return text;
         }()},
         false,
         " 99 q"},
        {"the last line of a file fills 79 columns, then the next file",
         {line_of(79), "second\n"},
         false,
         "  q"},
        {"TABs at columns 0, 5, 72, 73, 74 and 78",
         {"\tA\n" + line_of(5) + "\tB\n" + line_of(72) + "\tC\n" + line_of(73) + "\tD\n" +
          line_of(74) + "\tE\n" + line_of(78) + "\tF\n"},
         false,
         "q"},
        {"NUL at columns 0, 78 and 79",
         {"\0a\n"s + line_of(78) + "\0\n"s + line_of(79) + "\0b\n"s},
         false,
         "q"},
        {"CR LF pairs, lone CRs, CR CR LF and a CR at the very end",
         {"a\r\nb\rc\r\r\nd\r\n\r\n\r"},
         false,
         "q"},
        {"nothing after a Ctrl-Z, also after r and ?",
         {"top\n\x1amore\n", "next\n"},
         false,
         "r?  q"},
        {"an empty first file", {"", "b\n"}, false, "  q"},
        {"30 lines: 24, then 6 and the end mark", {thirty_lines}, false, "  q"},
        {"counts: 5 space, 0 space, 12 Enter, 3 h",
         {thirty_lines + thirty_lines + thirty_lines},
         false,
         "r5 r0 r12\rr3hq"},
        {"four digits, Backspace with none, Backspace after 7, digits then a bell key",
         {thirty_lines},
         false,
         "1234\b7\b2x\rq"},
        {"digits then Ctrl-G forget the count", {thirty_lines}, false, "55\a\rq"},
        {"? then space shows the chunk on the screen again", {thirty_lines}, false, "\r?  q"},
        {"p on the first file, then space", {thirty_lines, "b\n"}, false, "p  p q"},
        {"n on the last file ends", {"a\n", "b\n"}, false, "nn"},
        {"Enter on a full screen, then 2 Enter", {thirty_lines}, false, "\r2\rq"},
        {"standard input: r and ? do not go back, p is refused, n ends",
         {thirty_lines},
         true,
         "r?pvn"},
        {"a line of 200 characters shown one line at a time",
         {line_of(200) + "\n"},
         false,
         "\r\r\r\r\r\rq"},
    };
    for_each_vector_width([&cases](const std::string& way) {
        for (const fixed_case& fixed : cases) {
            for (std::size_t limit :
                 {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{7}}) {
                for (bool device : {true, false}) {
                    const paging_case c = paging_case_of(fixed, limit, device);
                    std::optional<std::string> what = fault(c);
                    EXPECT_FALSE(what.has_value()) << fixed.what << way << ":\n"
                                                   << describe(c) << *what;
                }
            }
        }
    });
}

} // namespace
