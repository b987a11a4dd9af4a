// The line walker: the bytes a reader holds, shown line by line by the rules
// of rules.h, written to the screen's buffer as the console takes them (a
// newline as CR LF). It is written once, here, for every kernel: a kernel
// only gives it a faster way to copy a run of plain bytes (kernel.h). With
// the reference's way, one byte at a time, it is the contract every other
// kernel is tested against.
//
// A line is walked as runs of what needs no decision (plain bytes, TABs that
// stay on the line, UTF-8 characters that fit), each copied as it is, and
// between them one character at a time by the whole rule (lines/rules.h).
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

// A BS at p, in today's console: the BS before a character it overstrikes
// (all of them, as one), or one BS shown as a glyph; or, with size 0, a stop
// for the bytes that decide which.
[[gnu::always_inline]] inline walk_char next_backspace(const walk_text& text, const struck& before,
                                                       const unsigned char* p,
                                                       std::size_t available)
{
    if (before.size == 0) // nothing to overstrike: what follows cannot make it so
        return text.set == rule_set::today_pc ? walk_char{.stop = walk_stop::glyph}
                                              : walk_char{char_kind::replaced, 1, 1};
    std::size_t count = 0;
    while (count < available && p[count] == backspace)
        ++count;
    const unsigned char* after = p + count;
    std::size_t after_size = 0;
    if (count < available) {
        if (text.set == rule_set::today_utf8 && after[0] >= 0x80 && !text.decided)
            return {.stop = walk_stop::decide}; // which text it is decides what follows
        if (text.set == rule_set::today_utf8 && after[0] >= 0x80) {
            const utf8_shape shape = utf8_examine(after, available - count);
            if (shape.kind == utf8_kind::incomplete && !text.final)
                return {};
            if (shape.kind == utf8_kind::character && !utf8_is_c1(after, shape.size))
                after_size = shape.size;
        } else if (after[0] >= 0x20 && after[0] != 0x7F) {
            after_size = 1;
        }
    } else if (!text.final) {
        return {}; // what follows decides
    }
    if (count <= 2 && overstrikes(before, static_cast<int>(count), after, after_size)) {
        if (!text.document_view)
            return {.stop = walk_stop::view};
        return {char_kind::backspace, static_cast<std::uint8_t>(count),
                static_cast<std::uint8_t>(count)};
    }
    if (text.set == rule_set::today_pc)
        return {.stop = walk_stop::glyph};
    return {char_kind::replaced, 1, 1};
}

// The same for the last character of a run of plain bytes, TABs and UTF-8
// characters at in[0, size).
inline struck struck_after_run(rule_set set, const unsigned char* in, std::size_t size)
{
    std::size_t at = size - 1;
    if (set == rule_set::today_utf8 && in[at] >= 0x80) {
        while (at > 0 && size - at < 4 && (in[at] & 0xC0) == 0x80)
            --at;
        const std::size_t char_size = size - at;
        if (utf8_examine(in + at, char_size).kind != utf8_kind::character ||
            utf8_examine(in + at, char_size).size != char_size)
            return {};
        return struck_by(set, in + at, char_size,
                         character_columns(utf8_value(in + at, char_size)));
    }
    return in[at] == tab ? struck{} : struck_by(set, in + at, 1, 1);
}

