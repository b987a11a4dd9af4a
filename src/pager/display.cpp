// The display loop: the current document shown chunk by chunk, by the line
// rules (lines/rules.h), with the prompt between chunks. The bytes the reader
// already holds are walked by the line engine straight into the screen's
// buffer; what only the reader can decide (a pushed-back character, a CR at
// the end of its block, a Ctrl-Z, a character cut by a read, the end of the
// data) is taken from it one character at a time, by the same rules.
#include <cstddef>
#include <string_view>

#include "console/characters.h"
#include "console/fatal.h"
#include "console/screen.h"
#include "control_bytes.h"
#include "lines/kernel.h"
#include "machine/bios.h"
#include "pager/pager.h"
#include "pager/prompt.h"
#include "reader/text_reader.h"

namespace {

using lines::char_kind;
using lines::line_rules;
using lines::rule_set;

// The rules for the window as it was when it was last read: at a clear and
// at every wait for a key.
line_rules rules_now()
{
    const screen_layout& layout = screen_window();
    return {layout.last_column, layout.tab_ends_line};
}

rule_set rule_set_of(const text_stream& input)
{
    if (!screen_utf8())
        return rule_set::pc;
    return input.code_page == code_page_pc ? rule_set::today_pc : rule_set::today_utf8;
}

// From here on the console shows the document's text as a document's: its
// colours, its overstrike, and in code page 437 every byte as the PC's
// glyph. Once a document needs it, its every chunk does.
void show_as_document(text_stream& input)
{
    input.document_view = true;
    screen_document_text(input.code_page == code_page_pc ? code_page_pc : code_page_utf8);
}

// Before the prompt or a message: the pager's own text, in the normal
// attributes.
void prompt_now(bool at_eof)
{
    screen_own_text();
    prompt(at_eof);
}

// The loop's own idea of the cursor and of the screen. Wider than 16 bits:
// 32768 one-line steps would wrap a 16-bit count of lines shown, and the
// screen would then never be cleared again.
struct loop_counts {
    int column = 0;          // where the next character goes, as the loop believes
    int chunk_lines = 0;     // lines shown since the chunk began
    int lines_shown = 0;     // lines shown since the last clear or end of data
    std::size_t unshown = 0; // bytes crossed since anything was shown or the keys were looked at
    lines::struck struck;    // today's console: what a BS next may overstrike
};

// A document may hold long stretches with nothing to show (a run of NULs,
// /dev/zero): while the display crosses one, the keys typed ahead are looked
// at every so many bytes, a few milliseconds' worth, so that q still ends the
// pager and Ctrl-G brings the prompt. Counted in bytes, not time, so that what
// the scripted machine shows stays exact.
constexpr std::size_t unshown_most = 1024 * 1024;

// True when the chunk is to end here for Ctrl-G; q and Q end the pager.
bool keys_while_nothing_shows(loop_counts& counts, std::size_t crossed)
{
    counts.unshown += crossed;
    if (counts.unshown < unshown_most)
        return false;
    counts.unshown = 0;
    const std::uint8_t key = bios_key_waiting(std::string_view("qQ\a", 3));
    if (key == 'q' || key == 'Q') {
        screen_own_text();
        program_end(0);
    }
    return key == ctrl_g;
}

void lines_ended(loop_counts& counts, int lines)
{
    counts.chunk_lines += lines;
    counts.lines_shown += lines;
}

// A whole block of NULs may be a sparse file's hole: passed over unread.
void pass_over_hole(text_stream& input)
{
    for (std::size_t k = 0; k < input.end; ++k)
        if (input.data[k] != nul)
            return;
    input.skip_hole();
}

// A lone CR or a BS that overstrikes nothing, in code page 437 text on
// today's console: its glyph, one column, as the pager's own text (the
// document's code page has no byte for it that the console does not obey).
// False when it does not fit: the line ends instead, and the byte is to be
// shown again on the next one.
bool show_glyph(unsigned char byte, const line_rules& rules, loop_counts& counts)
{
    text_stream& input = *pager.current;
    const lines::line_step s =
        lines::step(rule_set::today_pc, rules, counts.column, char_kind::replaced, 1);
    counts.struck = {};
    if (s.folds) {
        screen_put(lf);
        lines_ended(counts, 1);
        counts.column = 0;
        return false;
    }
    screen_own_text();
    screen_write(std::string_view(reinterpret_cast<const char*>(utf8_glyph_in_place_of(byte)), 3));
    show_as_document(input);
    counts.column = s.column;
    return true;
}

// Walks the bytes the reader holds. False when it could show nothing: the
// next character is the reader's to give.
bool show_held(const line_rules& rules, loop_counts& counts, bool final = false)
{
    text_stream& input = *pager.current;
    // In today's console a BS is decided by what follows it: the walk takes it
    // from a block of its own rather than from the reader one byte at a time.
    if (input.held_count() == 0 && input.pushed < 0 && screen_utf8() && !input.read_block())
        return false;
    const std::size_t held = input.held_count();
    if (held == 0)
        return false;
    const rule_set set = rule_set_of(input);
    // PC text is a document's throughout.
    if (set == rule_set::today_pc && !input.document_view)
        show_as_document(input);
    const lines::walk_text text{input.held(),         held,          set,  input.document_view,
                                input.code_page != 0, counts.struck, final};
    static_assert(screen_reserve_most > 2 * lines::walk_store_slack);
    static_assert(text_held_slack >= lines::walk_load_slack, "the walk loads past the bytes held");
    unsigned char* const out = screen_reserve(screen_reserve_most);
    const lines::walk_result walked =
        lines::walk_line(rules, text, counts.column, pager.lines_wanted - counts.chunk_lines, out,
                         screen_reserve_most - lines::walk_store_slack);
    if (walked.taken > 0)
        input.take_held(walked.taken);
    screen_commit(out + walked.written);
    counts.column = walked.column;
    counts.struck = walked.last;
    lines_ended(counts, walked.lines);
    if (walked.written > 0)
        counts.unshown = 0;
    else if (keys_while_nothing_shows(counts, walked.taken))
        counts.chunk_lines = pager.lines_wanted; // the prompt, where the display is
    switch (walked.stop) {
    case lines::walk_stop::view:
        show_as_document(input);
        return true;
    case lines::walk_stop::decide:
        // Deciding may read on, which hands over what the screen gathered:
        // committed above.
        if (text_decide(input) == code_page_pc)
            show_as_document(input);
        return input.code_page != 0;
    case lines::walk_stop::glyph:
        if (show_glyph(*input.held(), rules, counts))
            input.take_held(1);
        return true;
    case lines::walk_stop::reader:
        if (walked.taken == held && input.held()[-1] == nul)
            pass_over_hole(input);
        if (set != rule_set::pc && input.held_count() > 0 && input.held()[0] == backspace) {
            // What follows the BS decides it: read on, or decide at the end.
            const std::size_t before = input.held_count();
            return input.hold_more() > before || show_held(rules, counts, true);
        }
        return walked.taken > 0 || walked.lines > 0;
    case lines::walk_stop::lines:
    case lines::walk_stop::room:
        break;
    }
    return true;
}

// What a character from the reader is, by the line rules.
char_kind kind_of(const text_char& c)
{
    if (c.colour)
        return char_kind::colour;
    if (c.erase)
        return char_kind::erased;
    if (c.size > 1 && utf8_is_bidi_control(c.bytes, c.size))
        return char_kind::replaced;
    switch (c.first) {
    case nul:
        return char_kind::nul;
    case tab:
        return char_kind::tab;
    case lf:
        return char_kind::newline;
    case cr:
        return char_kind::cr;
    case backspace:
        return char_kind::backspace;
    case bell:
        return char_kind::bell;
    default:
        return char_kind::shown;
    }
}

// One character from the reader, shown by the line rules; at the end of the
// data, the prompt.
void show_character(line_rules& rules, loop_counts& counts)
{
    text_stream* input = pager.current;
    const bool today = screen_utf8();
    text_char c;
    if (today) {
        input->read_char(c);
        if (input->code_page == code_page_pc)
            show_as_document(*input);
    } else {
        c.first = input->read();
        c.size = c.first == text_eof ? 0 : 1;
        c.bytes[0] = static_cast<unsigned char>(c.first);
    }
    if (c.first == text_eof) {
        // In today's console the prompt has a line of its own, after a last
        // line without a newline too.
        if (today && counts.column > 0) {
            screen_put(lf);
            counts.column = 0;
        }
        prompt_now(true);
        counts.struck = {};
        rules = rules_now();
        counts.chunk_lines = 0;
        counts.lines_shown = 0;
        if (today) {
            if (pager.current->document_view)
                show_as_document(*pager.current);
            return;
        }
        // The PC's loop goes on with a NUL in its place, which at the last
        // column still ends the line.
        input = pager.current;
        c.first = nul;
        c.size = 1;
        c.bytes[0] = nul;
    }
    char_kind kind = kind_of(c);
    // Today's console shows a lone CR, and a BS the walk left (one begins a
    // line, where it overstrikes nothing), as their glyphs.
    if (today && (kind == char_kind::cr || kind == char_kind::backspace)) {
        if (rule_set_of(*input) == rule_set::today_pc) {
            if (!show_glyph(static_cast<unsigned char>(c.first), rules, counts))
                input->push_back(c);
            return;
        }
        kind = char_kind::replaced;
    }
    if (kind == char_kind::colour && today && !input->document_view)
        show_as_document(*input);
    const int columns =
        c.size > 1 && kind == char_kind::shown ? character_columns(utf8_value(c.bytes, c.size)) : 1;
    const rule_set set = rule_set_of(*input);
    const lines::line_step s = lines::step(set, rules, counts.column, kind, columns);
    if (today)
        counts.struck = kind == char_kind::shown && !s.folds
                            ? lines::struck_by(set, c.bytes, c.size, columns)
                            : lines::struck{};
    if (s.folds) {
        screen_put(lf);
        lines_ended(counts, 1);
        counts.column = 0;
        if (today)
            input->push_back(c);
        else
            input->push_back(c.first);
        return;
    }
    if (s.ends) {
        screen_put(lf);
        lines_ended(counts, 1);
    } else if (kind == char_kind::replaced) {
        const unsigned char* glyph = utf8_glyph_in_place_of(c.bytes[0]);
        for (int k = 0; k < 3; ++k)
            screen_put(glyph[k]);
    } else if (s.written) {
        for (std::size_t k = 0; k < c.size; ++k)
            screen_put(c.bytes[k]);
    }
    counts.column = s.column;
}

} // namespace

void display_loop()
{
    loop_counts counts;
    counts.lines_shown = screen_lines(); // so that the first pass clears
    for (;;) {
        if (counts.lines_shown >= screen_lines() && pager.lines_wanted != 1) {
            pager.clear_screen();
            counts.lines_shown = 0;
        }
        line_rules rules = rules_now();
        counts.chunk_lines = 0;
        counts.struck = {}; // a chunk begins a line
        if (screen_utf8() && pager.current->document_view)
            show_as_document(*pager.current);
        while (counts.chunk_lines < pager.lines_wanted)
            if (!show_held(rules, counts))
                show_character(rules, counts);
        prompt_now(false);
    }
}
