// The new-file key and the shell and editor escapes, whole runs on the
// scripted machine compared byte for byte.
#include <gtest/gtest.h>

#include "../named_case.h"

#include <ostream>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "machine/fake/fake.h"
#include "program_test.h"

namespace {

using vellix_test::erase_of;
using vellix_test::fitted_prompt;
using vellix_test::PrintTo;

const std::string erase = "\r" + std::string(53, ' ') + "\r";
const std::string returning = "\r\n\r\nReturning to vellix...\r\n\r\n";

// Names each case of a table after its name field.
using vellix_test::case_name;

std::string numbered_lines(const std::string& prefix, int from, int to, const std::string& newline)
{
    std::string text;
    for (int i = from; i <= to; ++i)
        text += prefix + std::to_string(i) + newline;
    return text;
}

std::string prompt_line(const std::string& text)
{
    return "--" + text + "--";
}

// A chunk after a display command: the old prompt erased, the lines, the
// new prompt.
std::string chunk(const std::string& prefix, int from, int to, const std::string& prompt)
{
    return erase + numbered_lines(prefix, from, to, "\r\n") + prompt_line(prompt);
}

std::string tail_for(const std::string& line)
{
    return std::string(1, static_cast<char>(line.size() + 3)) + "/C " + line + "\r";
}

// The clears recorded, as the stdout offsets at which they began.
std::vector<std::size_t> clears()
{
    std::vector<std::size_t> at;
    for (const fake::bios_call& call : fake::bios_calls())
        if (call.name == "scroll_up")
            at.push_back(call.stdout_at);
    return at;
}

// a.txt has 60 lines; the first chunk of a run on it, and the second one
// (after a space).
const std::string a_first = numbered_lines("a", 1, 24, "\r\n") + prompt_line("a.txt");
const std::string a_second = chunk("a", 25, 48, "a.txt");

class escapes : public ::testing::Test {
  protected:
    void SetUp() override
    {
        fake::reset();
        fake::add_file("a.txt", numbered_lines("a", 1, 60, "\n"));
    }
};

// ---- The new-file key ----

// Entries that open nothing: the message or the abort text stays on the
// line, and a space then goes on with a.txt as if nothing had happened.
struct refused_entry {
    const char* name;
    std::string keys;
    std::string shown; // what follows the first prompt
};

class new_file_refused : public escapes, public ::testing::WithParamInterface<refused_entry> {};

TEST_P(new_file_refused, message_then_the_current_file_goes_on)
{
    const refused_entry& c = GetParam();
    fake::add_directory("sub");
    fake::type(c.keys + " q");
    ASSERT_EQ(fake::run({"a.txt"}), 0);
    EXPECT_EQ(fake::out(), a_first + c.shown + a_second + erase);
    EXPECT_EQ(fake::err(), "");
    EXPECT_TRUE(fake::execs().empty());
}

INSTANTIATE_TEST_SUITE_P(
    by_keys, new_file_refused,
    ::testing::Values(
        // The empty name cannot be opened: nothing between "open " and ".".
        refused_entry{"enter_at_once", "f\r", erase + "New file:  " + erase + "Could not open ."},
        refused_entry{"missing_name", "fnope.txt\r",
                      erase + "New file:  nope.txt" + erase + "Could not open nope.txt."},
        refused_entry{"directory", "Fsub\r",
                      erase + "New file:  sub" + erase + "Could not open sub."},
        // Backspace at the start goes back to column 0 only.
        refused_entry{"backspace_at_once", "f\b", erase + "New file:  " + "\rNew file:  Aborted."},
        refused_entry{"two_letters_then_ctrl_g", "fab\a",
                      erase + "New file:  ab" + erase + "New file:  Aborted."},
        refused_entry{"shell_backspace_at_once", "!\b", erase + "!" + "\rPush aborted."},
        refused_entry{"shell_two_letters_then_ctrl_g", "!ls\a",
                      erase + "!ls" + erase + "Push aborted."}),
    case_name<refused_entry>);

// A real path is taken whole; a full entry of 115 characters rings for
// more and still waits for Enter, so nothing typed into it becomes a key of
// the prompt.
TEST_F(escapes, a_name_of_40_characters_is_opened_after_enter)
{
    const std::string name = "/usr/share/common-licenses/GPL-3/abcdefg";
    ASSERT_EQ(name.size(), 40u);
    fake::add_file(name, "m1\nm2\n");
    fake::type("f" + name + "\rq");
    ASSERT_EQ(fake::run({"a.txt"}), 0);

    std::string typed = erase + "New file:  " + name;
    std::string shown = erase + "m1\r\nm2\r\n" + prompt_line(name + " [EOF]");
    EXPECT_EQ(fake::out(), a_first + typed + shown + erase);
    // The display loop clears for the new file's first chunk, after the
    // prompt line is erased.
    EXPECT_EQ(clears().back(), a_first.size() + typed.size() + erase.size());
    EXPECT_EQ(fake::keys_left(), 0u);
}

TEST_F(escapes, a_full_name_entry_rings_for_more_and_waits_for_enter)
{
    const std::string name(115, 'k');
    fake::add_file(name, "k1\n");
    fake::type("f" + name + "vq\rq");
    ASSERT_EQ(fake::run({"a.txt"}), 0);

    // "New file:  " leaves 68 columns: past them the line shows the end.
    const std::string wide_erase = erase_of(79);
    std::string typed = erase + "New file:  " + std::string(68, 'k');
    for (int i = 69; i <= 115; ++i)
        typed += wide_erase + "New file:  " + std::string(68, 'k');
    typed += "\a\a";
    std::string shown = wide_erase + "k1\r\n" + fitted_prompt(name + " [EOF]");
    EXPECT_EQ(fake::out(), a_first + typed + shown + erase_of(79));
    EXPECT_EQ(fake::keys_left(), 0u);
}

// The typed file replaces the current one, rewinds on its own, and leaves
// the list where it was: n goes on with the name after the last one paged.
TEST_F(escapes, typed_file_then_rewind_then_next_from_the_list)
{
    fake::add_file("b.txt", "b1\nb2\n");
    fake::add_file("new.txt", numbered_lines("n", 1, 30, "\n"));
    fake::type("fnew.txt\r"
               "r"
               "n"
               "q");
    ASSERT_EQ(fake::run({"a.txt", "b.txt"}), 0);

    std::string expected = a_first + erase + "New file:  new.txt";
    expected += chunk("n", 1, 24, "new.txt");                        // the typed file
    expected += chunk("n", 1, 24, "new.txt");                        // r: its first chunk again
    expected += erase + "b1\r\nb2\r\n" + prompt_line("b.txt [EOF]"); // n: from the list
    expected += erase;
    EXPECT_EQ(fake::out(), expected);
    EXPECT_EQ(fake::open_documents(), 0u);
}

// After Enter (one line) deep into a.txt, the typed file still starts with a
// full chunk from its first line, and that is where a push goes back to.
TEST_F(escapes, typed_file_starts_a_full_chunk_at_its_first_line)
{
    fake::add_file("new.txt", numbered_lines("n", 1, 30, "\n"));
    fake::type(" \r"
               "fnew.txt\r"
               "!\r"
               " q");
    ASSERT_EQ(fake::run({"a.txt"}), 0);

    std::string expected = a_first + a_second + erase + "a49\r\n" + prompt_line("a.txt");
    expected += erase + "New file:  new.txt" + chunk("n", 1, 24, "new.txt");
    expected += erase + "!" + returning + prompt_line("new.txt");
    expected += chunk("n", 1, 24, "new.txt") + erase;
    EXPECT_EQ(fake::out(), expected);
}

TEST_F(escapes, typed_file_closes_the_one_it_replaces)
{
    fake::add_file("new.txt", "n1\n");
    fake::type("fnew.txt\r");
    ASSERT_EQ(fake::run({"a.txt"}), -1); // stopped when the keys ran out, at new.txt's prompt
    EXPECT_EQ(fake::open_documents(), 1u);
}

// An abandoned entry or a finished command leads to waiting with the count
// prefix reset: the 2 typed before them does not reach the next space.
struct count_case {
    const char* name;
    std::string keys;
    std::string shown; // between the first prompt and the next chunk
    std::string next;  // the chunk the space shows
};

class count_after_entry : public escapes, public ::testing::WithParamInterface<count_case> {};

TEST_P(count_after_entry, is_gone)
{
    const count_case& c = GetParam();
    fake::type(c.keys + " q");
    ASSERT_EQ(fake::run({"a.txt"}), 0);
    EXPECT_EQ(fake::out(), a_first + c.shown + c.next + erase);
}

INSTANTIATE_TEST_SUITE_P(
    by_keys, count_after_entry,
    ::testing::Values(
        count_case{"abandoned_file_name", "2fab\a",
                   erase + "2" + erase + "New file:  ab" + erase + "New file:  Aborted.", a_second},
        count_case{"missing_file_name", "2fx\r",
                   erase + "2" + erase + "New file:  x" + erase + "Could not open x.", a_second},
        // The push seeks back to the first chunk, which comes again, once.
        count_case{"push", "2!ls\r", erase + "2" + erase + "!ls" + returning + prompt_line("a.txt"),
                   chunk("a", 1, 24, "a.txt")}),
    case_name<count_case>);

// ---- The shell and editor keys with nothing set ----

struct unset_case {
    const char* name;
    std::string keys;
    std::string echo; // what the key writes before the push
    std::string line; // the command line handed over
};

class nothing_set : public escapes, public ::testing::WithParamInterface<unset_case> {};

// No COMSPEC, SHELL, EDITOR or VISUAL: the system's interpreter runs, the
// file is reopened where the last chunk began, and a space shows that chunk
// again, with no clear of the push's own.
TEST_P(nothing_set, system_interpreter_runs_then_the_last_chunk_again)
{
    const unset_case& c = GetParam();
    fake::type(" " + c.keys + " q");
    ASSERT_EQ(fake::run({"a.txt"}), 0);

    std::string before = a_first + a_second;
    std::string pushed = c.echo + returning + prompt_line("a.txt");
    EXPECT_EQ(fake::out(), before + pushed + a_second + erase);
    EXPECT_EQ(fake::err(), "");
    ASSERT_EQ(fake::execs().size(), 1u);
    EXPECT_EQ(fake::execs()[0].program, "/bin/sh");
    EXPECT_EQ(fake::execs()[0].tail, tail_for(c.line));
    std::size_t second_at = a_first.size() + erase.size();
    std::size_t again_at = before.size() + pushed.size() + erase.size();
    EXPECT_EQ(clears(), (std::vector<std::size_t>{0, 0, second_at, again_at}));
    EXPECT_EQ(fake::open_documents(), 0u);
}

INSTANTIATE_TEST_SUITE_P(by_keys, nothing_set,
                         ::testing::Values(unset_case{"command", "!ls -l\r", erase + "!ls -l",
                                                      "ls -l"},
                                           unset_case{"interactive", "!\r", erase + "!", "command"},
                                           unset_case{"edit", "e", "", "vi a.txt"},
                                           unset_case{"edit_upper_case", "E", "", "vi a.txt"}),
                         case_name<unset_case>);

// ---- Which interpreter and which editor ----

// One environment as the user set it, and the start it gives. SHELL, EDITOR
// and VISUAL name programs of the machine below; "unset" leaves a name out.
struct environment_case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> environment;
    bool editor_on_path; // /usr/bin/editor is a program
    std::string keys;
    std::string program; // the interpreter started
    std::string line;    // the command line handed to it
    int start_code = 0;  // what the machine answers: the message shows it
};