[[gnu::always_inline]] inline walk_char next_char(const walk_text& text, const struck& before,
                                                  const unsigned char* p, const unsigned char* end)
{
    const std::size_t available = static_cast<std::size_t>(end - p);
    switch (class_of(text.set, p[0])) {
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
        // A lone CR: the PC's console obeys it; today's shows its glyph.
        if (text.set == rule_set::today_pc)
            return {.stop = walk_stop::glyph};
        if (text.set == rule_set::today_utf8)
            return {char_kind::replaced, 1, 1};
        return {char_kind::cr, 1, 1};
    case byte_class::end:
        return {};
    case byte_class::bell:
        return {char_kind::bell, 1, 0};
    case byte_class::backspace:
        return next_backspace(text, before, p, available);
    case byte_class::esc: {
        const sgr_shape shape = sgr_examine(p, available);
        if (shape.kind == sgr_kind::incomplete)
            return {};
        if (shape.kind == sgr_kind::sgr) {
            if (!text.document_view)
                return {.stop = walk_stop::view};
            return {char_kind::colour, shape.size, 0};
        }
        const sgr_shape erase = erase_examine(p, available);
        if (erase.kind == sgr_kind::incomplete)
            return {};
        if (erase.kind == sgr_kind::sgr)
            return {char_kind::erased, erase.size, 0};
        return {char_kind::shown, 1, 1};
    }
    case byte_class::high: {
        if (!text.decided)
            return {.stop = walk_stop::decide};
        const text_character c = next_utf8_character(p, available);
        if (c.size == 0)
            return {}; // cut short by the end of the bytes held
        if (utf8_is_bidi_control(p, c.size))
            return {char_kind::replaced, c.size, 1};
        return {char_kind::shown, c.size, c.columns};
    }
    }
    return {};
}

// next_utf8_character, with the commonest characters (two bytes from C3 up, as
// Latin text has them; three bytes with no lead that narrows the second byte's
// range, as East Asian text has them) told from one load of four bytes: the bytes are never kept
// one by one, which would make each wait for the one before.
[[gnu::always_inline]] inline text_character next_character_of_text(const unsigned char* p,
                                                                    std::size_t available)
{
    if (available >= 4) {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        const std::uint32_t lead = v & 0xFF;
        if ((v & 0xC0C0F0u) == 0x8080E0u && lead != 0xE0 && lead != 0xED) {
            const auto code_point =
                static_cast<char32_t>((v & 0x0Fu) << 12 | (v >> 2 & 0x0FC0u) | (v >> 16 & 0x3Fu));
            return {3, static_cast<std::uint8_t>(character_columns(code_point))};
        }
        // Two bytes from C3 up (past the leads of C1 controls and shorter forms).
        if ((v & 0xC0E0u) == 0x80C0u && lead >= 0xC3) {
            const auto code_point = static_cast<char32_t>((v & 0x1Fu) << 6 | (v >> 8 & 0x3Fu));
            return {2, static_cast<std::uint8_t>(character_columns(code_point))};
        }
    }
    return next_utf8_character(p, available);
}

// What a run may take without a decision, and how far.
struct run_rules {
    rule_set set;
    bool utf8;       // UTF-8 characters may be taken (UTF-8 text, decided)
    bool overstrike; // a BS between two printable ASCII characters it overstrikes may be
                     // taken (today's console, the document's own view)
    line_rules rules;
};

// A BS inside a run, between printable ASCII bytes: whether it overstrikes
// (X BS X, _ BS X, X BS _), by the rule of rules.h, the one that the walk
// takes one character at a time elsewhere. in[-1] is the run's, and in[1]
// is within `most`.
[[gnu::always_inline]] inline bool run_overstrike(const unsigned char* in)
{
    const unsigned char before = in[-1];
    const unsigned char after = in[1];
    if (before < 0x20 || before >= 0x7F || after < 0x20 || after >= 0x7F)
        return false;
    struck struck_one;
    struck_one.bytes[0] = before;
    struck_one.size = 1;
    struck_one.columns = 1;
    return overstrikes(struck_one, 1, &after, 1);
}

// One character of a run that a byte's class leaves undecided: a TAB that
// stays on the line, or a UTF-8 character that fits and
// ends within `most` (which is at most `available`). Its size, the column moved to; size 0 when
// the run ends before it.
struct run_char {
    std::size_t size;
    int column;
};
[[gnu::always_inline]] inline run_char run_character(const run_rules& r, const unsigned char* in,
                                                     std::size_t available, std::size_t most,
                                                     int column)
{
    const byte_class c = class_of(r.set, in[0]);
    if (c == byte_class::tab) {
        const int to = tab_stays_to(r.rules, column);
        return {to < 0 ? 0u : 1u, to};
    }
    if (c == byte_class::high && r.utf8) {
        const text_character t = next_utf8_character(in, available);
        if (t.size == 0 || t.size > most || !fits(r.rules, column, t.columns) ||
            utf8_is_bidi_control(in, t.size))
            return {0, column};
        return {t.size, column + t.columns};
    }
    return {0, column};
}

