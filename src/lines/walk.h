// What a walk of the line engine takes and gives (the walker itself is in
// walker.h).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "console/characters.h"
#include "lines/rules.h"
#include "machine/code_page.h"

namespace lines {

// Past the bytes held, this many more may be loaded (the reader's block has
// the room); past the room given for output, this many more may be stored.
inline constexpr std::size_t walk_load_slack = 64;
inline constexpr std::size_t walk_store_slack = 64;

// The most one step writes besides a run: a colour sequence, then a newline.
inline constexpr std::size_t walk_step_most = sgr_longest + 2;

// The bytes to walk.
struct walk_text {
    const unsigned char* bytes = nullptr;
    std::size_t size = 0;
    rule_set set = rule_set::pc;
    bool document_view = false; // today's console shows the document's own colours and
                                // overstrike; until then a walk stops before them
    bool decided = true;        // UTF-8 text: the document's text is decided; until then a
                                // walk stops before its first byte from 80h up
    struck before;              // today's console: what a BS at the start may overstrike
    bool final = false;         // no byte follows these: a BS at their end overstrikes nothing
};

enum class walk_stop : std::uint8_t {
    lines,  // the lines asked for are shown
    room,   // the room for output is used up
    reader, // the bytes held end, or the next needs the reader's own rules
    view,   // the next needs the console to show the document's own text
    decide, // the next needs the document's text decided
    glyph,  // the next is a lone CR or a BS that overstrikes nothing, in code page 437
            // text: its glyph is shown as the pager's own text
};

struct walk_result {
    std::size_t taken = 0;   // bytes of the text walked
    std::size_t written = 0; // bytes written to the output
    int column = 0;          // the column after them
    int lines = 0;           // lines ended
    walk_stop stop = walk_stop::reader;
    struck last; // what a BS after them may overstrike
};

} // namespace lines
