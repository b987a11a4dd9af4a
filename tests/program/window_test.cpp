// The window's size: the screen's rules follow the window, smaller or
// larger than the PC's 80x25, and a window too small for them says so. What the pager wrote is
// played on a terminal of the window's size, so a line that the terminal would wrap, or a screen
// that would scroll a line out of sight before the prompt, shows.
#include "program_test.h"

#include <algorithm>
#include <string>
#include <vector>

#include "../named_case.h"
#include "machine/dos.h"

namespace {

using namespace vellix_test;
using vellix_test::case_name;
using vellix_test::PrintTo;

// A terminal of the window's size: what it shows, and whether it ever had to
// wrap a line or scroll the screen.
struct terminal {
    int columns;
    int rows;
    std::vector<std::string> screen;
    int row = 0;
    int column = 0;
    int wraps = 0;   // characters written into the last column or past it
    int scrolls = 0; // lines that went out of sight at the top

    terminal(int c, int r) : columns(c), rows(r) { clear(); }

    void clear()
    {
        screen.assign(static_cast<std::size_t>(rows),
                      std::string(static_cast<std::size_t>(columns), ' '));
        row = 0;
        column = 0;
    }

    void line_feed()
    {
        if (row + 1 < rows) {
            ++row;
            return;
        }
        ++scrolls;
        screen.erase(screen.begin());
        screen.emplace_back(static_cast<std::size_t>(columns), ' ');
    }