class environment_gives : public escapes, public ::testing::WithParamInterface<environment_case> {};

TEST_P(environment_gives, the_interpreter_and_the_command_line)
{
    const environment_case& c = GetParam();
    for (const char* program : {"/bin/bash", "/usr/local/bin/fish", "/usr/bin/nano"})
        fake::add_program(program);
    fake::add_file("/usr/bin/zsh", "a document, not a program\n");
    if (c.editor_on_path)
        fake::add_program("/usr/bin/editor");
    for (const auto& [name, value] : c.environment)
        fake::set_env(name, value);
    fake::on_exec([&](const fake::exec_call&) { return c.start_code; });
    fake::type(c.keys + "q");
    ASSERT_EQ(fake::run({"a.txt"}), 0);

    ASSERT_EQ(fake::execs().size(), 1u);
    EXPECT_EQ(fake::execs()[0].program, c.program);
    EXPECT_EQ(fake::execs()[0].tail, tail_for(c.line));
    std::string message = "Push not successful, DOS error code = " + std::to_string(c.start_code);
    // ! echoes what is typed up to the Enter; e echoes nothing.
    std::string echo = c.keys == "e" ? "" : erase + c.keys.substr(0, c.keys.size() - 1);
    EXPECT_EQ(fake::out(), a_first + echo + (c.start_code != 0 ? message : "") + returning +
                               prompt_line("a.txt") + erase);
}

