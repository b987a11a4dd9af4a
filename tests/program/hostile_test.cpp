// Hostile and odd input on the scripted machine: binary bytes, NUL bytes,
// one line of 20 MB, CR without LF, input that trickles in, names full of
// what no one types, a document that changes under a command, and EDITOR
// and COMSPEC values that are empty, too long or name nothing. Each case is
// compared byte for byte with what the pager must answer: the text as it
// pages it, a message on the prompt line, or the fatal report.
#include "../named_case.h"
#include "program_test.h"

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

using namespace vellix_test;

const std::string clear = clear_mark;
const std::string returning = "\r\n\r\nReturning to vellix...\r\n\r\n";
const std::string help_erase = "\r" + std::string(53, ' ');

using vellix_test::PrintTo;

using vellix_test::case_name;

// Text as the screen receives it: LF as CR LF.
std::string on_screen(const std::string& text)
{
    std::string shown;
    for (char c : text) {
        if (c == '\n')
            shown += '\r';
        shown += c;
    }
    return shown;
}

// The report of fatal for a message, which brings its own ending, if any.
std::string fatal_report(const std::string& message)
{
    return "\r\nABORT:- " + on_screen(message) + "\r\n";
}

std::string bytes_from_to(int first, int last)
{
    std::string bytes;
    for (int b = first; b <= last; ++b)
        bytes += static_cast<char>(b);
    return bytes;
}

// Bytes that need no decision (no NUL, TAB, LF, CR or Ctrl-Z) as the screen
// gets them: a new line after every 79.
std::string wrapped(const std::string& plain)
{
    std::string shown;
    for (std::size_t at = 0; at < plain.size(); at += 79) {
        if (at > 0)
            shown += "\r\n";
        shown += plain.substr(at, 79);
    }
    return shown;
}

// ---------------------------------------------------------------------------
// Documents of odd bytes, each shorter than a screen: paged as a file and as
// standard input, they show the same text, then the prompt with the end mark.

struct document_case {
    const char* name;
    std::string bytes;
    std::string shown; // what reaches the screen before the prompt
};

class odd_document : public machine_test, public ::testing::WithParamInterface<document_case> {};

// The erase after a prompt that follows the text on its last row: the
// prompt line was written as far as the end of the prompt.
std::string erase_after(const std::string& shown, const std::string& prompt)
{
    std::size_t column = 0;
    for (std::size_t i = shown.find_last_of('\n') + 1; i < shown.size(); ++i) {
        if (shown[i] == '\r')
            column = 0;
        else if (shown[i] == '\b')
            column -= column > 0;
        else if (shown[i] == '\t')
            column = (column / 8 + 1) * 8;
        else
            ++column;
    }
    return column == 0 ? erase : erase_of(column + prompt.size());
}

TEST_P(odd_document, shows_its_text_then_the_end_mark)
{
    const document_case& c = GetParam();
    fake::add_file("doc", c.bytes);
    fake::type("q");
    ASSERT_EQ(fake::run({"doc"}), 0);
    EXPECT_EQ(screen_log(), clear + clear + c.shown + prompt_for("doc", true) +
                                erase_after(c.shown, prompt_for("doc", true)));
    EXPECT_EQ(fake::err(), "");
    EXPECT_EQ(fake::open_documents(), 0u);
}

TEST_P(odd_document, shows_the_same_from_standard_input)
{
    const document_case& c = GetParam();
    fake::set_stdin(c.bytes);
    fake::type("q");
    ASSERT_EQ(fake::run({}), 0);
    EXPECT_EQ(screen_log(), clear + c.shown + prompt_for("stdin", true) +
                                erase_after(c.shown, prompt_for("stdin", true)));
    EXPECT_EQ(fake::err(), "");
}

// The first 64 bytes of an x86-64 executable: NUL bytes never shown, a CR
// (in the program header count) delivered on its own. Then a Ctrl-Z, after
// which nothing is shown.
const std::string elf_header = "\x7f"
                               "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0"
                               "\x03\0>\0\x01\0\0\0\x60\x10\0\0\0\0\0\0"
                               "@\0\0\0\0\0\0\0\xa8:\0\0\0\0\0\0"
                               "\0\0\0\0@\08\0\x0d\0@\0\x1d\0\x1c\0"s;

