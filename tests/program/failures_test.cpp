// What the machine can fail at, told as it is: output that cannot be written
// ends the pager through the fatal report with its cause, a read error is
// said at the prompt instead of the end mark, a name that cannot be opened for
// want of handles or memory says so; and a document that cannot seek is kept
// open across a command. Whole runs on the scripted machine, byte for byte.
#include <gtest/gtest.h>

#include "../named_case.h"
#include "program_test.h"

#include <string>
#include <vector>

#include "lines/kernel.h"
#include "machine/dos.h"
#include "machine/fake/fake.h"

namespace {

using vellix_test::case_name;
using vellix_test::chunk;
using vellix_test::erase;
using vellix_test::numbered_lines;
using vellix_test::PrintTo;
using vellix_test::prompt_for;
using vellix_test::shown_lines;

const std::string returning = "\r\n\r\nReturning to vellix...\r\n\r\n";

// The fatal report as standard error receives it, in text mode.
std::string report(const std::string& message)
{
    std::string text;
    for (char c : "\nABORT:- " + message + "\n") {
        if (c == '\n')
            text += '\r';
        text += c;
    }
    return text;
}

// Start-up clears once for the file it opens and once for the first screen.
const std::string start = "{clear}{clear}";

class failures : public ::testing::Test {
  protected:
    void SetUp() override
    {
        fake::reset();
        fake::add_file("a.txt", numbered_lines("a", 1, 60, "\n"));
    }
};

// ---- Output that cannot be written ----

struct write_failure {
    const char* name;
    bool console;      // standard output is the console: written at every prompt
    std::string keys;  // typed before the failure shows
    std::string cause; // as the system words it
};

class write_failures : public failures, public ::testing::WithParamInterface<write_failure> {};

// The first write fails: on the console at the first prompt, into a file
// when the buffer is handed over at the end. Either way the pager ends with
// the report and status 255, never with 0.
TEST_P(write_failures, end_the_pager_with_the_cause)
{
    const write_failure& c = GetParam();
    fake::set_device(dos_stdout, c.console);
    fake::fail_writes(dos_stdout, c.cause);
    fake::type(c.keys);
    EXPECT_EQ(fake::run({"a.txt"}), 255);
    EXPECT_EQ(fake::out(), "");
    EXPECT_EQ(fake::err(), report("Could not write to standard output: " + c.cause));
    EXPECT_EQ(fake::open_documents(), 0u) << "every document closed";
}

INSTANTIATE_TEST_SUITE_P(
    failures, write_failures,
    ::testing::Values(write_failure{"disk_full_file", false, "q", "No space left on device"},
                      write_failure{"reader_gone", false, "q", "Broken pipe"},
                      write_failure{"past_the_size_limit", false, "  q", "File too large"},
                      write_failure{"read_only_handle", false, "q", "Bad file descriptor"},
                      write_failure{"console_read_only", true, "", "Bad file descriptor"},
                      write_failure{"console_input_output_error", true, "", "Input/output error"}),
    case_name<write_failure>);

// What the console writes when a document's text begins or ends (its colours
// set or put aside) fails as any other write to it: the first screen ends the
// pager.
TEST_F(failures, a_switch_to_the_documents_text_that_cannot_be_written_ends_the_pager)
{
    fake::set_device(dos_stdout, true);
    fake::set_utf8_console(true);
    fake::add_file("red.txt", "\x1b[31mred\n");
    fake::fail_document_switch("Bad file descriptor");
    fake::type("q");
    EXPECT_EQ(fake::run({"red.txt"}), 255);
    EXPECT_EQ(fake::err(), report("Could not write to standard output: Bad file descriptor"));
    EXPECT_EQ(fake::open_documents(), 0u) << "every document closed";
}

TEST_F(failures, a_report_that_cannot_be_written_still_ends_with_255)
{
    fake::fail_writes(dos_stderr, "No space left on device");
    EXPECT_EQ(fake::run({"missing.txt"}), 255);
    EXPECT_EQ(fake::err(), "");
}

TEST_F(failures, too_many_names_that_cannot_be_reported_end_with_255)
{
    fake::fail_writes(dos_stderr, "Bad file descriptor");
    std::vector<std::string> names(31, "a.txt");
    EXPECT_EQ(fake::run(names), 255);
}

// ---- A read error ----

TEST_F(failures, a_read_error_is_said_at_the_prompt_and_the_pager_goes_on)
{
    fake::add_file("b.txt", numbered_lines("b", 1, 3, "\n"));
    // a.txt fails after its first 10 lines (each "aN\n": 9 of 3 bytes, 1 of 4).
    fake::fail_read("a.txt", 9 * 3 + 4, "Input/output error");
    fake::type(" ");
    EXPECT_EQ(fake::run({"a.txt", "b.txt"}), -1);
    EXPECT_EQ(vellix_test::screen_log(), start + shown_lines("a", 1, 10) +
                                             prompt_for("a.txt [read error: Input/output error]") +
                                             "{clear}" + erase + chunk("b.txt", "b", 1, 3, true));
}

TEST_F(failures, a_rewind_after_a_read_error_reads_again)
{
    fake::fail_read("a.txt", 0, "Input/output error");
    fake::type("r");
    EXPECT_EQ(fake::run({"a.txt"}), -1);
    const std::string failed = prompt_for("a.txt [read error: Input/output error]");
    EXPECT_EQ(vellix_test::screen_log(), start + failed + erase + failed);
}

// ---- A name that cannot be opened ----

struct open_failure {
    const char* name;
    std::uint8_t error_class;
    std::string cause;
    std::string message; // with the name "b.txt"
};

class open_failures : public failures, public ::testing::WithParamInterface<open_failure> {};

// The file's own faults keep the message they always had; the machine's
// are told as such.
TEST_P(open_failures, at_start_up)
{
    const open_failure& c = GetParam();
    fake::fail_open("b.txt", c.error_class, c.cause);
    EXPECT_EQ(fake::run({"b.txt"}), 255);
    EXPECT_EQ(fake::err(), report("Could not open file b.txt" + c.message + ".\n"));
}

TEST_P(open_failures, by_the_new_file_key)
{
    const open_failure& c = GetParam();
    fake::fail_open("b.txt", c.error_class, c.cause);
    fake::type("fb.txt\r");
    EXPECT_EQ(fake::run({"a.txt"}), -1);
    const std::string& out = fake::out();
    const std::string expected = erase + "Could not open b.txt" + c.message + ".";
    ASSERT_GE(out.size(), expected.size());
    EXPECT_EQ(out.substr(out.size() - expected.size()), expected);
}

TEST_P(open_failures, again_after_a_command)
{
    const open_failure& c = GetParam();
    fake::set_env("COMSPEC", "/bin/sh");
    fake::on_exec([&](const fake::exec_call&) {
        fake::fail_open("a.txt", c.error_class, c.cause);
        return 0;
    });
    fake::type("!true\r");
    EXPECT_EQ(fake::run({"a.txt"}), 255);
    EXPECT_EQ(fake::err(), report("Unable to reopen file after push to DOS" + c.message + "."));
}

INSTANTIATE_TEST_SUITE_P(
    failures, open_failures,
    ::testing::Values(open_failure{"missing", 0, "No such file or directory", ""},
                      open_failure{"not_readable", 0, "Permission denied", ""},
                      open_failure{"out_of_handles", dos_out_of_resource, "Too many open files",
                                   ": Too many open files"},
                      open_failure{"out_of_memory", dos_out_of_resource, "Cannot allocate memory",
                                   ": Cannot allocate memory"}),
    case_name<open_failure>);

// ---- Why a name cannot be opened, in either console ----

// A way for a file to fail to open from now on, and the system's words for it.
struct open_cause {
    const char* name;
    void (*plant)(const std::string& file);
    std::string cause;
    bool machine; // the machine's fault, not the file's
};

const open_cause open_causes[] = {
    {"missing", [](const std::string& file) { fake::remove_file(file); },
     "No such file or directory", false},
    {"directory",
     [](const std::string& file) {
         fake::remove_file(file);
         fake::add_directory(file);
     },
     "Is a directory", false},
    {"not_readable", [](const std::string& file) { fake::fail_open(file, 0, "Permission denied"); },
     "Permission denied", false},
    {"out_of_handles",
     [](const std::string& file) {
         fake::fail_open(file, dos_out_of_resource, "Too many open files");
     },
     "Too many open files", true},
};

struct cause_case {
    std::string name;
    open_cause how;
    bool utf8; // today's console, as in a UTF-8 locale