const std::string default_path = "/usr/local/bin:/usr/bin:/bin";

INSTANTIATE_TEST_SUITE_P(
    interpreters, environment_gives,
    ::testing::Values(
        // COMSPEC set is used as it is, even when it names nothing: the
        // start fails with the system's code.
        environment_case{"comspec_set",
                         {{"COMSPEC", "/bin/dash"}, {"SHELL", "/bin/bash"}},
                         false,
                         "!ls\r",
                         "/bin/dash",
                         "ls",
                         0},
        environment_case{"comspec_naming_nothing_is_tried",
                         {{"COMSPEC", "/nonexistent"}, {"SHELL", "/bin/bash"}},
                         false,
                         "!ls\r",
                         "/nonexistent",
                         "ls",
                         2},
        environment_case{"comspec_interactive",
                         {{"COMSPEC", "/bin/dash"}},
                         false,
                         "!\r",
                         "/bin/dash",
                         "command"},
        environment_case{"comspec_empty_gives_shell",
                         {{"COMSPEC", ""}, {"SHELL", "/bin/bash"}},
                         false,
                         "!ls\r",
                         "/bin/bash",
                         "ls"},
        environment_case{
            "comspec_empty_no_shell", {{"COMSPEC", ""}}, false, "!ls\r", "/bin/sh", "ls"},
        environment_case{"comspec_unset_gives_shell",
                         {{"SHELL", "/usr/local/bin/fish"}},
                         false,
                         "!\r",
                         "/usr/local/bin/fish",
                         "command"},
        environment_case{
            "shell_not_executable", {{"SHELL", "/usr/bin/zsh"}}, false, "!ls\r", "/bin/sh", "ls"},
        environment_case{"shell_naming_nothing",
                         {{"SHELL", "/nonexistent/sh"}},
                         false,
                         "!ls\r",
                         "/bin/sh",
                         "ls"},
        environment_case{"shell_empty", {{"SHELL", ""}}, false, "!ls\r", "/bin/sh", "ls"},
        environment_case{"shell_unset", {}, false, "!ls\r", "/bin/sh", "ls"},
        // Looked up by the exact name, like every entry.
        environment_case{"comspec_in_lower_case_is_not_comspec",
                         {{"comspec", "/bin/dash"}, {"SHELL", "/bin/bash"}},
                         false,
                         "!ls\r",
                         "/bin/bash",
                         "ls"}),
    case_name<environment_case>);