INSTANTIATE_TEST_SUITE_P(
    by_bytes, odd_document,
    ::testing::Values(
        document_case{"empty", "", ""},
        document_case{"only_nul_bytes", std::string(100000, '\0'), ""},
        // 78 columns, five NULs that take none, then y in the last column
        // and z on the next line.
        document_case{"nul_bytes_take_no_column",
                      std::string(78, 'x') + std::string(5, '\0') + "yz\n",
                      std::string(78, 'x') + "y\r\nz\r\n"},
        // NUL dropped, 1-8 as they are, the TAB at column 8, LF as CR LF, a CR
        // followed by 14 delivered alone, the end at 26.
        document_case{"every_byte_value_in_order", bytes_from_to(0, 255),
                      bytes_from_to(1, 9) + "\r\n" + bytes_from_to(11, 25)},
        document_case{"bytes_27_to_255_twice", bytes_from_to(27, 255) + bytes_from_to(27, 255),
                      wrapped(bytes_from_to(27, 255) + bytes_from_to(27, 255))},
        document_case{"elf_header", elf_header + "\x1a" + "never shown\n",
                      "\x7f"
                      "ELF\x02\x01\x01\x03>\x01\x60\x10@\xa8:@8\r@\x1d\x1c"},
        document_case{"text_after_a_ctrl_z", "shown\n\x1ahidden\n", "shown\r\n"},
        // CR without LF ends no line: it is written and counts a column.
        document_case{"cr_only_text", "first line\rsecond\rX", "first line\rsecond\rX"},
        document_case{"cr_only_text_ending_in_cr", "one\rtwo\r", "one\rtwo\r"},
        document_case{"cr_only_text_longer_than_a_row", std::string(100, 'c') + "\r",
                      std::string(79, 'c') + "\r\n" + std::string(21, 'c') + "\r"},
        document_case{"lone_cr_before_a_cr_lf_pair", "a\r\r\nb\r\n", "a\r\r\nb\r\n"},
        document_case{"lf_then_cr", "a\n\rb", "a\r\n\rb"}),
    case_name<document_case>);

// ---------------------------------------------------------------------------

class odd_documents : public machine_test {};

// Rows of 78 letters and a CR fill the 79 counted columns; the next letter
// starts a row. After the last CR the count stays at 79, and the prompt
// follows the CR on the same row.
TEST_F(odd_documents, cr_only_lines_of_78_characters_take_a_row_each)
{
    const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcd";
    std::string bytes;
    for (char letter : letters)
        bytes += std::string(78, letter) + "\r";
    fake::add_file("cr78", bytes);
    fake::type(" q");
    ASSERT_EQ(fake::run({"cr78"}), 0);

    std::string first;
    for (int i = 0; i < 24; ++i)
        first += std::string(78, letters[i]) + "\r\r\n";
    std::string rest;
    for (int i = 24; i < 29; ++i)
        rest += std::string(78, letters[i]) + "\r\r\n";
    rest += std::string(78, 'd') + "\r";
    EXPECT_EQ(screen_log(), clear + clear + first + prompt_for("cr78") + erase + clear + rest +
                                prompt_for("cr78", true) + erase);
}

// 20,000,000 digits and no newline: 79 a row, 24 rows a screen, and paging
// into it reads only what it shows, not the whole line first.
TEST_F(odd_documents, a_line_of_20_mb_is_paged_a_screen_at_a_time)
{
    std::string line;
    line.reserve(20'000'000);
    while (line.size() < 20'000'000)
        line += "0123456789";
    auto rows = [&](int first, int last) {
        std::string shown;
        for (int row = first; row <= last; ++row)
            shown += line.substr(static_cast<std::size_t>(row) * 79, 79) + "\r\n";
        return shown;
    };
    const std::string expected_after_open =
        rows(0, 23) + prompt_for("long") + erase + clear + rows(24, 47) + prompt_for("long") +
        erase + "3" + erase + clear + rows(48, 119) + prompt_for("long") + erase;

    for (bool from_stdin : {false, true}) {
        SCOPED_TRACE(from_stdin ? "standard input" : "a file");
        fake::reset();
        if (from_stdin)
            fake::set_stdin(line);
        else
            fake::add_file("long", line);
        fake::type(" 3 q");
        ASSERT_EQ(
            fake::run(from_stdin ? std::vector<std::string>{} : std::vector<std::string>{"long"}),
            0);
        std::string expected = expected_after_open;
        if (from_stdin) {
            for (std::size_t at = 0; (at = expected.find("--long--", at)) != std::string::npos;)
                expected.replace(at, 8, "--stdin--");
        }
        EXPECT_EQ(screen_log(), (from_stdin ? clear : clear + clear) + expected);
        EXPECT_LT(fake::reads(), 10u) << "the pager read far more of the line than it showed";
    }
}