    // What follows the name in the message: today's console tells every
    // cause, the PC's only the machine's.
    std::string told() const { return utf8 || how.machine ? ": " + how.cause : ""; }
};

std::vector<cause_case> cause_cases()
{
    std::vector<cause_case> cases;
    for (bool utf8 : {false, true})
        for (const open_cause& how : open_causes)
            cases.push_back({std::string(how.name) + (utf8 ? "_today" : "_on_the_pc"), how, utf8});
    return cases;
}

class open_cause_told : public failures, public ::testing::WithParamInterface<cause_case> {
  protected:
    void SetUp() override
    {
        failures::SetUp();
        fake::add_file("b.txt", numbered_lines("b", 1, 60, "\n"));
        fake::set_env("COMSPEC", "/bin/sh");
        fake::set_utf8_console(GetParam().utf8);
    }

    // The command run from the pager makes the file fail to open.
    static void command_plants(const std::string& file)
    {
        fake::on_exec([file](const fake::exec_call&) {
            GetParam().how.plant(file);
            return 0;
        });
    }
};

TEST_P(open_cause_told, at_start_up)
{
    const cause_case& c = GetParam();
    c.how.plant("b.txt");
    EXPECT_EQ(fake::run({"b.txt", "a.txt"}), 255);
    EXPECT_EQ(fake::err(), report("Could not open file b.txt" + c.told() + ".\n"));
    EXPECT_TRUE(vellix_test::clears().empty()) << "nothing shown before the report";
}

TEST_P(open_cause_told, stepping_on_with_n)
{
    const cause_case& c = GetParam();
    c.how.plant("b.txt");
    fake::type("nq");
    EXPECT_EQ(fake::run({"a.txt", "b.txt"}), 255);
    EXPECT_EQ(fake::err(), report("Could not open file b.txt" + c.told() + ".\n"));
    EXPECT_EQ(fake::keys_left(), 1u);
}

TEST_P(open_cause_told, stepping_back_with_p)
{
    const cause_case& c = GetParam();
    command_plants("a.txt");
    fake::type("n!true\rpq");
    EXPECT_EQ(fake::run({"a.txt", "b.txt"}), 255);
    EXPECT_EQ(fake::err(), report("Could not open file a.txt" + c.told() + ".\n"));
    EXPECT_EQ(fake::keys_left(), 1u);
}

TEST_P(open_cause_told, reopening_after_a_command)
{
    const cause_case& c = GetParam();
    command_plants("a.txt");
    fake::type("!true\rq");
    EXPECT_EQ(fake::run({"a.txt"}), 255);
    EXPECT_EQ(fake::err(), report("Unable to reopen file after push to DOS" + c.told() + "."));
}

TEST_P(open_cause_told, reopening_after_the_editor)
{
    const cause_case& c = GetParam();
    command_plants("a.txt");
    fake::type("eq");
    EXPECT_EQ(fake::run({"a.txt"}), 255);
    EXPECT_EQ(fake::err(), report("Unable to reopen file after push to DOS" + c.told() + "."));
}

// The pager goes on with the file it had.
TEST_P(open_cause_told, by_the_new_file_key)
{
    const cause_case& c = GetParam();
    c.how.plant("b.txt");
    fake::type("fb.txt\r");
    EXPECT_EQ(fake::run({"a.txt"}), -1);
    const std::string& out = fake::out();
    const std::string expected = erase + "Could not open b.txt" + c.told() + ".";
    ASSERT_GE(out.size(), expected.size());
    EXPECT_EQ(out.substr(out.size() - expected.size()), expected);
    EXPECT_EQ(fake::open_documents(), 1u);
}

INSTANTIATE_TEST_SUITE_P(failures, open_cause_told, ::testing::ValuesIn(cause_cases()),
                         case_name<cause_case>);

TEST_F(failures, no_terminal_for_want_of_handles_is_not_no_keyboard)
{
    fake::set_keyboard_missing(dos_out_of_resource, "Too many open files");
    EXPECT_EQ(fake::run({"a.txt"}), 255);
    EXPECT_EQ(fake::err(), report("Could not open the terminal: Too many open files.\n"));
}

TEST_F(failures, no_terminal_at_all_is_no_keyboard)
{
    fake::set_keyboard_missing(0, "No such device or address");
    EXPECT_EQ(fake::run({"a.txt"}), 255);
    EXPECT_EQ(fake::err(), report("No keyboard: there is no terminal to read keys from.\n"));
}

// ---- A document that cannot seek ----

class pipes : public failures {
  protected:
    void SetUp() override
    {
        failures::SetUp();
        fake::add_pipe("fifo", numbered_lines("p", 1, 100, "\n"));
        fake::set_env("COMSPEC", "/bin/sh");
    }
};

// Opening it again would go on where the reading stopped, a whole block
// ahead of what was shown: it stays open, and a space shows what follows.
TEST_F(pipes, a_command_keeps_it_open_and_paging_goes_on_where_it_was)
{
    fake::type("!true\r ");
    EXPECT_EQ(fake::run({"fifo"}), -1);
    EXPECT_EQ(fake::opens("fifo"), 1u) << "opened once";
    EXPECT_EQ(fake::open_documents(), 1u);
    EXPECT_EQ(vellix_test::screen_log(), start + chunk("fifo", "p", 1, 24) + erase + "!true" +
                                             returning + prompt_for("fifo") + erase + "{clear}" +
                                             chunk("fifo", "p", 25, 48));
}

TEST_F(pipes, the_editor_keeps_it_open_too)
{
    fake::type("e ");
    EXPECT_EQ(fake::run({"fifo"}), -1);
    ASSERT_EQ(fake::execs().size(), 1u);
    EXPECT_EQ(fake::opens("fifo"), 1u);
    const std::string& out = fake::out();
    const std::string next = chunk("fifo", "p", 25, 48);
    ASSERT_GE(out.size(), next.size());
    EXPECT_EQ(out.substr(out.size() - next.size()), next);
}

// Like standard input: a rewind, and the help's showing the chunk again,
// leave it where it is.
TEST_F(pipes, rewind_and_help_go_on_where_it_was)
{
    fake::type("r? ");
    EXPECT_EQ(fake::run({"fifo"}), -1);
    EXPECT_EQ(fake::opens("fifo"), 1u);
    const std::string& out = fake::out();
    const std::string last = chunk("fifo", "p", 49, 72);
    ASSERT_GE(out.size(), last.size());
    EXPECT_EQ(out.substr(out.size() - last.size()), last);
    EXPECT_NE(out.find(chunk("fifo", "p", 25, 48)), std::string::npos) << "r went on";
}

// A file still goes back to the start of the last chunk after a command.
TEST_F(pipes, a_file_is_still_opened_again_at_the_last_chunk)
{
    fake::type(" !true\r ");
    EXPECT_EQ(fake::run({"a.txt"}), -1);
    EXPECT_EQ(fake::opens("a.txt"), 2u);
    const std::string& out = fake::out();
    const std::string again = chunk("a.txt", "a", 25, 48);
    ASSERT_GE(out.size(), again.size());
    EXPECT_EQ(out.substr(out.size() - again.size()), again);
}

} // namespace