INSTANTIATE_TEST_SUITE_P(
    editors, environment_gives,
    ::testing::Values(
        environment_case{"editor_first",
                         {{"EDITOR", "nano -w"}, {"VISUAL", "emacs"}, {"PATH", default_path}},
                         true,
                         "e",
                         "/bin/sh",
                         "nano -w a.txt"},
        environment_case{"visual_when_editor_unset",
                         {{"VISUAL", "emacs -nw"}, {"PATH", default_path}},
                         true,
                         "e",
                         "/bin/sh",
                         "emacs -nw a.txt"},
        environment_case{"visual_when_editor_empty",
                         {{"EDITOR", ""}, {"VISUAL", "emacs"}},
                         true,
                         "e",
                         "/bin/sh",
                         "emacs a.txt"},
        environment_case{
            "editor_on_path", {{"PATH", default_path}}, true, "e", "/bin/sh", "editor a.txt"},
        environment_case{"editor_on_path_through_both_empty",
                         {{"EDITOR", ""}, {"VISUAL", ""}, {"PATH", default_path}},
                         true,
                         "e",
                         "/bin/sh",
                         "editor a.txt"},
        environment_case{"editor_not_on_path",
                         {{"PATH", "/usr/local/bin:/bin"}},
                         true,
                         "e",
                         "/bin/sh",
                         "vi a.txt"},
        environment_case{
            "editor_nowhere", {{"PATH", default_path}}, false, "e", "/bin/sh", "vi a.txt"},
        // With PATH unset, the system's own search path: /bin and /usr/bin.
        environment_case{"editor_on_the_default_path", {}, true, "e", "/bin/sh", "editor a.txt"},
        environment_case{
            "editor_through_shell", {{"SHELL", "/bin/bash"}}, false, "e", "/bin/bash", "vi a.txt"}),
    case_name<environment_case>);

