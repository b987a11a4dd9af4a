// Whole runs of the paging core: start-up and the list of names, standard
// input, and the navigation, help and version keys, compared byte for byte
// with the clears in place.
#include "program_test.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/dos.h"

using namespace std::string_literals;

namespace {

using namespace vellix_test;

// The mark shows up in screen_log() but not in fake::out(), because clears reach the screen
// through the BIOS and not through standard output. Expectations on fake::out() therefore leave it
// out.
const std::string clear = clear_mark;
const std::string bell = "\a";

// Erasing for the help screen: the blanks, but no CR after them.
const std::string help_erase = std::string("\r").append(53, ' ');

// The form of a report that goes with exit code 255. The refusal of too many names has a different
// form and ends with 130, so those tests spell their text out.
std::string fatal_report(const std::string& message)
{
    return "\r\nABORT:- " + message + "\r\n\r\n";
}

// Builds file content with bare LF line ends, while the screen shows CR LF. Tests that need CR LF
// in the input call numbered_lines themselves.
std::string lines(const std::string& prefix, int count)
{
    return numbered_lines(prefix, 1, count, "\n");
}

// The first screen of a file, with the clears of its opening and of the
// display loop's first pass.
std::string first_screen(const std::string& name, const std::string& prefix)
{
    return clear + clear + chunk(name, prefix, 1, 24);
}

// Neither a byte on standard output nor a clear.
bool shown_anything()
{
    // Any recorded BIOS call counts, not just set_mode. Standard error is left out, so a test can
    // expect a report there and still require an untouched screen.
    return !fake::out().empty() || !fake::bios_calls().empty();
}

// ---------------------------------------------------------------------------

class start_up : public machine_test {};

// Thirty is the largest number of names accepted; the next test takes one more. One line per file
// puts the end mark in every prompt, so the names can be walked with n alone.
TEST_F(start_up, thirty_names_are_accepted)
{
    std::vector<std::string> names;
    std::string expected;
    for (int i = 1; i <= 30; ++i) {
        std::string name = std::string("n").append(std::to_string(i));
        fake::add_file(name, "file " + std::to_string(i) + "\n");
        names.push_back(name);
        // Opening a later name clears first and erases the old prompt after that. The display loop
        // adds no clear of its own, since the single line shown before was not a full screen.
        expected += (i == 1 ? clear + clear : clear + erase) + "file " + std::to_string(i) +
                    "\r\n" + prompt_for(name, true);
    }
    // Twenty-nine of the n keys step from n1 to n30, and the thirtieth finds no further name and
    // ends the run. The q behind them must stay unread.
    fake::type(std::string(30, 'n') + "q");
    ASSERT_EQ(fake::run(names), 0);
    EXPECT_EQ(screen_log(), expected);
    EXPECT_EQ(fake::keys_left(), 1u) << "the thirtieth n ends the program";
    EXPECT_EQ(fake::err(), "");
}

// All 31 files exist, so the refusal can come from the count alone. The exit code is 130, not the
// 255 of a fatal report, and q is still waiting afterwards.
TEST_F(start_up, thirty_one_names_are_refused_before_anything_is_shown)
{
    std::vector<std::string> names;
    for (int i = 1; i <= 31; ++i) {
        names.push_back(std::string("n").append(std::to_string(i)));
        fake::add_file(names.back(), "text\n");
    }
    fake::type("q");
    EXPECT_EQ(fake::run(names), 130);
    EXPECT_EQ(fake::err(), "\r\nTOO MANY ARGS");
    EXPECT_FALSE(shown_anything());
    EXPECT_EQ(fake::keys_left(), 1u);
    EXPECT_EQ(fake::open_documents(), 0u);
}

// With no file to open, a run that tried the first name before counting would end with 255 and a
// report about missing1. Code 130 shows that the count is checked first.
TEST_F(start_up, thirty_one_names_are_refused_even_when_none_exists)
{
    std::vector<std::string> names;
    for (int i = 1; i <= 31; ++i)
        names.push_back("missing" + std::to_string(i));
    EXPECT_EQ(fake::run(names), 130);
    EXPECT_EQ(fake::err(), "\r\nTOO MANY ARGS");
    EXPECT_EQ(fake::out(), "");
}

// Four ways for the first open to fail. The second name, b, does exist, so the run must end at the
// first failure and not move on to the next name.
TEST_F(start_up, a_first_name_that_cannot_be_opened_ends_through_fatal)
{
    // At 304 characters, this name also checks that the report gives it whole, with nothing cut
    // off. The percent signs in the last name would come out changed if the name were used as a
    // printf format.
    const std::string long_name = std::string(300, 'q') + ".txt";
    for (const std::string& name : {"missing.txt"s, "folder"s, long_name, "100%s%d%n.txt"s}) {
        SCOPED_TRACE(name.substr(0, 20));
        fake::reset();
        fake::add_directory("folder");
        fake::add_file("b", lines("b", 5));
        fake::type("q");
        EXPECT_EQ(fake::run({name, "b"}), 255);
        EXPECT_EQ(fake::err(), fatal_report("Could not open file " + name + "."));
        EXPECT_FALSE(shown_anything()) << "no clear before the open succeeds";
        EXPECT_EQ(fake::open_documents(), 0u);
    }
}

// With no lines to show, the prompt with its end mark comes straight after the two clears. The
// first space steps to b, which needs no clear from the loop because no full screen was shown; the
// second ends the program at b's end mark.
TEST_F(start_up, an_empty_first_file_shows_the_end_mark_at_once)
{
    fake::add_file("e", "");
    fake::add_file("b", lines("b", 5));
    fake::type("  ");
    ASSERT_EQ(fake::run({"e", "b"}), 0);
    EXPECT_EQ(screen_log(),
              clear + clear + prompt_for("e", true) + clear + erase + chunk("b", "b", 1, 5, true));
}

// Thirty lines split into 24 and 6. The first space shows the six with the end mark and the second
// ends the run, leaving q unread. Ending this way adds no erase after the last prompt, whereas q
// does.
TEST_F(start_up, a_thirty_line_file_then_space)
{
    fake::add_file("f", lines("L", 30));
    fake::type("  q");
    ASSERT_EQ(fake::run({"f"}), 0);
    EXPECT_EQ(screen_log(), first_screen("f", "L") + erase + clear + chunk("f", "L", 25, 30, true));
    EXPECT_EQ(fake::keys_left(), 1u) << "space on the end mark of the last name ends the program";
    EXPECT_EQ(fake::open_documents(), 0u);
}

// Too long for the line: the prompt shows the end of the name and the end
// mark, and never wraps; the erase covers all of it.
TEST_F(start_up, a_long_name_shows_its_end_in_the_prompt)
{
    const std::string name = "dir/" + std::string(200, 'n') + "/" + std::string(150, 'm');
    fake::add_file(name, lines("L", 30));
    fake::type(" q");
    ASSERT_EQ(fake::run({name}), 0);
    const std::string first = fitted_prompt(name);
    // The end mark is joined to the name before the fitting, so it counts against the same width
    // and stays visible while more of the name's front is dropped.
    const std::string last = fitted_prompt(name + " [EOF]");
    // Written out by hand to pin the result of fitted_prompt: 5 characters of lead, 72 of the name
    // and 2 dashes make 79, the same width that erase_of(79) has to cover below.
    EXPECT_EQ(first, "--..." + std::string(72, 'm') + "--");
    EXPECT_EQ(screen_log(), clear + clear + shown_lines("L", 1, 24) + first + erase_of(79) + clear +
                                shown_lines("L", 25, 30) + last + erase_of(79));
}

// If the name were used as a printf format, %s and %d would be replaced and %% would shrink to one
// sign. The keys bring up the name in three prompts: the plain one, the one with the end mark and
// the one under the help.
TEST_F(start_up, a_name_with_percent_signs_is_shown_as_it_is)
{
    const std::string name = "50%s%d%n%%.txt";
    fake::add_file(name, lines("L", 30));
    fake::type(" ?q");
    ASSERT_EQ(fake::run({name}), 0);
    EXPECT_EQ(screen_log(), first_screen(name, "L") + erase + clear +
                                chunk(name, "L", 25, 30, true) + help_erase + clear +
                                help_screen(prompt_for(name, true)) + erase);
}

TEST_F(start_up, the_adapter_chooses_the_video_mode_of_every_clear)
{
    struct adapter_case {
        std::uint16_t equipment;
        int mode;
    };
    // Mode 7 needs both bits of 0x0030 set; any other combination gives mode 2. 0xFFCF has both
    // bits clear and 0xFFEF has just 0x0010 clear, so the other bits, all set there, must not
    // influence the choice.
    const adapter_case cases[] = {
        {0x0030, 7}, {0xFFFF, 7}, {0x0020, 2}, {0x0010, 2}, {0x0000, 2}, {0xFFCF, 2}, {0xFFEF, 2},
    };
    for (const adapter_case& c : cases) {
        SCOPED_TRACE(c.equipment);
        fake::reset();
        fake::set_equipment_word(c.equipment);
        fake::add_file("a", lines("a", 30));
        fake::add_file("b", lines("b", 30));
        fake::type(" ?nq");
        ASSERT_EQ(fake::run({"a", "b"}), 0);
        std::vector<int> modes;
        for (const fake::bios_call& call : fake::bios_calls())
            if (call.name == "set_mode")
                modes.push_back(call.args.at(0));
        // Opening a, the first pass, the space, the help, opening b.
        EXPECT_EQ(modes, std::vector<int>(5, c.mode));
    }
}

TEST_F(start_up, standard_output_on_a_file_gets_the_same_bytes)
{
    // One script serves both runs, so the files and keys are identical and the kind of standard
    // output is the only difference between them.
    auto script = [] {
        fake::add_file("a", lines("a", 30));
        fake::add_file("b", lines("b", 40));
        fake::type("  5\r?hvpq");
        return fake::run({"a", "b"});
    };
    ASSERT_EQ(script(), 0);
    // Copied before the reset, because the second run fills the same log again. The clears are
    // counted separately since they are not part of these bytes.
    const std::string on_console = fake::out();
    const std::size_t console_clears = clears().size();

    fake::reset();
    fake::set_device(dos_stdout, false);
    ASSERT_EQ(script(), 0);
    EXPECT_EQ(fake::out(), on_console);
    EXPECT_EQ(clears().size(), console_clears) << "the clearing still goes to the screen";
}

// The first screen must reach the output file even though the run ends through fatal. The expected
// bytes stop at a's prompt: the open of the next name fails before that prompt is erased.
TEST_F(start_up, output_on_a_file_is_written_out_by_fatal_too)
{
    fake::set_device(dos_stdout, false);
    fake::add_file("a", lines("a", 30));
    fake::type("n");
    EXPECT_EQ(fake::run({"a", "missing"}), 255);
    EXPECT_EQ(fake::out(), chunk("a", "a", 1, 24));
    EXPECT_EQ(fake::err(), fatal_report("Could not open file missing."));
}

// Both the file and standard input have 30 lines to show in either pass, so the lack of a keyboard
// is the one reason left for the run to end.
TEST_F(start_up, no_keyboard_ends_through_fatal_before_anything_is_shown)
{
    for (bool with_names : {true, false}) {
        SCOPED_TRACE(with_names ? "with names" : "standard input");
        fake::reset();
        fake::set_keyboard(false);
        fake::add_file("a", lines("a", 30));
        fake::set_stdin(lines("s", 30));
        EXPECT_EQ(
            fake::run(with_names ? std::vector<std::string>{"a"} : std::vector<std::string>{}),
            255);
        EXPECT_EQ(fake::err(),
                  fatal_report("No keyboard: there is no terminal to read keys from."));
        EXPECT_FALSE(shown_anything());
        EXPECT_EQ(fake::open_documents(), 0u);
    }
}

// ---------------------------------------------------------------------------

class stepping : public machine_test {};

// b is a directory, so stepping to it fails, and c, which could be opened, must not be tried
// instead. The cases cover n and N before the end of a, and the other stepping keys at its end
// mark.
TEST_F(stepping, a_name_that_cannot_be_opened_ends_through_fatal)
{
    struct step_case {
        const char* what;
        std::string keys;
        // What follows the two opening clears, which are the same in each case. It ends with a
        // prompt and no erase, because the next name has to open before the old prompt may go.
        std::string shown;
    };
    const step_case cases[] = {
        {"n on the first file", "n", chunk("a", "a", 1, 24)},
        {"N on the first file", "N", chunk("a", "a", 1, 24)},
        {"space at its end mark", "  ",
         chunk("a", "a", 1, 24) + erase + clear + chunk("a", "a", 25, 30, true)},
        {"Enter at its end mark", " \r",
         chunk("a", "a", 1, 24) + erase + clear + chunk("a", "a", 25, 30, true)},
        {"h at its end mark", " h",
         chunk("a", "a", 1, 24) + erase + clear + chunk("a", "a", 25, 30, true)},
    };
    for (const step_case& c : cases) {
        SCOPED_TRACE(c.what);
        fake::reset();
        fake::add_file("a", lines("a", 30));
        fake::add_directory("b");
        fake::add_file("c", lines("c", 30));
        // The added q must remain unread: it would end the run with 0 if the failed step merely
        // returned to the prompt.
        fake::type(c.keys + "q");
        EXPECT_EQ(fake::run({"a", "b", "c"}), 255);
        EXPECT_EQ(screen_log(), clear + clear + c.shown) << "the screen is left as it was";
        EXPECT_EQ(fake::err(), fatal_report("Could not open file b."));
        EXPECT_EQ(fake::open_documents(), 0u);
        EXPECT_EQ(fake::keys_left(), 1u);
    }
}

TEST_F(stepping, n_on_the_last_file_ends_the_program)
{
    for (const std::string& key : {"n"s, "N"s}) {
        SCOPED_TRACE(key);
        fake::reset();
        fake::add_file("a", lines("a", 30));
        fake::add_file("b", lines("b", 30));
        fake::type("n" + key + "q");
        ASSERT_EQ(fake::run({"a", "b"}), 0);
        // Opening b clears, and so does the loop, a full screen having been
        // shown. After b's prompt nothing more: no message, erase or clear.
        EXPECT_EQ(screen_log(),
                  first_screen("a", "a") + clear + erase + clear + chunk("b", "b", 1, 24));
        EXPECT_EQ(fake::keys_left(), 1u);
        EXPECT_EQ(fake::open_documents(), 0u);
    }
}

TEST_F(stepping, p_on_the_first_file_is_refused_and_paging_goes_on)
{
    for (const std::string& key : {"p"s, "P"s}) {
        SCOPED_TRACE(key);
        fake::reset();
        fake::add_file("a", lines("a", 60));
        fake::add_file("b", lines("b", 30));
        fake::type(key + " q");
        ASSERT_EQ(fake::run({"a", "b"}), 0);
        EXPECT_EQ(screen_log(), first_screen("a", "a") + erase + "At first file." + erase + clear +
                                    chunk("a", "a", 25, 48) + erase);
    }
}

TEST_F(stepping, p_goes_back_to_the_start_of_the_previous_name)
{
    fake::add_file("a", lines("a", 60));
    fake::add_file("b", lines("b", 30));
    fake::type("np q");
    ASSERT_EQ(fake::run({"a", "b"}), 0);
    EXPECT_EQ(screen_log(), first_screen("a", "a") +                             //
                                clear + erase + clear + chunk("b", "b", 1, 24) + // n
                                clear + erase + clear + chunk("a", "a", 1, 24) + // p
                                erase + clear + chunk("a", "a", 25, 48) +        // space
                                erase);
}

TEST_F(stepping, only_the_current_file_is_open)
{
    // When the keys run out the pager is left waiting, its files as they
    // are: every step must have closed the file it left.
    fake::add_file("a", lines("a", 30));
    fake::add_file("b", lines("b", 30));
    fake::add_file("c", lines("c", 30));
    fake::type("nnppn  ");
    // The fake run returns -1 when the pager asks for a key and there is none left, so the files
    // can be counted in the middle of a session.
    EXPECT_EQ(fake::run({"a", "b", "c"}), -1);
    EXPECT_EQ(fake::open_documents(), 1u);
}

TEST_F(stepping, upper_and_lower_case_keys_do_the_same)
{
    const char* pairs[] = {"rR", "nN", "pP", "qQ", "vV", "hH"};
    for (const char* pair : pairs) {
        SCOPED_TRACE(pair);
        std::string shown[2];
        for (int i = 0; i < 2; ++i) {
            fake::reset();
            fake::add_file("a", lines("a", 60));
            fake::add_file("b", lines("b", 60));
            fake::type(" n "s + pair[i] + " q");
            ASSERT_EQ(fake::run({"a", "b"}), 0);
            shown[i] = screen_log();
        }
        EXPECT_EQ(shown[0], shown[1]);
    }
}

// ---------------------------------------------------------------------------

class keys : public machine_test {};

TEST_F(keys, what_is_shown_is_handed_over_before_the_next_key_is_read)
{
    // When the keys run out the pager is waiting for one: by then every
    // byte it showed must have reached the console.
    struct wait_case {
        const char* what;
        std::string keys;
        // Holds no clear marks even where the screen is cleared, as it is compared with
        // fake::out().
        std::string shown_after_first_prompt;
    };
    const wait_case cases[] = {
        {"the prompt", "", ""},
        {"a digit", "5", erase + "5"},
        {"a bell", "x", "\a"},
        {"the version", "v", erase + "Vellix v" VELLIX_VERSION},
        {"the help", "?", help_erase + help_screen(prompt_for("f"))},
        {"the next chunk", " ", erase + chunk("f", "L", 25, 48)},
    };
    for (const wait_case& c : cases) {
        SCOPED_TRACE(c.what);
        fake::reset();
        fake::add_file("f", lines("L", 60));
        fake::type(c.keys);
        EXPECT_EQ(fake::run({"f"}), -1);
        EXPECT_EQ(fake::out(), chunk("f", "L", 1, 24) + c.shown_after_first_prompt);
    }
}

TEST_F(keys, q_erases_the_prompt_line_and_ends)
{
    for (const std::string& key : {"q"s, "Q"s}) {
        SCOPED_TRACE(key);
        fake::reset();
        fake::add_file("a", lines("a", 60));
        fake::add_file("b", lines("b", 60));
        fake::type(" " + key + " ");
        ASSERT_EQ(fake::run({"a", "b"}), 0);
        EXPECT_EQ(screen_log(),
                  first_screen("a", "a") + erase + clear + chunk("a", "a", 25, 48) + erase);
        EXPECT_EQ(fake::keys_left(), 1u);
        EXPECT_EQ(fake::open_documents(), 0u);
        EXPECT_EQ(fake::err(), "");
    }
}

TEST_F(keys, v_shows_the_version_and_waits)
{
    fake::add_file("f", lines("L", 60));
    fake::type("vV q");
    ASSERT_EQ(fake::run({"f"}), 0);
    EXPECT_EQ(screen_log(), first_screen("f", "L") + erase + "Vellix v" VELLIX_VERSION + erase +
                                "Vellix v" VELLIX_VERSION + erase + clear +
                                chunk("f", "L", 25, 48) + erase);
}

TEST_F(keys, keys_without_an_action_ring_the_bell)
{
    fake::add_file("f", lines("L", 60));
    // The s suffix keeps the NUL, at which a plain C string would end. The "1" is a literal of its
    // own because \x7f1 would be read as a single hexadecimal escape.
    fake::type("xZ\0\x1b\xff\x7f"s + "1q");
    ASSERT_EQ(fake::run({"f"}), 0);
    // Six keys give six bells and leave the prompt in place. The digit does have an action: it
    // erases the prompt and is shown there until q erases it.
    EXPECT_EQ(screen_log(), first_screen("f", "L") + std::string(6, '\a') + erase + "1" + erase);
}

TEST_F(keys, help_then_space_shows_the_erased_chunk_again)
{
    fake::add_file("f", lines("L", 80));
    fake::type(" ? q");
    ASSERT_EQ(fake::run({"f"}), 0);
    EXPECT_EQ(screen_log(), first_screen("f", "L") +                                //
                                erase + clear + chunk("f", "L", 25, 48) +           // space
                                help_erase + clear + help_screen(prompt_for("f")) + // ?
                                erase + clear + chunk("f", "L", 25, 48) +           // space
                                erase);
}

// The loop clears before a chunk once 24 lines have been shown, and the help leaves that count as
// it was. Twelve lines before the help and twelve after it make 24, so the third h clears; the
// space comes after 12 more and does not.
TEST_F(keys, help_then_half_screens_start_at_the_same_line)
{
    fake::add_file("f", lines("L", 80));
    fake::type("h?hh q");
    ASSERT_EQ(fake::run({"f"}), 0);
    EXPECT_EQ(screen_log(), first_screen("f", "L") +                                //
                                erase + clear + chunk("f", "L", 25, 36) +           // h
                                help_erase + clear + help_screen(prompt_for("f")) + // ?
                                erase + chunk("f", "L", 25, 36) +                   // h: 12 shown
                                erase + clear + chunk("f", "L", 37, 48) +           // h: 24 shown
                                erase + chunk("f", "L", 49, 72) +                   // space: 12
                                erase);
}

TEST_F(keys, help_brings_back_a_pushed_back_character_of_a_cr_lf_file)
{
    // The first chunk ends inside the long line: the next one begins with its
    // 80th character, which was pushed back, and after the help the chunk
    // must begin with that character again.
    const std::string long_line = std::string(79, 'x') + "yz";
    fake::add_file("f", numbered_lines("L", 1, 23, "\r\n") + long_line + "\r\n" +
                            numbered_lines("M", 1, 40, "\r\n"));
    fake::type(" ? q");
    ASSERT_EQ(fake::run({"f"}), 0);
    // The 79 x's fill the 24th line of the screen. In the second chunk, "yz" takes one line and M1
    // to M23 the other 23, so both chunks are full screens and the clears before them follow.
    const std::string first =
        clear + clear + shown_lines("L", 1, 23) + std::string(79, 'x') + "\r\n" + prompt_for("f");
    const std::string second = "yz\r\n" + chunk("f", "M", 1, 23);
    EXPECT_EQ(screen_log(), first +                                                 //
                                erase + clear + second +                            // space
                                help_erase + clear + help_screen(prompt_for("f")) + // ?
                                erase + clear + second +                            // space
                                erase);
}

TEST_F(keys, help_clears_again_only_when_24_lines_had_been_shown)
{
    // b opens on a half screen: 12 lines shown since the clear. After the
    // help a space shows b from its start without clearing first.
    fake::add_file("a", lines("a", 30));
    fake::add_file("b", lines("b", 60));
    fake::type(" h? q");
    ASSERT_EQ(fake::run({"a", "b"}), 0);
    EXPECT_EQ(screen_log(), first_screen("a", "a") +                                //
                                erase + clear + chunk("a", "a", 25, 30, true) +     // space
                                clear + erase + chunk("b", "b", 1, 12) +            // h
                                help_erase + clear + help_screen(prompt_for("b")) + // ?
                                erase + chunk("b", "b", 1, 24) +                    // space
                                erase);
}

// Drawing the help must not lose the fact that the file has ended: the prompt below it carries the
// end mark too.
TEST_F(keys, help_at_the_end_mark_keeps_it_in_the_prompt)
{
    fake::add_file("f", lines("L", 30));
    fake::type(" ?q");
    ASSERT_EQ(fake::run({"f"}), 0);
    EXPECT_EQ(screen_log(), first_screen("f", "L") + erase + clear + chunk("f", "L", 25, 30, true) +
                                help_erase + clear + help_screen(prompt_for("f", true)) + erase);
}

// A rewind gives one clear, after the erase. Stepping to a name gives another one before the
// erase, for the opening.
TEST_F(keys, rewind_after_paging_on_starts_the_file_again)
{
    for (const std::string& key : {"r"s, "R"s}) {
        SCOPED_TRACE(key);
        fake::reset();
        fake::add_file("f", lines("L", 80));
        fake::type("  " + key + " q");
        ASSERT_EQ(fake::run({"f"}), 0);
        EXPECT_EQ(screen_log(), first_screen("f", "L") +                      //
                                    erase + clear + chunk("f", "L", 25, 48) + // space
                                    erase + clear + chunk("f", "L", 49, 72) + // space
                                    erase + clear + chunk("f", "L", 1, 24) +  // rewind
                                    erase + clear + chunk("f", "L", 25, 48) + // space
                                    erase);
    }
}

// The first chunk ends after 79 x's with y already read and pushed back. If the rewind kept it,
// the second showing would begin with y in front of L1; instead both showings must be identical.
TEST_F(keys, rewind_drops_a_pushed_back_character)
{
    fake::add_file("f", lines("L", 23) + std::string(79, 'x') + "y\n" + lines("M", 30));
    fake::type("rq");
    ASSERT_EQ(fake::run({"f"}), 0);
    const std::string first =
        shown_lines("L", 1, 23) + std::string(79, 'x') + "\r\n" + prompt_for("f");
    EXPECT_EQ(screen_log(), clear + clear + first + erase + clear + first + erase);
}

TEST_F(keys, help_after_a_rewind_shows_the_start_again)
{
    fake::add_file("f", lines("L", 80));
    fake::type("  r? q");
    ASSERT_EQ(fake::run({"f"}), 0);
    EXPECT_EQ(screen_log(), first_screen("f", "L") +                                //
                                erase + clear + chunk("f", "L", 25, 48) +           // space
                                erase + clear + chunk("f", "L", 49, 72) +           // space
                                erase + clear + chunk("f", "L", 1, 24) +            // rewind
                                help_erase + clear + help_screen(prompt_for("f")) + // ?
                                erase + clear + chunk("f", "L", 1, 24) +            // space
                                erase);
}

// ---------------------------------------------------------------------------

class standard_input : public machine_test {};

// Each input line begins with q, so a pager that took its keys from standard input would end
// early. The second space ends the run at the end mark, with both keyboard keys used up.
TEST_F(standard_input, is_paged_with_stdin_in_the_prompt_while_keys_come_from_the_keyboard)
{
    // Standard input holds keys too; none of them may act.
    fake::set_stdin(numbered_lines("q ", 1, 30, "\r\n"));
    fake::type("  ");
    ASSERT_EQ(fake::run({}), 0);
    // No file is opened: only the display loop's first pass clears.
    EXPECT_EQ(screen_log(), clear + chunk("stdin", "q ", 1, 24) + erase + clear +
                                chunk("stdin", "q ", 25, 30, true));
    EXPECT_EQ(fake::keys_left(), 0u);
    EXPECT_EQ(fake::err(), "");
}

// The Ctrl-Z counts as the end of the input: the t lines stay hidden and the end mark appears in
// the first prompt. One space is then enough to end the run, and the other is left.
TEST_F(standard_input, ends_at_a_ctrl_z)
{
    fake::set_stdin(lines("s", 3) + "\x1a" + lines("t", 3));
    fake::type("  ");
    ASSERT_EQ(fake::run({}), 0);
    EXPECT_EQ(screen_log(), clear + chunk("stdin", "s", 1, 3, true));
    EXPECT_EQ(fake::keys_left(), 1u);
}

TEST_F(standard_input, rewind_and_help_continue_where_reading_stopped)
{
    fake::set_stdin(lines("s", 100));
    fake::type("r? q");
    ASSERT_EQ(fake::run({}), 0);
    EXPECT_EQ(screen_log(), clear + chunk("stdin", "s", 1, 24) +                        //
                                erase + clear + chunk("stdin", "s", 25, 48) +           // r
                                help_erase + clear + help_screen(prompt_for("stdin")) + // ?
                                erase + clear + chunk("stdin", "s", 49, 72) +           // space
                                erase);
}

// The counterpart of the rewind on a file, which drops the character. Here reading goes on from
// where it stopped, so y would be lost if it were dropped; it must open the next chunk, followed
// by 23 lines of t.
TEST_F(standard_input, rewind_keeps_a_pushed_back_character)
{
    fake::set_stdin(lines("s", 23) + std::string(79, 'x') + "y\n" + lines("t", 30));
    fake::type("rq");
    ASSERT_EQ(fake::run({}), 0);
    EXPECT_EQ(screen_log(), clear + shown_lines("s", 1, 23) + std::string(79, 'x') + "\r\n" +
                                prompt_for("stdin") + erase + clear + "y\r\n" +
                                chunk("stdin", "t", 1, 23) + erase);
}

// Standard input behaves as a list with a single entry: p is refused as on a first file and n ends
// the run as on a last one, without erasing the message and with the space unread.
TEST_F(standard_input, has_no_other_name_to_step_to)
{
    fake::set_stdin(lines("s", 100));
    fake::type("pn ");
    ASSERT_EQ(fake::run({}), 0);
    EXPECT_EQ(screen_log(), clear + chunk("stdin", "s", 1, 24) + erase + "At first file.");
    EXPECT_EQ(fake::keys_left(), 1u) << "n ends the program";
}

// With no names and the terminal as input there is nothing to page, and the run must end before it
// clears the screen or waits for a key.
TEST_F(standard_input, on_the_terminal_with_no_names_ends_through_fatal)
{
    fake::set_stdin("typed text\n", true);
    fake::type("q");
    EXPECT_EQ(fake::run({}), 255);
    EXPECT_EQ(fake::err(),
              fatal_report("Nothing to page: no file names, and standard input is the terminal."));
    EXPECT_FALSE(shown_anything());
}

// The same terminal input as in the test before, but a name is given, so the file is paged
// normally, with the two clears of an opened file.
TEST_F(standard_input, on_the_terminal_does_not_matter_when_names_are_given)
{
    fake::set_stdin("typed text\n", true);
    fake::add_file("a", lines("a", 30));
    fake::type("q");
    ASSERT_EQ(fake::run({"a"}), 0);
    EXPECT_EQ(screen_log(), first_screen("a", "a") + erase);
}

} // namespace