    void take(char c)
    {
        switch (c) {
        case '\r':
            column = 0;
            break;
        case '\n':
            line_feed();
            break;
        case '\t':
            column = std::min((column / 8 + 1) * 8, columns - 1);
            break;
        case '\b':
            column -= column > 0;
            break;
        case '\a':
            break;
        default:
            if (column >= columns - 1)
                ++wraps;
            if (column >= columns) {
                column = 0;
                line_feed();
            }
            screen[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = c;
            ++column;
        }
    }

    // Plays standard output with the BIOS calls where they came: a clear
    // (scroll up) blanks the screen, a cursor call moves the cursor.
    void play()
    {
        const std::string& out = fake::out();
        std::size_t from = 0;
        for (const fake::bios_call& call : fake::bios_calls()) {
            for (; from < call.stdout_at; ++from)
                take(out[from]);
            if (call.name == "scroll_up")
                clear();
            else if (call.name == "set_cursor") {
                row = call.args[1];
                column = call.args[2];
            }
        }
        for (; from < out.size(); ++from)
            take(out[from]);
    }

    std::string row_text(int r) const
    {
        std::string text = screen[static_cast<std::size_t>(r)];
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }
};

struct window_case {
    const char* name;
    int columns;
    int rows;
    int lines;       // text lines of a screen
    int last_column; // where a character starts the next line
};

const window_case windows[] = {
    {"pc_80x25", 80, 25, 24, 79},      {"rows_80x24", 80, 24, 23, 79},
    {"mid_60x20", 60, 20, 19, 59},     {"small_40x10", 40, 10, 9, 39},
    {"tiny_20x3", 20, 3, 2, 19},       {"narrow_79x25", 79, 25, 24, 78},
    {"wide_132x43", 132, 43, 42, 131}, {"large_200x60", 200, 60, 59, 199},
};

class window_size : public machine_test, public ::testing::WithParamInterface<window_case> {};

// Lines of every length from 0 to 130, each of its own letters, so that a
// line lost, doubled or out of order shows in the text.
std::string mixed_document()
{
    std::string doc;
    for (int i = 0; i < 131; ++i) {
        for (int j = 0; j < (i * 37) % 131; ++j)
            doc += static_cast<char>('a' + (i + j / 10) % 26);
        doc += '\n';
    }
    return doc;
}

// What standard output holds once the prompts, the erases and every line
// break are taken out: the document's text without its line breaks, when
// every byte was written once and in order.
std::string text_written(const std::string& name, std::size_t columns)
{
    std::string out = fake::out();
    for (const std::string& piece :
         {erase_of(0, columns), prompt_for(name, true), prompt_for(name)}) {
        for (std::size_t at; (at = out.find(piece)) != std::string::npos;)
            out.erase(at, piece.size());
    }
    std::string text;
    for (char c : out)
        if (c != '\r' && c != '\n')
            text += c;
    return text;
}

std::string without_line_breaks(const std::string& doc)
{
    std::string text;
    for (char c : doc)
        if (c != '\n')
            text += c;
    return text;
}

TEST_P(window_size, paging_to_the_end_shows_every_byte_once_and_in_order)
{
    const window_case& w = GetParam();
    const std::string doc = mixed_document();
    fake::set_window(w.columns, w.rows);
    fake::add_file("doc", doc);
    fake::type(std::string(400, ' '));
    ASSERT_EQ(fake::run({"doc"}), 0) << "the end of the document was not reached";

    terminal t(w.columns, w.rows);
    t.play();
    EXPECT_EQ(t.wraps, 0) << "a line reached the last column of the window";
    EXPECT_EQ(t.scrolls, 0) << "a line went out of sight before the prompt";
    EXPECT_EQ(text_written("doc", static_cast<std::size_t>(w.columns)), without_line_breaks(doc));
    // Every full screen holds its lines and the prompt on the last row.
    std::string first_screen = fake::out().substr(0, fake::out().find("--doc--"));
    int breaks = 0;
    for (std::size_t at = 0; (at = first_screen.find("\r\n", at)) != std::string::npos; at += 2)
        ++breaks;
    EXPECT_EQ(breaks, w.lines);
}

TEST_P(window_size, counts_and_half_screens_multiply_the_window_lines)
{
    const window_case& w = GetParam();
    fake::set_window(w.columns, w.rows);
    fake::add_file("doc", numbered_lines("L", 1, 300, "\n"));
    fake::type("2 hq");
    ASSERT_EQ(fake::run({"doc"}), 0);
    int lines = w.lines;
    int half = std::max(1, lines / 2);
    const std::string e = erase_of(0, static_cast<std::size_t>(w.columns));
    EXPECT_EQ(screen_log(), clear_mark + clear_mark + chunk("doc", "L", 1, lines) + e + "2" + e +
                                clear_mark + chunk("doc", "L", lines + 1, 3 * lines) + e +
                                (half == 1 ? "" : clear_mark) +
                                chunk("doc", "L", 3 * lines + 1, 3 * lines + half) + e)
        << "one line never clears";
}

TEST_P(window_size, a_name_of_200_characters_fits_the_prompt_line)
{
    const window_case& w = GetParam();
    const std::string name = "folder/" + std::string(180, 'n') + "/last-part.txt";
    ASSERT_GE(name.size(), 200u);
    fake::set_window(w.columns, w.rows);
    fake::add_file(name, numbered_lines("L", 1, 2 * w.lines + 1, "\n"));
    fake::type("  v");
    ASSERT_EQ(fake::run({name}), -1);

    const std::string prompt = fitted_prompt(name, static_cast<std::size_t>(w.columns));
    EXPECT_EQ(prompt.size(), static_cast<std::size_t>(w.last_column));
    EXPECT_NE(fake::out().find(prompt), std::string::npos);
    EXPECT_NE(fake::out().find(fitted_prompt(name + " [EOF]", static_cast<std::size_t>(w.columns))),
              std::string::npos);
    terminal t(w.columns, w.rows);
    t.play();
    EXPECT_EQ(t.wraps, 0);
    EXPECT_EQ(t.scrolls, 0);
    // The long prompt is erased whole before the version takes the line.
    EXPECT_EQ(t.row_text(t.row), "Vellix v" VELLIX_VERSION);
}

TEST_P(window_size, the_help_never_scrolls_the_screen)
{
    const window_case& w = GetParam();
    fake::set_window(w.columns, w.rows);
    fake::add_file("doc", numbered_lines("L", 1, 100, "\n"));
    fake::type("?");
    ASSERT_EQ(fake::run({"doc"}), -1);
    terminal t(w.columns, w.rows);
    t.play();
    EXPECT_EQ(t.wraps, 0);
    EXPECT_EQ(t.scrolls, 0);
    EXPECT_EQ(t.row_text(std::min(w.rows - 1, 17)), "--doc--");
    EXPECT_EQ(t.row_text(1), "Vellix Help:");
}

INSTANTIATE_TEST_SUITE_P(windows, window_size, ::testing::ValuesIn(windows),
                         case_name<window_case>);

struct larger_case {
    const char* name;
    int columns;
    int rows;
    int lines;       // text lines of a screen
    int last_column; // where a character starts the next line
};

// Past 1024x512 the pager uses that much of the window, at its top left.
const larger_case larger[] = {
    {"wide_132x43", 132, 43, 42, 131},
    {"large_200x60", 200, 60, 59, 199},
    {"past_the_bound_2000x1000", 2000, 1000, 511, 1023},
};

class larger_window : public machine_test, public ::testing::WithParamInterface<larger_case> {};

// A window larger than the PC's screen is filled: rows - 1 lines, the
// prompt on its last row, a line folded at its last column, a TAB past six
// columns before it ending the line, half a screen half the lines.
TEST_P(larger_window, is_filled_and_folds_at_its_last_column)
{
    const larger_case& w = GetParam();
    const auto last = static_cast<std::size_t>(w.last_column);
    // At 132 columns, a line of 200 characters: 131 on the first row.
    const std::string wide = std::string(last, 'w') + std::string(69, 'v');
    const std::string tabbed = std::string(last - 5, 't') + "\tX";
    fake::set_window(w.columns, w.rows);
    fake::add_file("doc", wide + "\n" + tabbed + "\n" + numbered_lines("L", 5, 3 * w.lines, "\n"));
    fake::type(" hq");
    ASSERT_EQ(fake::run({"doc"}), 0);

    const int half = w.lines / 2;
    const std::string e = erase_of(0, static_cast<std::size_t>(w.columns));
    EXPECT_EQ(screen_log(), clear_mark + clear_mark + std::string(last, 'w') + "\r\n" +
                                std::string(69, 'v') + "\r\n" + std::string(last - 5, 't') +
                                "\r\nX\r\n" + chunk("doc", "L", 5, w.lines) + e + clear_mark +
                                chunk("doc", "L", w.lines + 1, 2 * w.lines) + e + clear_mark +
                                chunk("doc", "L", 2 * w.lines + 1, 2 * w.lines + half) + e);
    terminal t(w.columns, w.rows);
    t.play();
    EXPECT_EQ(t.wraps, 0);
    EXPECT_EQ(t.scrolls, 0);
    // The last screen is the half screen, its prompt erased by q.
    EXPECT_EQ(t.row_text(half - 1), "L" + std::to_string(2 * w.lines + half));
}

// Counts multiply the window's lines past what 16 bits hold: 999 half
// screens of a 200-row window are 98901 lines, shown in one go.
TEST_F(larger_window, counts_times_lines_pass_16_bits)
{
    fake::set_window(80, 200);
    fake::add_file("doc", numbered_lines("L", 1, 100000, "\n"));
    fake::type("999hq");
    ASSERT_EQ(fake::run({"doc"}), 0);
    const std::string e = erase_of(0);
    EXPECT_EQ(screen_log(), clear_mark + clear_mark + chunk("doc", "L", 1, 199) + e + "999" + e +
                                clear_mark + chunk("doc", "L", 200, 199 + 999 * 99) + e);
}

// With standard output redirected nothing of it is on the window: the PC's
// screen, whatever the window's size.
TEST_F(larger_window, standard_output_redirected_keeps_the_pc_screen)
{
    fake::set_device(dos_stdout, false);
    fake::set_window(200, 60);
    fake::add_file("doc", std::string(100, 'w') + "\n" + numbered_lines("L", 2, 60, "\n"));
    fake::type(" q");
    ASSERT_EQ(fake::run({"doc"}), 0);
    EXPECT_EQ(fake::out(), std::string(79, 'w') + "\r\n" + std::string(21, 'w') + "\r\n" +
                               chunk("doc", "L", 2, 23) + erase + chunk("doc", "L", 24, 47) +
                               erase);
}

INSTANTIATE_TEST_SUITE_P(windows, larger_window, ::testing::ValuesIn(larger),
                         case_name<larger_case>);

// TAB-indented source at 80x25: names, TABs, values, the kind of header in
// which TABs at multiples of 8 used to push lines off the screen.
TEST(tab_fixtures, every_line_of_a_tab_indented_header_is_seen)
{
    fake::reset();
    std::string doc;
    for (int i = 0; i < 430; ++i) {
        std::string name = "#define NAME_" + std::string(static_cast<std::size_t>(i % 23), 'X');
        doc += name + std::string(static_cast<std::size_t>(1 + i % 7), '\t') + "0x" +
               std::to_string(i * 7919) + "\t/* value " + std::to_string(i) + " */\n";
        if (i % 5 == 0)
            doc += "\tif (x) {\n\t\tcall(" + std::string(static_cast<std::size_t>(i % 60), 'y') +
                   ");\n\t}\n";
    }
    fake::add_file("defs.h", doc);
    fake::type(std::string(200, ' '));
    ASSERT_EQ(fake::run({"defs.h"}), 0);
    terminal t(80, 25);
    t.play();
    EXPECT_EQ(t.wraps, 0);
    EXPECT_EQ(t.scrolls, 0);
    // A TAB past the TAB rule's column ends its line instead of being
    // written: the text is compared without TABs and line breaks.
    auto without_tabs = [](std::string text) {
        text.erase(std::remove(text.begin(), text.end(), '\t'), text.end());
        return text;
    };
    const std::string written = without_tabs(text_written("defs.h", 80));
    const std::string expected = without_tabs(without_line_breaks(doc));
    std::size_t at = 0;
    while (at < written.size() && at < expected.size() && written[at] == expected[at])
        ++at;
    EXPECT_EQ(written, expected) << "first difference at " << at << ": \""
                                 << written.substr(at > 40 ? at - 40 : 0, 80) << "\"";
}

class too_small : public machine_test {};

// Below 20x3 the window says why instead of showing a garbled screen; keys
// typed meanwhile do nothing (but q, below); once the window is larger,
// paging begins.
TEST_F(too_small, says_so_and_waits_for_a_larger_window)
{
    fake::set_window(19, 10);
    fake::add_file("doc", numbered_lines("L", 1, 30, "\n"));
    fake::type("x ");
    fake::resize(40, 2);
    fake::type("h");
    fake::resize(40, 10);
    fake::type("q");
    ASSERT_EQ(fake::run({"doc"}), 0);

    const std::string narrow = "Vellix needs a\r\nwindow of at least\r\n20 columns and 3\r\nrows.";
    const std::string low = "Vellix needs a window of at least 20\r\ncolumns and 3 rows.";
    EXPECT_EQ(screen_log(), clear_mark + narrow + clear_mark + narrow + clear_mark + narrow +
                                clear_mark + low + clear_mark + low + clear_mark + clear_mark +
                                chunk("doc", "L", 1, 9) + erase_of(0, 40));
    EXPECT_EQ(fake::keys_left(), 0u);
}

TEST_F(too_small, a_window_made_too_small_while_paging_comes_back_as_it_was)
{
    fake::add_file("doc", numbered_lines("L", 1, 30, "\n"));
    fake::type(" ");
    fake::resize(10, 10);
    fake::type("x");
    fake::resize(80, 25);
    fake::type("q");
    ASSERT_EQ(fake::run({"doc"}), 0);
    terminal t(80, 25);
    t.play();
    for (int i = 25; i <= 30; ++i)
        EXPECT_EQ(t.row_text(i - 25), std::string("L").append(std::to_string(i)));
    EXPECT_EQ(fake::keys_left(), 0u);
}

// ---- The help on a window too short for it

// The help's lines, each cut at the window's last column.
std::vector<std::string> help_lines(int last_column)
{
    std::vector<std::string> lines;
    for (std::size_t from = 0; from < help_text.size();) {
        const std::size_t end = help_text.find('\n', from);
        lines.push_back(
            help_text.substr(from, end - from).substr(0, static_cast<std::size_t>(last_column)));
        from = end + 1;
    }
    return lines;
}

// The help's lines from `first`, `count` of them at most, as the screen
// receives them.
std::string help_page(int last_column, std::size_t first, std::size_t count)
{
    const std::vector<std::string> lines = help_lines(last_column);
    std::string page;
    for (std::size_t k = first; k < lines.size() && k < first + count; ++k)
        page += lines[k] + "\r\n";
    return page;
}

// What the help key writes first: the prompt line blanked, the CR after it
// left to the clear.
std::string help_blanks(std::size_t columns)
{
    std::string e = erase_of(0, columns);
    e.pop_back();
    return e;
}

struct short_window {
    const char* name;
    int columns;
    int rows;
};

const short_window short_windows[] = {
    {"rows_80x12", 80, 12}, {"small_40x10", 40, 10}, {"tiny_20x3", 20, 3}};

class help_in_pages : public machine_test, public ::testing::WithParamInterface<short_window> {};

// Every line of the help is read, page by page: each page as many lines as
// the screen has above the prompt, each line cut at the last column; space
// brings the next one; after the last, the keys are the prompt's again.
TEST_P(help_in_pages, every_line_is_read_a_page_at_a_time)
{
    const short_window& w = GetParam();
    const auto lines = static_cast<std::size_t>(w.rows - 1);
    const auto columns = static_cast<std::size_t>(w.columns);
    const std::size_t help_size = help_lines(w.columns - 1).size();
    ASSERT_EQ(help_size, 17u);
    const std::size_t pages = (help_size + lines - 1) / lines;
    ASSERT_GE(pages, 2u);
    fake::set_window(w.columns, w.rows);
    fake::add_file("doc", numbered_lines("L", 1, 100, "\n"));
    fake::type("?" + std::string(pages - 1, ' ') + "q");
    ASSERT_EQ(fake::run({"doc"}), 0);

    std::string expected = clear_mark + clear_mark + chunk("doc", "L", 1, static_cast<int>(lines)) +
                           help_blanks(columns);
    for (std::size_t page = 0; page < pages; ++page)
        expected += clear_mark + help_page(w.columns - 1, page * lines, lines) + "--doc--";
    EXPECT_EQ(screen_log(), expected + erase_of(7, columns));
    EXPECT_NE(expected.find(std::string("    q       quit").substr(0, columns - 1) + "\r\n"),
              std::string::npos);
    terminal t(w.columns, w.rows);
    t.play();
    EXPECT_EQ(t.wraps, 0);
    EXPECT_EQ(t.scrolls, 0);
}

INSTANTIATE_TEST_SUITE_P(windows, help_in_pages, ::testing::ValuesIn(short_windows),
                         case_name<short_window>);

struct help_key_case {
    const char* name;
    std::string keys;     // after the first page of the help
    int status;           // of the run
    std::string expected; // what follows the first page and its prompt
};

// A key but space on a page of the help ends it, and does what it does at
// the prompt after the help: the chunk the help erased comes back from its
// first line.
class help_page_keys : public machine_test, public ::testing::WithParamInterface<help_key_case> {};

TEST_P(help_page_keys, any_other_key_ends_the_help_and_acts_as_at_the_prompt)
{
    const help_key_case& c = GetParam();
    fake::set_window(80, 12);
    fake::add_file("doc", numbered_lines("L", 1, 100, "\n"));
    fake::type(" ?" + c.keys);
    ASSERT_EQ(fake::run({"doc"}), c.status);
    EXPECT_EQ(screen_log(), clear_mark + clear_mark + chunk("doc", "L", 1, 11) + erase +
                                clear_mark + chunk("doc", "L", 12, 22) + help_blanks(80) +
                                clear_mark + help_page(79, 0, 11) + "--doc--" + c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    keys, help_page_keys,
    ::testing::Values(
        help_key_case{"q_quits", "q", 0, erase},
        help_key_case{"half_a_screen_from_the_erased_chunk", "hq", 0,
                      erase + clear_mark + chunk("doc", "L", 12, 16) + erase},
        help_key_case{"a_count_then_space", "2 q", 0,
                      erase + "2" + erase + clear_mark + chunk("doc", "L", 12, 33) + erase},
        help_key_case{"the_help_again_from_its_first_page", "??q", 0,
                      help_blanks(80) + clear_mark + help_page(79, 0, 11) + "--doc--" +
                          help_blanks(80) + clear_mark + help_page(79, 0, 11) + "--doc--" + erase},
        help_key_case{"a_key_that_rings", "x", -1, "\a"},
        help_key_case{"the_next_file_key_past_the_last_file", "n", 0, ""}),
    case_name<help_key_case>);

// ---- Below the smallest window

struct ending_key {
    const char* name;
    const char* key;
};

class too_small_keys : public machine_test, public ::testing::WithParamInterface<ending_key> {};

// q and Q end the pager while the window is too small for it, the reason
// left on the screen.
TEST_P(too_small_keys, end_the_pager)
{
    fake::set_window(10, 2);
    fake::add_file("doc", numbered_lines("L", 1, 30, "\n"));
    fake::type(std::string("x ") + GetParam().key + "more keys");
    ASSERT_EQ(fake::run({"doc"}), 0);
    const std::string why = "Vellix\r\nneeds a";
    EXPECT_EQ(screen_log(), clear_mark + why + clear_mark + why + clear_mark + why);
    EXPECT_EQ(fake::keys_left(), 9u);
}

INSTANTIATE_TEST_SUITE_P(keys, too_small_keys,
                         ::testing::Values(ending_key{"q", "q"}, ending_key{"Q", "Q"}),
                         case_name<ending_key>);

class redraw : public machine_test {};

// After fg (the shell wrote over the screen) the pager draws its screen
// again from what it last wrote, and stays where it was in the document.
TEST_F(redraw, after_a_stop_the_screen_comes_back_and_paging_goes_on)
{
    fake::add_file("doc", numbered_lines("L", 1, 60, "\n"));
    fake::type("5");
    fake::resume();
    fake::type("\b ");
    fake::resume();
    fake::type("q");
    ASSERT_EQ(fake::run({"doc"}), 0);

    std::string first = chunk("doc", "L", 1, 24);
    std::string repaint_first = clear_mark + shown_lines("L", 1, 24) + "5";
    std::string second = chunk("doc", "L", 25, 48);
    std::string repaint_second = clear_mark + shown_lines("L", 25, 48) + "--doc--";
    EXPECT_EQ(screen_log(), clear_mark + clear_mark + first + erase + "5" + repaint_first +
                                "\b \b" + erase + clear_mark + second + repaint_second + erase);
    // The cursor goes back where it was: after the 5, then after the prompt.
    std::vector<std::vector<int>> cursors;
    for (const fake::bios_call& call : fake::bios_calls())
        if (call.name == "set_cursor")
            cursors.push_back(call.args);
    ASSERT_GE(cursors.size(), 4u);
    EXPECT_EQ(cursors[cursors.size() - 4], (std::vector<int>{0, 24, 1}));
    EXPECT_EQ(cursors.back(), (std::vector<int>{0, 24, 7}));
}

// A resize at the prompt: the rows that fit are drawn again, the prompt's
// row among them, and the next screen follows the new size without moving
// in the document.
TEST_F(redraw, a_resize_draws_what_fits_and_the_next_screen_follows_it)
{
    fake::add_file("doc", numbered_lines("L", 1, 100, "\n"));
    fake::type(" ");
    fake::resize(60, 20);
    fake::type(" ");
    fake::resize(80, 25);
    fake::type("q");
    ASSERT_EQ(fake::run({"doc"}), 0);

    std::string repaint_small = clear_mark + shown_lines("L", 30, 48) + "--doc--";
    std::string after = chunk("doc", "L", 49, 67);
    std::string repaint_large = clear_mark + shown_lines("L", 49, 67) + "--doc--";
    EXPECT_EQ(screen_log(), clear_mark + clear_mark + chunk("doc", "L", 1, 24) + erase +
                                clear_mark + chunk("doc", "L", 25, 48) + repaint_small +
                                erase_of(0, 60) + clear_mark + after + repaint_large + erase);
}

// A resize to a larger window draws the rows again, the cells grown to it;
// the next screen fills the larger window (below what it shows, since it
// was not cleared), and a resize back draws the last rows that fit.
TEST_F(redraw, a_resize_to_a_larger_window_and_back)
{
    fake::add_file("doc", numbered_lines("L", 1, 200, "\n"));
    fake::type(" ");
    fake::resize(132, 43);
    fake::type(" ");
    fake::resize(80, 25);
    fake::type("q");
    ASSERT_EQ(fake::run({"doc"}), 0);

    EXPECT_EQ(screen_log(), clear_mark + clear_mark + chunk("doc", "L", 1, 24) + erase +
                                clear_mark + chunk("doc", "L", 25, 48) + clear_mark +
                                shown_lines("L", 25, 48) + "--doc--" + erase_of(0, 132) +
                                chunk("doc", "L", 49, 90) + clear_mark + shown_lines("L", 67, 90) +
                                "--doc--" + erase);
    std::vector<std::vector<int>> cursors;
    for (const fake::bios_call& call : fake::bios_calls())
        if (call.name == "set_cursor")
            cursors.push_back(call.args);
    EXPECT_EQ(cursors.back(), (std::vector<int>{0, 24, 7}));
}

// Three screens at once scroll the screen by more lines than it has rows:
// after a stop and after a resize to fewer rows, what is drawn again is the
// last lines shown, in order, the prompt's row last.
TEST_F(redraw, after_screens_that_scrolled_the_last_lines_come_back_in_order)
{
    fake::add_file("doc", numbered_lines("L", 1, 200, "\n"));
    fake::type("3 ");
    fake::resume();
    fake::resize(60, 10);
    fake::type("q");
    ASSERT_EQ(fake::run({"doc"}), 0);

    const std::string three = shown_lines("L", 25, 96) + "--doc--";
    EXPECT_EQ(screen_log(), clear_mark + clear_mark + chunk("doc", "L", 1, 24) + erase + "3" +
                                erase + clear_mark + three + clear_mark + shown_lines("L", 73, 96) +
                                "--doc--" + clear_mark + shown_lines("L", 88, 96) + "--doc--" +
                                erase_of(0, 60));
}

// A line of the screen wider than the window after a resize is cut at the
// window's last column, and comes back whole when the window grows again.
TEST_F(redraw, rows_wider_than_the_window_are_cut_and_come_back)
{
    const std::string wide(70, 'w');
    fake::add_file("doc", wide + "\nshort\n");
    fake::resize(40, 25);
    fake::resize(80, 25);
    fake::type("q");
    ASSERT_EQ(fake::run({"doc"}), 0);
    std::string shown = wide + "\r\nshort\r\n--doc [EOF]--";
    std::string cut = wide.substr(0, 39) + "\r\nshort\r\n--doc [EOF]--";
    EXPECT_EQ(screen_log(),
              clear_mark + clear_mark + shown + clear_mark + cut + clear_mark + shown + erase);
}

// Standard output to a file: nothing of it is on the window, which keeps
// the PC's screen and is not drawn again.
TEST_F(redraw, nothing_is_drawn_again_when_standard_output_is_a_file)
{
    fake::set_device(dos_stdout, false);
    fake::set_window(40, 10);
    fake::add_file("doc", numbered_lines("L", 1, 30, "\n"));
    fake::resize(60, 20);
    fake::resume();
    fake::type("q");
    ASSERT_EQ(fake::run({"doc"}), 0);
    EXPECT_EQ(fake::out(), chunk("doc", "L", 1, 24) + erase);
    EXPECT_EQ(clears().size(), 2u);
}

} // namespace
