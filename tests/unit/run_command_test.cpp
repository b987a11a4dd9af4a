// Starting a command: the tail the interpreter is handed, the refusals, the
// environment lookup and the editor's command line.
#include <gtest/gtest.h>

#include "../named_case.h"

#include <ostream>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/screen.h"
#include "escapes/escapes.h"
#include "machine/dos.h"
#include "machine/fake/fake.h"

namespace {

using vellix_test::PrintTo;

// Names each case of a table after its name field.
using vellix_test::case_name;

// Builds the expected tail apart from command_tail, so that the tests of run_command don't check
// that function against itself. The 3 counts the switch, the C and the blank: "echo hi" has 7
// bytes, so its count byte is 10. The count must fit a char, which holds for the lines that are
// allowed to run, 123 bytes at most.
std::string tail_for(const std::string& line, char switch_char = '/')
{
    return std::string(1, static_cast<char>(line.size() + 3)) + switch_char + "C " + line + "\r";
}

class command_runner : public ::testing::Test {
  protected:
    // Each test starts from a reset machine and a started screen, with COMSPEC set to a known
    // program. Tests that need another interpreter, or none, change that afterwards in their own
    // body.
    void SetUp() override
    {
        fake::reset();
        screen_start();
        fake::set_env("COMSPEC", "/bin/sh");
    }
};

// The tail, byte for byte: count (line + 3, CR not counted), switch, "C ",
// the line, CR.
struct tail_case {
    const char* name;
    std::string line;
    char switch_char;
    std::string tail;
};

class command_tail_bytes : public ::testing::TestWithParam<tail_case> {};

// command_tail works from its two arguments alone, so these cases need no fake machine.
TEST_P(command_tail_bytes, built_byte_for_byte)
{
    const tail_case& c = GetParam();
    EXPECT_EQ(command_tail(c.line, c.switch_char), c.tail);
}

// The count is of the bytes between itself and the CR, so an empty line still gives 3. The longest
// line has 123 bytes: the count is 126, and with the count byte and the CR the whole tail is 128
// bytes, as much as the DOS command tail area holds.
INSTANTIATE_TEST_SUITE_P(
    lines, command_tail_bytes,
    ::testing::Values(tail_case{"dir", "dir", '/', std::string("\x06/C dir\r")},
                      tail_case{"interactive", "command", '/', std::string("\x0A/C command\r")},
                      tail_case{"empty_line", "", '/', std::string("\x03/C \r")},
                      tail_case{"other_switch", "dir", '-', std::string("\x06-C dir\r")},
                      tail_case{"longest", std::string(123, 'x'), '/',
                                std::string(1, static_cast<char>(126)) + "/C " +
                                    std::string(123, 'x') + "\r"}),
    case_name<tail_case>);

TEST_F(command_runner, hands_comspec_the_tail_with_the_machines_switch)
{
    // The blank in the path shows that COMSPEC is taken whole as the program's name and not split
    // into a program and arguments.
    fake::set_env("COMSPEC", "/usr/bin/my shell");
    fake::set_switch_char('-');
    EXPECT_EQ(run_command("echo hi"), 0);
    ASSERT_EQ(fake::execs().size(), 1u);
    EXPECT_EQ(fake::execs()[0].program, "/usr/bin/my shell");
    EXPECT_EQ(fake::execs()[0].tail, tail_for("echo hi", '-'));
}

TEST_F(command_runner, what_the_pager_wrote_is_out_before_the_command_starts)
{
    fake::set_device(dos_stdout, false); // a file: gathered in blocks
    // SetUp started the screen before the device was changed, so it is started again for the file.
    screen_start();
    screen_write("before");
    std::string seen;
    // The output is copied while the command is being started. Looking only after run_command
    // returned would also accept text that was written too late.
    fake::on_exec([&](const fake::exec_call&) {
        seen = fake::out();
        return 0;
    });
    run_command("dir");
    EXPECT_EQ(seen, "before");
}

// The result is the start's: 0 once the interpreter ran, else the system's
// code for the failed start.
TEST_F(command_runner, result_is_the_code_of_the_start)
{
    // Each round replaces the handler of the one before, and the handler keeps its own copy of the
    // code.
    for (int code : {0, 2, 5, 8, 31}) {
        fake::on_exec([code](const fake::exec_call&) { return code; });
        EXPECT_EQ(run_command("dir"), code) << "start gave " << code;
    }
}

// The conditions that give -1, each alone, and the edge that still runs next
// to each. An unset COMSPEC is not one of them any more: the system names
// its own interpreter then.
struct limit_case {
    const char* name;
    std::string line;
    std::uint32_t free_paragraphs;
    bool comspec;
    std::int16_t result;
};

class run_command_limits : public command_runner,
                           public ::testing::WithParamInterface<limit_case> {};

TEST_P(run_command_limits, result_and_whether_anything_started)
{
    const limit_case& c = GetParam();
    // Set here, after the reset in SetUp, and before the command runs.
    fake::set_free_memory(c.free_paragraphs);
    if (!c.comspec)
        fake::unset_env("COMSPEC");

    EXPECT_EQ(run_command(c.line), c.result);
    // A result of -1 must come with no start at all, which sets a refusal apart from a start that
    // was tried and failed. In the other branch the size is asserted first, because the element is
    // read next.
    if (c.result == -1) {
        EXPECT_TRUE(fake::execs().empty());
    } else {
        ASSERT_EQ(fake::execs().size(), 1u);
        EXPECT_EQ(fake::execs()[0].tail, tail_for(c.line)) << "the line is handed over whole";
    }
}

// Free memory is counted in paragraphs of 16 bytes: 640 KB is 40960 of them, far above the 1088
// where the limit lies.
constexpr std::uint32_t plenty = 640 * 1024 / 16;

// The limits are tried on both sides: 123 bytes run and 124 don't, 0x440 (1088) paragraphs run and
// 0x43F (1087) don't. 0x20000 guards the width of the count: cut to 16 bits it would be 0, and the
// command would be refused for want of memory.
INSTANTIATE_TEST_SUITE_P(
    conditions, run_command_limits,
    ::testing::Values(limit_case{"line_of_123_runs", std::string(123, 'x'), plenty, true, 0},
                      limit_case{"line_of_124_refused", std::string(124, 'x'), plenty, true, -1},
                      limit_case{"line_of_200_refused", std::string(200, 'x'), plenty, true, -1},
                      limit_case{"memory_1088_runs", "dir", 0x440, true, 0},
                      limit_case{"memory_1087_refused", "dir", 0x43F, true, -1},
                      limit_case{"no_memory_refused", "dir", 0, true, -1},
                      limit_case{"memory_fff0_runs", "dir", 0xFFF0, true, 0},
                      limit_case{"memory_past_ffff_runs", "dir", 0x20000, true, 0},
                      limit_case{"comspec_unset_runs", "dir", plenty, false, 0}),
    case_name<limit_case>);

// Looked up by its exact name: case kept, no prefixes, no longer names.
// Without it the system's interpreter runs.
TEST_F(command_runner, comspec_under_another_case_is_not_set)
{
    // SetUp has set the real name, so it must go before the similar ones can be tried alone.
    fake::unset_env("COMSPEC");
    fake::set_env("comspec", "/usr/bin/a");
    fake::set_env("COMSPEC_", "/usr/bin/b");
    fake::set_env("XCOMSPEC", "/usr/bin/c");
    EXPECT_EQ(run_command("dir"), 0);
    ASSERT_EQ(fake::execs().size(), 1u);
    EXPECT_EQ(fake::execs()[0].program, "/bin/sh");
}

struct env_entry {
    std::string name;
    std::string value;
};

struct lookup_case {
    const char* name;
    std::vector<env_entry> environment;
    // No value means the variable is not set; an empty string means it is set to nothing. The
    // lookup must keep the two apart.
    std::optional<std::string> editor; // the value looked up for EDITOR
};

class environment_lookup : public ::testing::TestWithParam<lookup_case> {};

TEST_P(environment_lookup, value_of_editor)
{
    const lookup_case& c = GetParam();
    // There is no fixture here to reset the machine, and without this the variables of an earlier
    // case would still be set.
    fake::reset();
    for (const env_entry& entry : c.environment)
        fake::set_env(entry.name, entry.value);
    EXPECT_EQ(environment_value("EDITOR"), c.editor);
}

// The similar names cover a comparison that stops too soon or starts too late: EDIT, EDITORS and
// MY_EDITOR must not match. A value may hold an equals sign itself, so only the first one parts
// name from value: "EDITOR=a=b" gives "a=b".
INSTANTIATE_TEST_SUITE_P(
    entries, environment_lookup,
    ::testing::Values(
        lookup_case{"empty_environment", {}, std::nullopt},
        lookup_case{"plain", {{"EDITOR", "vi"}}, "vi"},
        lookup_case{"with_arguments", {{"EDITOR", "nano -w"}}, "nano -w"},
        lookup_case{"equals_sign_in_value", {{"EDITOR", "a=b"}}, "a=b"},
        lookup_case{"set_but_empty", {{"EDITOR", ""}}, ""},
        lookup_case{"lower_case_name", {{"editor", "vi"}}, std::nullopt},
        lookup_case{"longer_name", {{"EDITORS", "vi"}}, std::nullopt},
        lookup_case{"name_at_the_end_of_another", {{"MY_EDITOR", "vi"}}, std::nullopt},
        lookup_case{"shorter_name", {{"EDIT", "vi"}}, std::nullopt},
        lookup_case{"among_others",
                    {{"EDIT", "no"}, {"EDITORS", "no"}, {"EDITOR", "emacs"}, {"COMSPEC", "x"}},
                    "emacs"}),
    case_name<lookup_case>);

struct editor_case {
    const char* name;
    std::string editor;
    std::string file;
    std::string line;
};

class editor_line : public ::testing::TestWithParam<editor_case> {};

// The editor goes into the line as it is, so that "nano -w" stays a program and its option. Only
// the file's name is quoted or given a "./".
TEST_P(editor_line, built_for_the_name)
{
    const editor_case& c = GetParam();
    EXPECT_EQ(editor_command_line(c.editor, c.file), c.line);
}

// A name made up of these bytes alone goes in without quotes. '+' and '-' count as ordinary so
// long as they don't come first.
INSTANTIATE_TEST_SUITE_P(
    ordinary_names, editor_line,
    ::testing::Values(
        editor_case{"plain", "edlin", "a.txt", "edlin a.txt"},
        editor_case{"editor_with_arguments", "nano -w", "a.txt", "nano -w a.txt"},
        editor_case{"path", "vi", "/home/u/notes/todo.txt", "vi /home/u/notes/todo.txt"},
        editor_case{"every_ordinary_byte", "vi", "azAZ09_./,:@%+=-", "vi azAZ09_./,:@%+=-"},
        editor_case{"plus_inside", "vi", "c++.txt", "vi c++.txt"},
        editor_case{"minus_inside", "vi", "a-b", "vi a-b"}),
    case_name<editor_case>);

// One unusual byte puts the whole name in single quotes, where the shell takes everything but a
// single quote literally. That one is written by closing the quotes, adding \' and opening them
// again: it's becomes 'it'\''s'. A "./" goes inside the quotes with the name. The control byte's
// literal is in two parts because in "\x1Bb" the b would be read as a further hex digit.
INSTANTIATE_TEST_SUITE_P(
    hostile_names, editor_line,
    ::testing::Values(editor_case{"semicolon", "edlin", "x;rm -rf ~", "edlin 'x;rm -rf ~'"},
                      editor_case{"command_substitution", "edlin", "$(reboot)",
                                  "edlin '$(reboot)'"},
                      editor_case{"backquotes", "vi", "`id`", "vi '`id`'"},
                      editor_case{"variable", "vi", "$HOME", "vi '$HOME'"},
                      editor_case{"blank", "vi", "my notes", "vi 'my notes'"},
                      editor_case{"tab_and_newline", "vi", "a\tb\nc", "vi 'a\tb\nc'"},
                      editor_case{"glob", "vi", "*", "vi '*'"},
                      editor_case{"redirection", "vi", ">out", "vi '>out'"},
                      editor_case{"pipe_and_ampersand", "vi", "a|b&c", "vi 'a|b&c'"},
                      editor_case{"tilde", "vi", "~root", "vi '~root'"},
                      editor_case{"double_quote_and_backslash", "vi", "a\"b\\c", "vi 'a\"b\\c'"},
                      editor_case{"single_quote", "vi", "it's", "vi 'it'\\''s'"},
                      editor_case{"only_quotes", "vi", "''", "vi ''\\'''\\'''"},
                      editor_case{"byte_above_127", "vi", "caf\xC3\xA9", "vi 'caf\xC3\xA9'"},
                      editor_case{"control_byte", "vi",
                                  "a\x1B"
                                  "b",
                                  "vi 'a\x1B"
                                  "b'"},
                      // A leading '+' or '-' would be read as an editor command or
                      // option: the name goes as a path.
                      editor_case{"leading_plus", "vi", "+x", "vi ./+x"},
                      editor_case{"leading_minus", "vi", "-rf", "vi ./-rf"},
                      editor_case{"lone_minus", "vi", "-", "vi ./-"},
                      editor_case{"leading_minus_and_hostile", "vi", "-$(x) y", "vi './-$(x) y'"},
                      editor_case{"leading_plus_and_quote", "vi", "+'", "vi './+'\\'''"}),
    case_name<editor_case>);

TEST(editor_line_length, never_cut)
{
    // Both names are longer than the 123 bytes run_command accepts: the line is built whole here,
    // and its length is judged only when it is run.
    std::string name(200, 'n');
    EXPECT_EQ(editor_command_line("edlin", name), "edlin " + name);
    std::string hostile = std::string(150, 'n') + ";x";
    EXPECT_EQ(editor_command_line("edlin", hostile), "edlin '" + hostile + "'");
}

// Whatever the name, a POSIX shell given the line runs the editor with the
// very name as its one argument, and runs nothing else. The editor here is
// printf, which shows each argument it gets in angle brackets. The payloads
// are harmless on purpose: if the quoting fails, they only change the output.
class editor_line_through_a_shell : public ::testing::TestWithParam<std::string> {};

// Runs the line in the system's shell through popen and gives back what it wrote to standard
// output, up to the end of the stream.
std::string shell_output(const std::string& line)
{
    struct pipe_closer {
        // A stream from popen has to be closed with pclose, which also waits for the shell to end;
        // fclose won't do. unique_ptr doesn't call this for a null pointer.
        void operator()(std::FILE* f) const { pclose(f); }
    };
    std::unique_ptr<std::FILE, pipe_closer> pipe(popen(line.c_str(), "r"));
    // This text has no angle brackets, so a shell that can't be started fails the comparison and
    // isn't taken for empty output.
    if (!pipe)
        return "(no shell)";
    std::string output;
    char chunk[256];
    std::size_t got;
    // A read may give less than a full chunk, so just the bytes that came are added; 0 ends the
    // loop.
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe.get())) > 0)
        output.append(chunk, got);
    return output;
}