// Input that trickles in, a few bytes a read as from a FIFO with a slow
// writer: a CR LF pair split between two reads is still one newline, and
// what is shown is exactly what one large read gives.
TEST_F(odd_documents, input_that_comes_a_few_bytes_a_read_shows_the_same)
{
    std::string bytes;
    for (int i = 1; i <= 30; ++i)
        bytes +=
            "line " + std::to_string(i) + (i % 3 == 0 ? "\r" : "") + (i % 4 == 0 ? "\n" : "\r\n");
    bytes += std::string(85, 'w') + "\t\0tab and NUL\r\n"s + "\x1a" + "after the end\r\n";

    for (bool from_stdin : {false, true}) {
        auto script = [&](std::size_t limit) {
            fake::reset();
            fake::set_read_limit(limit);
            if (from_stdin)
                fake::set_stdin(bytes);
            else
                fake::add_file("slow", bytes);
            fake::type("  ");
            EXPECT_EQ(fake::run(from_stdin ? std::vector<std::string>{}
                                           : std::vector<std::string>{"slow"}),
                      0);
            return screen_log();
        };
        const std::string at_once = script(0);
        for (std::size_t limit : {1u, 2u, 3u, 7u}) {
            SCOPED_TRACE((from_stdin ? "standard input, "s : "a file, "s) + std::to_string(limit) +
                         " bytes a read");
            EXPECT_EQ(script(limit), at_once);
        }
    }
}

// ---------------------------------------------------------------------------
// Names no one types on purpose. They reach the screen as they are, like the
// text of a document: the console shows each byte (glyphs for ESC and its
// kin are the terminal layer's business), LF goes as CR LF.

struct name_case {
    const char* name;
    std::string file;
};

class odd_name : public machine_test, public ::testing::WithParamInterface<name_case> {};

// The whole name when it fits the line, else its end.
TEST_P(odd_name, is_shown_in_the_prompt)
{
    const name_case& c = GetParam();
    fake::add_file(c.file, "text\n");
    fake::type("?q");
    ASSERT_EQ(fake::run({c.file}), 0);
    const std::string prompt = fitted_prompt(on_screen(c.file) + " [EOF]");
    const bool cut = c.file.size() + 6 > 75;
    const std::string erase_prompt = cut ? erase_of(79) : erase;
    EXPECT_EQ(screen_log(), clear + clear + "text\r\n" + prompt +
                                erase_prompt.substr(0, erase_prompt.size() - 1) + clear +
                                help_screen(prompt) + erase_prompt);
    EXPECT_EQ(fake::err(), "");
}

TEST_P(odd_name, that_cannot_be_opened_is_reported_whole)
{
    const name_case& c = GetParam();
    fake::add_file("first", "text\n");
    fake::type("nq");
    EXPECT_EQ(fake::run({"first", c.file}), 255);
    EXPECT_EQ(fake::err(), fatal_report("Could not open file " + c.file + ".\n"));
    EXPECT_EQ(screen_log(), clear + clear + "text\r\n" + prompt_for("first", true))
        << "nothing is shown for the name that failed";
    EXPECT_EQ(fake::keys_left(), 1u);
    EXPECT_EQ(fake::open_documents(), 0u);
}

const std::vector<name_case> odd_names = {
    {"blank", "a b"},
    {"single_quote", "it's"},
    {"double_quotes", "say \"hi\""},
    {"newline", "new\nline"},
    {"carriage_return", "cr\rret"},
    {"tab", "a\tb"},
    {"backspace", "bs\bback"},
    {"bell", "bel\a"},
    {"escape_sequences", "esc\x1b[2J\x1b[H\x1b[7m"},
    {"title_sequence", "\x1b]2;pwned\a"},
    {"latin1_byte", "caf\xe9"},
    {"utf8_character", "caf\xc3\xa9"},
    {"c1_control_in_utf8", "\xc2\x9b"s + "2J"},
    {"bytes_128_to_255", bytes_from_to(128, 255)},
    {"leading_minus", "-x"},
    {"lone_minus", "-"},
    {"option_like", "--help"},
    {"leading_plus", "+5"},
    {"percent_conversions", "%s%n%d%%"},
    {"of_5000_characters", std::string(5000, 'n')},
};

INSTANTIATE_TEST_SUITE_P(by_name, odd_name, ::testing::ValuesIn(odd_names), case_name<name_case>);

class odd_names_list : public machine_test {};

