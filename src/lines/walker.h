// The line walker: the bytes a reader holds, shown line by line by the rules
// of rules.h, written to the screen's buffer as the console takes them (a
// newline as CR LF). It is written once, here, for every kernel: a kernel
// only gives it a faster way to copy a run of plain bytes (kernel.h). With
// the reference's way, one byte at a time, it is the contract every other
// kernel is tested against.
//
// It stops wherever the walk needs something it does not have: the reader's
// decision (a CR that is the last byte held, a Ctrl-Z, a character or a
// colour sequence the bytes held end in the middle of), the display loop's
// (the console to show the document as a document's, the document's text to
// be decided), or more room, or lines.
//
// Each kernel's file includes this inside a namespace of its own, after its
// target region begins, so that every kernel has its own copy compiled for
// its instructions and no copy can stand in for another's at link time: there
// is no include guard on purpose, and the headers it needs come first.

// The next character of the text at p, by the reader's rules: its kind,
// bytes and columns; or, with size 0, why the walk stops before it.
struct walk_char {
    char_kind kind = char_kind::shown;
    std::uint8_t size = 0;
    std::uint8_t columns = 1;
    walk_stop stop = walk_stop::reader;
};

inline walk_char next_char(const walk_text& text, const unsigned char* p, const unsigned char* end)
{
    const std::size_t available = static_cast<std::size_t>(end - p);
    switch (classify(text.set, p[0])) {
    case byte_class::plain:
        return {char_kind::shown, 1, 1};
    case byte_class::nul:
        return {char_kind::nul, 1, 0};
    case byte_class::tab:
        return {char_kind::tab, 1, 1};
    case byte_class::lf:
        return {char_kind::newline, 1, 0};
    case byte_class::cr:
        if (available < 2)
            return {}; // the pair may go on in the next read
        if (p[1] == lf)
            return {char_kind::newline, 2, 0};
        return {char_kind::cr, 1, 1};
    case byte_class::end:
        return {};
    case byte_class::bell:
        return {char_kind::bell, 1, 0};
    case byte_class::backspace:
        if (!text.document_view)
            return {.stop = walk_stop::view};
        return {char_kind::backspace, 1, 0};
    case byte_class::esc: {
        const sgr_shape shape = sgr_examine(p, available);
        if (shape.kind == sgr_kind::incomplete)
            return {};
        if (shape.kind == sgr_kind::other)
            return {char_kind::shown, 1, 1};
        if (!text.document_view)
            return {.stop = walk_stop::view};
        return {char_kind::colour, shape.size, 0};
    }
    case byte_class::high: {
        if (!text.decided)
            return {.stop = walk_stop::decide};
        const text_character c = next_utf8_character(p, available);
        if (c.size == 0)
            return {}; // cut short by the end of the bytes held
        return {char_kind::shown, c.size, c.columns};
    }
    }
    return {};
}

// Walks the text from `column` on, ending at most `lines_most` lines, writing
// at most `room` bytes (and storing at most walk_store_slack past them).
// `scan` copies a run of plain bytes: scan::plain_run(set, in, most, out)
// copies the plain bytes at the start of in[0, most) to out and gives their
// count; it may load walk_load_slack bytes past `most` and store
// walk_store_slack past the count.
template <class scan>
walk_result walk(const line_rules& rules, const walk_text& text, int column, int lines_most, unsigned char* out,
                 std::size_t room)
{
    const unsigned char* in = text.bytes;
    const unsigned char* const end = in + text.size;
    unsigned char* o = out;
    // One step more must still fit.
    unsigned char* const last = out + (room > walk_step_most ? room - walk_step_most : 0);
    int lines = 0;
    walk_stop stop = walk_stop::reader;
    while (in < end) {
        if (lines >= lines_most) {
            stop = walk_stop::lines;
            break;
        }
        if (o >= last) {
            stop = walk_stop::room;
            break;
        }
        // Plain bytes as far as the line has columns for them.
        if (column < rules.last_column) {
            const std::size_t most = std::min({static_cast<std::size_t>(end - in),
                                               static_cast<std::size_t>(rules.last_column - column),
                                               static_cast<std::size_t>(last - o)});
            const std::size_t count = scan::plain_run(text.set, in, most, o);
            in += count;
            o += count;
            column += static_cast<int>(count);
            if (in == end)
                break;
        }
        const walk_char c = next_char(text, in, end);
        if (c.size == 0) {
            stop = c.stop;
            break;
        }
        const line_step s = step(text.set, rules, column, c.kind, c.columns);
        if (s.folds || s.ends) {
            *o++ = '\r';
            *o++ = '\n';
            ++lines;
            if (s.ends)
                in += c.size;
        } else if (c.kind == char_kind::nul) {
            // The NULs after it take no column either: a run of them at once.
            do
                ++in;
            while (in < end && *in == nul);
        } else {
            if (s.written)
                o = std::copy(in, in + c.size, o);
            in += c.size;
        }
        column = s.column;
    }
    if (in == end && stop == walk_stop::reader && lines >= lines_most)
        stop = walk_stop::lines;
    return {static_cast<std::size_t>(in - text.bytes), static_cast<std::size_t>(o - out), column, lines, stop};
}