// ---- With a command interpreter ----

class with_comspec : public escapes {
  protected:
    void SetUp() override
    {
        escapes::SetUp();
        fake::set_env("COMSPEC", "/bin/sh");
    }
};

TEST_F(with_comspec, command_runs_then_returning_and_the_prompt)
{
    std::vector<std::size_t> documents_during;
    fake::on_exec([&](const fake::exec_call&) {
        documents_during.push_back(fake::open_documents());
        return 0;
    });
    fake::type("!echo hi\r"
               " q");
    ASSERT_EQ(fake::run({"a.txt"}), 0);

    EXPECT_EQ(fake::out(), a_first + erase + "!echo hi" + returning + prompt_line("a.txt") +
                               chunk("a", 1, 24, "a.txt") + erase);
    ASSERT_EQ(fake::execs().size(), 1u);
    EXPECT_EQ(fake::execs()[0].program, "/bin/sh");
    EXPECT_EQ(fake::execs()[0].tail, tail_for("echo hi"));
    // Closed while the command runs, so that it may change the file.
    EXPECT_EQ(documents_during, std::vector<std::size_t>{0});
}

TEST_F(with_comspec, the_change_a_command_made_shows_in_the_last_chunk)
{
    fake::on_exec([](const fake::exec_call&) {
        fake::add_file("a.txt", numbered_lines("a", 1, 24, "\n") + "changed\n" +
                                    numbered_lines("a", 26, 60, "\n"));
        return 0;
    });
    fake::type(" e q");
    ASSERT_EQ(fake::run({"a.txt"}), 0);
    EXPECT_EQ(fake::out(), a_first + a_second + returning + prompt_line("a.txt") + erase +
                               "changed\r\n" + numbered_lines("a", 26, 48, "\r\n") +
                               prompt_line("a.txt") + erase);
}

TEST_F(with_comspec, failed_start_shows_its_code_and_the_file_is_reopened)
{
    fake::on_exec([](const fake::exec_call&) { return 2; });
    fake::type(" !ls\r q");
    ASSERT_EQ(fake::run({"a.txt"}), 0);
    EXPECT_EQ(fake::out(), a_first + a_second + erase + "!ls" +
                               "Push not successful, DOS error code = 2" + returning +
                               prompt_line("a.txt") + a_second + erase);
}

TEST_F(with_comspec, short_memory_refuses_the_start)
{
    fake::set_free_memory(0x43F);
    fake::type("!ls\r"
               "q");
    ASSERT_EQ(fake::run({"a.txt"}), 0);
    EXPECT_EQ(fake::out(), a_first + erase + "!ls" + "Push not successful, DOS error code = -1" +
                               returning + prompt_line("a.txt") + erase);
    EXPECT_TRUE(fake::execs().empty());
}

// 115 characters end the command line by themselves.
// Past the last column the line shows the end of the command; after 115
// characters the entry rings and waits for Enter.
TEST_F(with_comspec, longest_command_line_runs_after_enter)
{
    const std::string line(115, 'x');
    fake::type("!" + line + "q\rq");
    ASSERT_EQ(fake::run({"a.txt"}), 0);
    ASSERT_EQ(fake::execs().size(), 1u);
    EXPECT_EQ(fake::execs()[0].tail, tail_for(line));
    std::string typed = erase + "!" + std::string(78, 'x');
    for (int i = 79; i <= 115; ++i)
        typed += erase_of(79) + "!" + std::string(78, 'x');
    typed += "\a";
    EXPECT_EQ(fake::out(), a_first + typed + returning + prompt_line("a.txt") + erase);
}

// The command line each key hands over, for the file being paged.
struct line_case {
    const char* name;
    std::string file;   // the one name on the command line
    std::string editor; // EDITOR, or unset when empty
    std::string keys;
    std::string line;
    bool editor_set_empty = false; // EDITOR= in the environment
};