TEST_F(odd_names_list, the_empty_name_is_reported_with_nothing_before_the_full_stop)
{
    fake::add_file("a", "text\n");
    EXPECT_EQ(fake::run({"", "a"}), 255);
    EXPECT_EQ(fake::err(), fatal_report("Could not open file .\n"));
    EXPECT_EQ(fake::out(), "");
    EXPECT_TRUE(fake::bios_calls().empty());
}

TEST_F(odd_names_list, thirty_of_them_are_paged_in_turn)
{
    std::vector<std::string> names;
    for (const name_case& c : odd_names)
        names.push_back(c.file);
    for (int i = 1; names.size() < 30; ++i)
        names.push_back("plain" + std::to_string(i));
    std::string expected;
    for (std::size_t i = 0; i < names.size(); ++i) {
        fake::add_file(names[i], "document " + std::to_string(i) + "\n");
        const std::string prompt = fitted_prompt(on_screen(names[i]) + " [EOF]");
        expected += (i == 0 ? clear + clear : clear + erase) + "document " + std::to_string(i) +
                    "\r\n" + prompt;
    }
    fake::type(std::string(30, 'n') + "q");
    ASSERT_EQ(fake::run(names), 0);
    EXPECT_EQ(screen_log(), expected);
    EXPECT_EQ(fake::keys_left(), 1u);
}

TEST_F(odd_names_list, thirty_one_of_them_are_refused_before_anything)
{
    std::vector<std::string> names;
    for (const name_case& c : odd_names) {
        names.push_back(c.file);
        fake::add_file(c.file, "text\n");
    }
    names.push_back("");
    for (int i = 1; names.size() < 31; ++i)
        names.push_back("missing" + std::to_string(i));
    fake::type("q");
    EXPECT_EQ(fake::run(names), 130);
    EXPECT_EQ(fake::err(), "\r\nTOO MANY ARGS");
    EXPECT_EQ(fake::out(), "");
    EXPECT_TRUE(fake::bios_calls().empty());
    EXPECT_EQ(fake::open_documents(), 0u);
}

// ---------------------------------------------------------------------------
// EDITOR and COMSPEC values. a.txt has 60 lines; the key comes at lines
// 25-48, and a space after the push shows that chunk again.

const std::string a_first = shown_lines("a", 1, 24) + prompt_for("a.txt");
const std::string a_second = erase + clear + shown_lines("a", 25, 48) + prompt_for("a.txt");

struct setting_case {
    const char* name;
    std::optional<std::string> editor;
    std::optional<std::string> comspec;
    std::string keys;      // e, or a command for !
    std::string echo;      // what the key writes before the push
    int start_code;        // what the machine answers when asked to start
    bool started;          // whether a start was asked for at all
    std::string program;   // the interpreter asked for
    std::string line;      // the command line handed to it
    std::optional<int> rc; // the code in the message, if there is one
};

class setting : public machine_test, public ::testing::WithParamInterface<setting_case> {};

TEST_P(setting, gives_its_answer_and_the_chunk_comes_again)
{
    const setting_case& c = GetParam();
    fake::add_file("a.txt", numbered_lines("a", 1, 60, "\n"));
    if (c.editor)
        fake::set_env("EDITOR", *c.editor);
    if (c.comspec)
        fake::set_env("COMSPEC", *c.comspec);
    fake::on_exec([&](const fake::exec_call&) { return c.start_code; });
    fake::type(" " + c.keys + " q");
    ASSERT_EQ(fake::run({"a.txt"}), 0);

    std::string message =
        c.rc ? "Push not successful, DOS error code = " + std::to_string(*c.rc) : std::string();
    EXPECT_EQ(screen_log(), clear + clear + a_first + a_second + c.echo + message + returning +
                                prompt_for("a.txt") + a_second + erase);
    if (!c.started) {
        EXPECT_TRUE(fake::execs().empty());
        return;
    }
    ASSERT_EQ(fake::execs().size(), 1u);
    EXPECT_EQ(fake::execs()[0].program, c.program);
    const std::string& tail = fake::execs()[0].tail;
    ASSERT_GE(tail.size(), 5u);
    EXPECT_EQ(tail.substr(4, tail.size() - 5), c.line);
    EXPECT_EQ(static_cast<unsigned char>(tail[0]), c.line.size() + 3);
}

const std::string sh = "/bin/sh";
const std::string e117(117, 'e');