TEST_P(editor_line_through_a_shell, reaches_the_editor_as_one_argument)
{
    const std::string& name = GetParam();
    std::string expected = name;
    // The "./" becomes part of the argument, so the editor sees it too: "+x" arrives as "./+x".
    if (name[0] == '-' || name[0] == '+')
        expected = "./" + name;
    // printf uses its format again for each further argument, so a name that was split would show:
    // "a b  c" without quotes would print <a><b><c> in place of <a b  c>. The quotes around the
    // format belong to the editor's text and reach the shell untouched.
    EXPECT_EQ(shell_output(editor_command_line("printf '<%s>'", name)), "<" + expected + ">");
}

// The last name joins the special cases: it begins with '+', holds single quotes and has a
// substitution between them. It must print as <./+'$(echo INJECTED)'>, with the substitution not
// carried out.
INSTANTIATE_TEST_SUITE_P(names, editor_line_through_a_shell,
                         ::testing::Values("a.txt", "a;echo INJECTED", "$(echo INJECTED)",
                                           "`echo INJECTED`", "a b  c", "it's", "'", "\"q\" \\n",
                                           "*", "?", "[a]", "~", "$HOME", "a\nb", "\ttab",
                                           "x&&echo INJECTED", "a|cat", "#comment", "{a,b}",
                                           "caf\xC3\xA9", "+x", "-n", "-e echo", "--",
                                           "+'$(echo INJECTED)'"));

} // namespace