// A run by chunks of a vector's width. The chunk type gives `load(in)` and
// `store(out, x)` of chunk::size bytes, `tabs(x)`, a bit for each TAB, and
// `candidates(r, x)`, a bit for each byte that may not be plain (every byte
// that is not, and perhaps others: the byte's class decides), but for UTF-8
// continuation bytes where UTF-8 characters may be taken: inside a character
// they are taken with it, and alone they take one column, as a plain byte
// does. Plain bytes between candidates are counted in one step. Copies
// in[0, count) to `out`; moves `column`, which is below the last column.
//
// A chunk is stored once its candidates are decided, and a TAB is told by its
// bit, not by a load: the text and the screen's buffer move on almost in
// step, and a byte loaded just after a store to the same place in another
// page waits for that store.
template <class chunk>
std::size_t run_by_chunks(const run_rules& r, const unsigned char* in, std::size_t available,
                          std::size_t most, int& column_io, unsigned char* out)
{
    const int last = r.rules.last_column;
    int column = column_io;
    std::size_t from = 0; // bytes taken, but for the plain ones since
    std::size_t at = 0;   // the chunk's start
    std::size_t taken = 0;
    bool stopped = false; // before `taken`, by a candidate or the fold
    while (at < most) {
        const std::size_t limit = std::min(at + chunk::size, most);
        const auto x = chunk::load(in + at);
        const auto tabs = chunk::tabs(x);
        for (auto bits = chunk::candidates(r, x); bits != 0; bits &= bits - 1) {
            const auto bit = static_cast<unsigned>(__builtin_ctzll(bits));
            const std::size_t k = at + bit;
            if (k >= limit)
                break;
            if (k < from)
                continue; // inside a character taken already
            const int before = column + static_cast<int>(k - from);
            if ((tabs >> bit & 1) != 0 && before <= r.rules.tab_ends_line) {
                // The commonest candidate of all, decided here: where its stop is.
                const int to = tab_stays_to(r.rules, before);
                if (to < 0) {
                    column = before;
                    taken = k;
                    stopped = true;
                    break;
                }
                column = to;
                from = k + 1;
                continue;
            }
            if (before > last) {
                taken = from + static_cast<std::size_t>(last - column);
                column = last;
                stopped = true;
                break;
            }
            const byte_class c = class_of(r.set, in[k]);
            if (c == byte_class::plain)
                continue; // counted with the plain bytes after it
            // UTF-8 characters one after another, as East Asian text has
            // them, are taken here until a byte that begins none.
            std::size_t next = k;
            int after = before;
            if (c == byte_class::backspace && r.overstrike && k > 0 && k + 1 < most &&
                run_overstrike(in + k)) {
                // Overstrike, as a manual page has it on every bold letter.
                after = before > 0 ? before - 1 : 0;
                next = k + 1;
            } else if (c == byte_class::high && r.utf8) {
                // East Asian text first: characters of three bytes whose widths
                // are known, one after another, as few steps a character as
                // they can be taken in (the general loop below takes the rest,
                // and decides the same).
                while (next + 3 <= most) {
                    std::uint32_t v;
                    std::memcpy(&v, in + next, 4); // the text has room past its end
                    const std::uint32_t lead = v & 0xFF;
                    // Another shape, a shorter form, a surrogate, or the lead of a bidi control.
                    if ((v & 0xC0C0F0u) != 0x8080E0u || lead == 0xE0 || lead == 0xED ||
                        lead == 0xE2)
                        break;
                    const auto code_point = static_cast<char32_t>(
                        (v & 0x0Fu) << 12 | (v >> 2 & 0x0FC0u) | (v >> 16 & 0x3Fu));
                    const int known = character_widths_plus_one[code_point];
                    if (known == 0 || after + known - 1 > last)
                        break; // not asked yet, or it does not fit
                    after += known - 1;
                    next += 3;
                }
                do {
                    if (next >= most || in[next] < 0xC0)
                        break;
                    const text_character t = next_character_of_text(in + next, available - next);
                    if (t.size == 0 || t.size > most - next || !fits(r.rules, after, t.columns) ||
                        utf8_is_bidi_control(in + next, t.size))
                        break;
                    after += t.columns;
                    next += t.size;
                } while (next < most && in[next] >= 0xC0);
                // Copied at once: a store among the loads would make them wait.
                if (next > limit)
                    std::memcpy(out + limit, in + limit, next - limit);
            }
            column = after;
            if (next == k) {
                taken = k;
                stopped = true;
                break;
            }
            from = next;
            if (from > limit)
                break; // the characters reach into the chunks after this one
        }
        chunk::store(out + at, x);
        if (stopped)
            break;
        if (from < limit) {
            if (column + static_cast<int>(limit - from) > last) {
                taken = from + static_cast<std::size_t>(last - column);
                column = last;
                stopped = true;
                break;
            }
            column += static_cast<int>(limit - from);
            from = limit;
        }
        at = from;
    }
    column_io = column;
    return stopped ? taken : from;
}