// ---- The line engine's kernel, forced by name ----

// A name the pager cannot run ends it before anything is shown, naming what
// it can run; the kernels it can run show the same first screen.
TEST_F(failures, a_kernel_named_that_cannot_run_ends_the_pager_before_anything_is_shown)
{
    fake::add_file("a.txt", "hello\n");
    fake::set_env("VELLIX_KERNEL", "abacus");
    EXPECT_EQ(fake::run({"a.txt"}), 255);
    EXPECT_EQ(fake::out(), "");
    EXPECT_EQ(fake::err(), report("VELLIX_KERNEL names no kernel: abacus; this processor can run " +
                                  lines::kernels_available() + "."));
    EXPECT_EQ(lines::kernels_available().substr(0, 9), "reference")
        << "the reference is always there";
}

TEST_F(failures, every_kernel_named_shows_the_same_screen)
{
    std::string first;
    for (const lines::kernel& k : lines::kernels()) {
        if (!k.available())
            continue;
        fake::reset();
        fake::add_file("a.txt",
                       std::string("a\tb\r\nc\x01\0d\n", 11) + std::string(200, 'x') + "\n");
        fake::set_env("VELLIX_KERNEL", k.name);
        fake::type("q");
        EXPECT_EQ(fake::run({"a.txt"}), 0) << k.name;
        if (first.empty())
            first = fake::out();
        EXPECT_EQ(fake::out(), first) << k.name;
    }
    lines::engine.chosen = nullptr; // the next program takes the best again
}