class handed_over : public with_comspec, public ::testing::WithParamInterface<line_case> {};

TEST_P(handed_over, command_line)
{
    const line_case& c = GetParam();
    fake::add_file(c.file, "x\n");
    fake::add_file("new.txt", "n\n");
    fake::add_file("+y", "y\n");
    if (!c.editor.empty() || c.editor_set_empty)
        fake::set_env("EDITOR", c.editor);
    fake::type(c.keys + "q");
    ASSERT_EQ(fake::run({c.file}), 0);
    ASSERT_EQ(fake::execs().size(), 1u);
    EXPECT_EQ(fake::execs()[0].program, "/bin/sh");
    EXPECT_EQ(fake::execs()[0].tail, tail_for(c.line));
    EXPECT_EQ(fake::out().find("Push not successful"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    by_keys, handed_over,
    ::testing::Values(
        line_case{"interactive", "a.txt", "", "!\r", "command"},
        line_case{"typed_command", "a.txt", "", "!dir /w\r", "dir /w"},
        // A key without a character code ends the text but is counted: the
        // line is empty, yet something was typed, so no interactive one.
        line_case{"key_with_code_0_then_enter", "a.txt", "", std::string("!\0\r", 3), ""},
        line_case{"editor_unset_is_vi", "a.txt", "", "e", "vi a.txt"},
        line_case{"editor_upper_case_key", "a.txt", "", "E", "vi a.txt"},
        // Set but empty would make the document's name the command.
        line_case{"editor_set_empty_is_vi", "./x.sh", "", "e", "vi ./x.sh", true},
        line_case{"editor_with_arguments", "a.txt", "nano -w", "e", "nano -w a.txt"},
        line_case{"editor_on_the_typed_name", "a.txt", "", "fnew.txt\re", "vi new.txt"},
        line_case{"editor_on_a_typed_hostile_name", "a.txt", "", "f+y\re", "vi ./+y"},
        line_case{"semicolon_in_the_name", "a;touch PWNED", "vi", "e", "vi 'a;touch PWNED'"},
        line_case{"substitution_in_the_name", "$(touch PWNED)", "vi", "e", "vi '$(touch PWNED)'"},
        line_case{"name_like_an_editor_command", "+x", "vi", "e", "vi ./+x"},
        line_case{"name_like_an_option", "-R", "vi", "e", "vi ./-R"}),
    case_name<line_case>);

// The editor's line is built whole: past 123 characters the start is refused
// rather than the name cut.
TEST_F(with_comspec, editor_line_longer_than_a_tail_is_refused_not_cut)
{
    const std::string fits(123 - 3, 'n');     // "vi " + name: 123
    const std::string too_long(123 - 2, 'l'); // 124
    fake::add_file(fits, "x\n");
    fake::add_file(too_long, "x\n");
    fake::type("e"
               "n"
               "e"
               "q");
    ASSERT_EQ(fake::run({fits, too_long}), 0);
    ASSERT_EQ(fake::execs().size(), 1u);
    EXPECT_EQ(fake::execs()[0].tail, tail_for("vi " + fits));
    // The long name fills the prompt line: the message takes the line alone.
    std::string second_push = erase_of(79) + "Push not successful, DOS error code = -1" +
                              returning + fitted_prompt(too_long + " [EOF]") + erase_of(79);
    EXPECT_EQ(fake::out().substr(fake::out().size() - second_push.size()), second_push);
}

// ---- The file is gone after the command ----

struct gone_case {
    const char* name;
    std::string keys;
    std::string echo;
};

class file_gone : public with_comspec, public ::testing::WithParamInterface<gone_case> {};

TEST_P(file_gone, ends_through_fatal)
{
    const gone_case& c = GetParam();
    fake::on_exec([](const fake::exec_call&) {
        fake::remove_file("a.txt");
        return 0;
    });
    fake::type(" " + c.keys + " q");
    EXPECT_EQ(fake::run({"a.txt"}), 255);
    EXPECT_EQ(fake::out(), a_first + a_second + c.echo);
    EXPECT_EQ(fake::err(), "\r\nABORT:- Unable to reopen file after push to DOS.\r\n");
    EXPECT_EQ(fake::keys_left(), 2u);
}

INSTANTIATE_TEST_SUITE_P(by_keys, file_gone,
                         ::testing::Values(gone_case{"command", "!rm a.txt\r", erase + "!rm a.txt"},
                                           gone_case{"editor", "e", ""}),
                         case_name<gone_case>);

// ---- Paging standard input ----

const std::string s_first = numbered_lines("s", 1, 24, "\r\n") + prompt_line("stdin");

class stdin_escapes : public with_comspec {
  protected:
    void SetUp() override
    {
        with_comspec::SetUp();
        fake::set_stdin(numbered_lines("s", 1, 60, "\n"));
    }
};

struct stdin_refusal {
    const char* name;
    std::string keys;
    std::string shown;
};

class stdin_refuses : public stdin_escapes, public ::testing::WithParamInterface<stdin_refusal> {};

TEST_P(stdin_refuses, nothing_runs)
{
    const stdin_refusal& c = GetParam();
    fake::type(c.keys + "q");
    ASSERT_EQ(fake::run({}), 0);
    EXPECT_EQ(fake::out(), s_first + c.shown + erase);
    EXPECT_TRUE(fake::execs().empty());
}

const std::string risky = "This is risky when reading from stdin.  Confirm [N]\b\b";

INSTANTIATE_TEST_SUITE_P(
    by_keys, stdin_refuses,
    ::testing::Values(
        stdin_refusal{"interactive", "!\r",
                      erase + "!" + erase + "Can't push when reading from stdin."},
        stdin_refusal{"command_answered_n", "!ls\rn",
                      erase + "!ls" + erase + risky + "n" + erase + "Aborted."},
        stdin_refusal{"command_answered_enter", "!ls\r\r",
                      erase + "!ls" + erase + risky + "\r" + erase + "Aborted."},
        stdin_refusal{"command_answered_other", "!ls\rx",
                      erase + "!ls" + erase + risky + "x" + erase + "Aborted."},
        stdin_refusal{"key_with_code_0_is_not_an_empty_entry", std::string("!\0\rn", 4),
                      erase + "!" + std::string(1, '\0') + erase + risky + "n" + erase +
                          "Aborted."},
        stdin_refusal{"edit", "e", erase + "Cannot edit with stdin redirected."},
        stdin_refusal{"edit_upper_case", "E", erase + "Cannot edit with stdin redirected."}),
    case_name<stdin_refusal>);

// Confirmed, the command runs, and paging goes on where standard input
// stood: it cannot go back.
TEST_F(stdin_escapes, confirmed_command_runs_and_paging_goes_on)
{
    for (const char* yes : {"y", "Y"}) {
        SCOPED_TRACE(yes);
        fake::reset();
        fake::set_env("COMSPEC", "/bin/sh");
        fake::set_stdin(numbered_lines("s", 1, 60, "\n"));
        fake::type(std::string("!ls\r") + yes + " q");
        ASSERT_EQ(fake::run({}), 0);
        EXPECT_EQ(fake::out(), s_first + erase + "!ls" + erase + risky + yes + returning +
                                   prompt_line("stdin") + chunk("s", 25, 48, "stdin") + erase);
        ASSERT_EQ(fake::execs().size(), 1u);
        EXPECT_EQ(fake::execs()[0].tail, tail_for("ls"));
    }
}

// A typed file does not end standard-input mode: the escapes keep its rules,
// and after a push the pager pages standard input again, the typed file left
// open.
TEST_F(stdin_escapes, typed_file_keeps_the_rules_and_a_push_goes_back_to_stdin)
{
    fake::add_file("new.txt", numbered_lines("n", 1, 30, "\n"));
    fake::type("fnew.txt\r"
               "e"
               "!ls\ry"
               " ");
    ASSERT_EQ(fake::run({}), -1); // stopped at the prompt when the keys ran out

    std::string expected = s_first + erase + "New file:  new.txt" + chunk("n", 1, 24, "new.txt");
    expected += erase + "Cannot edit with stdin redirected.";
    expected += erase + "!ls" + erase + risky + "y" + returning + prompt_line("new.txt");
    expected += chunk("s", 25, 48, "new.txt");
    EXPECT_EQ(fake::out(), expected);
    ASSERT_EQ(fake::execs().size(), 1u);
    EXPECT_EQ(fake::open_documents(), 1u);
}

} // namespace