INSTANTIATE_TEST_SUITE_P(
    by_values, setting,
    ::testing::Values(
        setting_case{"editor_of_117_fills_a_tail_of_123", e117, sh, "e", "", 0, true, sh,
                     e117 + " a.txt", std::nullopt},
        setting_case{"editor_of_118_is_refused", e117 + "e", sh, "e", "", 0, false, "", "", -1},
        setting_case{"editor_of_5000_is_refused", std::string(5000, 'e'), sh, "e", "", 0, false, "",
                     "", -1},
        // The interpreter starts; that it finds no editor is its business.
        setting_case{"editor_naming_no_program", "/nonexistent/editor", sh, "e", "", 0, true, sh,
                     "/nonexistent/editor a.txt", std::nullopt},
        setting_case{"editor_set_empty_runs_vi", "", sh, "e", "", 0, true, sh, "vi a.txt",
                     std::nullopt},
        // Empty names no program: the system's interpreter stands in.
        setting_case{"comspec_empty_is_the_system_interpreter", std::nullopt, "", "!ls\r",
                     erase + "!ls", 0, true, sh, "ls", std::nullopt},
        // Set, it is tried whatever it names, and the machine's answer is
        // shown.
        setting_case{"comspec_naming_no_program", std::nullopt, "/nonexistent", "e", "", 2, true,
                     "/nonexistent", "vi a.txt", 2},
        setting_case{"comspec_of_5000_is_handed_over_whole", std::nullopt, std::string(5000, 'c'),
                     "!ls\r", erase + "!ls", 3, true, std::string(5000, 'c'), "ls", 3},
        setting_case{"comspec_naming_a_directory", std::nullopt, "/tmp", "!ls\r", erase + "!ls", 5,
                     true, "/tmp", "ls", 5}),
    case_name<setting_case>);

// ---------------------------------------------------------------------------
// The document changes while a command runs (! at lines 25-48 of a.txt):
// opened again at the offset of the chunk, it shows what is there now.

struct change_case {
    const char* name;
    std::function<void()> change;
    std::string keys_after;  // after the push
    std::string shown_after; // what they show
    int status;
    std::string err;
};

class changed_under_a_command : public machine_test,
                                public ::testing::WithParamInterface<change_case> {};

TEST_P(changed_under_a_command, shows_what_is_there_now)
{
    const change_case& c = GetParam();
    fake::add_file("a.txt", numbered_lines("a", 1, 60, "\n"));
    fake::set_env("COMSPEC", sh);
    fake::on_exec([&](const fake::exec_call&) {
        c.change();
        return 0;
    });
    fake::type(" !true\r" + c.keys_after);
    EXPECT_EQ(fake::run({"a.txt"}), c.status);
    std::string pushed = erase + "!true";
    if (c.err.empty())
        pushed += returning + prompt_for("a.txt");
    EXPECT_EQ(screen_log(), clear + clear + a_first + a_second + pushed + c.shown_after);
    EXPECT_EQ(fake::err(), c.err);
    EXPECT_EQ(fake::open_documents(), 0u);
}

const std::string end_mark_alone = erase + clear + prompt_for("a.txt", true);
const std::string help_again = help_erase + clear + help_screen(prompt_for("a.txt"));

INSTANTIATE_TEST_SUITE_P(
    by_change, changed_under_a_command,
    ::testing::Values(
        change_case{"shrunk_before_the_chunk",
                    [] { fake::add_file("a.txt", numbered_lines("a", 1, 10, "\n")); }, "  ",
                    end_mark_alone, 0, ""},
        change_case{"emptied", [] { fake::add_file("a.txt", ""); }, "  ", end_mark_alone, 0, ""},
        change_case{"shrunk_inside_the_chunk",
                    [] { fake::add_file("a.txt", numbered_lines("a", 1, 30, "\n")); }, " q",
                    erase + clear + shown_lines("a", 25, 30) + prompt_for("a.txt", true) + erase, 0,
                    ""},
        change_case{"shrunk_then_help",
                    [] { fake::add_file("a.txt", numbered_lines("a", 1, 30, "\n")); }, "? q",
                    help_again + erase + clear + shown_lines("a", 25, 30) +
                        prompt_for("a.txt", true) + erase,
                    0, ""},
        change_case{"shrunk_before_the_chunk_then_help",
                    [] { fake::add_file("a.txt", numbered_lines("a", 1, 10, "\n")); }, "?  ",
                    help_again + end_mark_alone, 0, ""},
        change_case{"replaced_by_a_directory",
                    [] {
                        fake::remove_file("a.txt");
                        fake::add_directory("a.txt");
                    },
                    " q", "", 255, fatal_report("Unable to reopen file after push to DOS.")}),
    case_name<change_case>);

} // namespace
