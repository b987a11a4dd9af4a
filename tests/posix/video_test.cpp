// The BIOS video calls on a real pseudo-terminal, by what TERM names: an
// ANSI terminal gets today's escape sequences, one that takes none (TERM
// unset, empty or dumb) gets its screen cleared by newlines and nothing else,
// in every output mode, and a document's colours and overstrike reach it as
// text alone.
#include "machine/bios.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "../named_case.h"
#include "machine/code_page.h"
#include "machine/dos.h"
#include "machine/posix/output.h"
#include "machine/posix/state.h"
#include "machine/posix/video.h"
#include "machine/posix/wait.h"
#include "pseudo_terminal.h"

namespace {

using vellix_test::PrintTo;

struct term_case {
    const char* name;
    const char* term; // nullptr: unset
    bool takes_escapes;
    bool monochrome;
};

const term_case terms[] = {
    {"Unset", nullptr, false, true}, {"Empty", "", false, true},
    {"Dumb", "dumb", false, true},   {"Xterm", "xterm-256color", true, false},
    {"Vt100", "vt100", true, true},  {"DumbWithASuffix", "dumb-emacs-ansi", true, false},
};

using output_mode = vellix_test::output_mode_case;
using vellix_test::output_modes;
using vellix_test::read_all;

// TERM as the case has it while the machine starts its video; put back after.
class term_set {
  public:
    explicit term_set(const char* term)
    {
        if (const char* before = std::getenv("TERM"))
            before_ = before;
        if (term)
            setenv("TERM", term, 1);
        else
            unsetenv("TERM");
        video_start();
    }
    ~term_set()
    {
        if (before_)
            setenv("TERM", before_->c_str(), 1);
        else
            unsetenv("TERM");
        video_start();
    }
    term_set(const term_set&) = delete;
    term_set& operator=(const term_set&) = delete;

  private:
    std::optional<std::string> before_;
};

// What the terminal device receives for the calls, read at the master of a
// pseudo-terminal of this output mode and size (rows 0: one that does not
// know its size) that stands for /dev/tty.
std::string on_terminal_device(const term_case& term, const output_mode& mode, unsigned short rows,
                               const std::function<void()>& calls)
{
    int master = -1;
    int slave = -1;
    if (!vellix_test::open_in_mode(mode, master, slave))
        return "no pseudo-terminal";
    winsize size{};
    size.ws_row = rows;
    size.ws_col = rows ? 100 : 0;
    ioctl(slave, TIOCSWINSZ, &size);
    {
        const term_set set(term.term);
        posix.terminal.fd.reset(slave);
        calls();
        posix.terminal.fd.reset();
        descriptor_forget(slave);
    }
    const std::string got = read_all(master);
    close(master);
    return got;
}

// The clear as the console makes it.
void clear_screen()
{
    bios_scroll_up(0, 0x00, 0, 0, 25, 80);
    bios_set_cursor(0, 0, 0);
    bios_set_mode(2);
}

std::string times(int count, const std::string& text)
{
    std::string all;
    for (int k = 0; k < count; ++k)
        all += text;
    return all;
}

class ByTerm : public ::testing::TestWithParam<term_case> {};

TEST_P(ByTerm, TheClearIsNewlinesOnATerminalWithoutEscapesAndSequencesOnAnyOther)
{
    const term_case& term = GetParam();
    for (const output_mode& mode : output_modes) {
        SCOPED_TRACE(mode.name);
        // As many newlines as the window has rows, each reaching the
        // terminal with one CR; the PC's 25 when it does not know its size.
        EXPECT_EQ(on_terminal_device(term, mode, 30, clear_screen),
                  term.takes_escapes ? "\x1b[H\x1b[2J\x1b[1;1H\x1b[0m\x1b[H\x1b[2J"
                                     : times(30, "\r\n"));
        if (!term.takes_escapes) {
            EXPECT_EQ(on_terminal_device(term, mode, 0, clear_screen), times(25, "\r\n"));
        }
    }
}

TEST_P(ByTerm, NoCursorPlacedNorRowsErasedOnATerminalWithoutEscapes)
{
    const term_case& term = GetParam();
    const std::string got = on_terminal_device(term, output_modes[0], 25, [] {
        bios_set_cursor(0, 5, 7);
        bios_scroll_up(0, 0x00, 3, 0, 4, 79);
    });
    EXPECT_EQ(got, term.takes_escapes ? "\x1b[6;8H\x1b"
                                        "7\x1b[4;1H\x1b[2K\x1b[5;1H\x1b[2K\x1b"
                                        "8"
                                      : "");
}

TEST_P(ByTerm, TheEquipmentWordSaysMonochromeWithoutColours)
{
    const term_set set(GetParam().term);
    EXPECT_EQ(bios_equipment_word() & 0x30, GetParam().monochrome ? 0x30 : 0x20);
    EXPECT_EQ(posix.takes_escapes, GetParam().takes_escapes);
}

INSTANTIATE_TEST_SUITE_P(Terms, ByTerm, ::testing::ValuesIn(terms),
                         vellix_test::case_name<term_case>);

// Standard output on a pseudo-terminal with TERM=dumb, as the machine starts
// it: a coloured, overstruck document and the pager's prompt after it reach
// the terminal as their text alone, with no attribute set back at the end.
TEST(DumbTerminal, ADocumentsColoursAndOverstrikeReachItAsText)
{
    int master = -1;
    int slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    std::fflush(stdout);
    const int saved = dup(dos_stdout);
    dup2(slave, dos_stdout);
    close(slave);
    descriptor_forget(dos_stdout);
    const std::string locale_before = std::setlocale(LC_CTYPE, nullptr);
    std::setlocale(LC_CTYPE, "C.UTF-8");
    {
        const term_set set("dumb");
        output_start();
        dos_set_code_page(code_page_utf8);
        dos_console_document(true);
        for (std::string_view bytes :
             {"\x1b[33mcommit 1\x1b[m \x1b[1;31mred", "\r\nN\bNA\bAM\bME\bE _\bl_\bs\r\n"})
            dos_write(dos_stdout, bytes.data(), bytes.size());
        dos_console_document(false);
        dos_write(dos_stdout, "--a.txt--", 9);
        output_settle();
    }
    dup2(saved, dos_stdout);
    close(saved);
    descriptor_forget(dos_stdout);
    std::setlocale(LC_CTYPE, locale_before.c_str());
    output_start();
    const std::string got = read_all(master);
    close(master);
    EXPECT_EQ(got, "commit 1 red\r\nNAME _\bl_\bs\r\n--a.txt--");
}

} // namespace