// Walks the text from `column` on, ending at most `lines_most` lines, writing
// at most `room` bytes (and storing at most walk_store_slack past them).
// `scan::run(run_rules, in, available, most, column, out)` copies the run at
// the start of in[0, most) to `out`, moves `column` (below the last column)
// past it and gives its size; it may load walk_load_slack bytes past
// `available` and store walk_store_slack past `most`.
template <class scan>
walk_result walk(const line_rules& rules, const walk_text& text, int column, int lines_most,
                 unsigned char* out, std::size_t room)
{
    const unsigned char* in = text.bytes;
    const unsigned char* const end = in + text.size;
    unsigned char* o = out;
    // One step more must still fit.
    unsigned char* const last = out + (room > walk_step_most ? room - walk_step_most : 0);
    const run_rules runs{text.set, text.set == rule_set::today_utf8 && text.decided,
                         text.set != rule_set::pc && text.document_view, rules};
    const bool today = text.set != rule_set::pc;
    // What a BS may overstrike, told only when a BS comes (or the walk ends):
    // the character last shown, kept as where it stands among the text.
    struck last_shown = text.before;
    const unsigned char* shown_at = nullptr; // the last character shown, not yet told
    std::size_t shown_size = 0;
    int shown_columns = -1; // -1: the last of a run of shown_size bytes
    auto tell_last_shown = [&] {
        if (shown_at) {
            last_shown = shown_columns < 0
                             ? struck_after_run(text.set, shown_at, shown_size)
                             : struck_by(text.set, shown_at, shown_size, shown_columns);
            shown_at = nullptr;
        }
    };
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
        if (column < rules.last_column) {
            const auto available = static_cast<std::size_t>(end - in);
            const std::size_t count =
                scan::run(runs, in, available,
                          std::min(available, static_cast<std::size_t>(last - o)), column, o);
            if (count > 0) {
                shown_at = in;
                shown_size = count;
                shown_columns = -1;
            }
            in += count;
            o += count;
            if (in == end)
                break;
        }
        if (today && *in == backspace)
            tell_last_shown();
        const walk_char c = next_char(text, last_shown, in, end);
        if (c.size == 0) {
            stop = c.stop;
            break;
        }
        const line_step s = step(text.set, rules, column, c.kind, c.columns);
        if (c.kind == char_kind::shown && !s.folds) {
            shown_at = in;
            shown_size = c.size;
            shown_columns = c.columns;
        } else {
            shown_at = nullptr;
            last_shown = {};
        }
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
            if (c.kind == char_kind::replaced) {
                std::memcpy(o, utf8_glyph_in_place_of(in[0]), 3);
                o += 3;
            } else if (s.written) {
                // A character of up to four bytes in one copy: both sides have the room.
                if (c.size <= 4)
                    std::memcpy(o, in, 4);
                else
                    std::memcpy(o, in, c.size);
                o += c.size;
            }
            in += c.size;
        }
        column = s.column;
    }
    if (in == end && stop == walk_stop::reader && lines >= lines_most)
        stop = walk_stop::lines;
    if (today)
        tell_last_shown();
    return {static_cast<std::size_t>(in - text.bytes),
            static_cast<std::size_t>(o - out),
            column,
            lines,
            stop,
            last_shown};
}
