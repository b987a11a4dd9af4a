// Standard output on a real pseudo-terminal: what its master reads is what
// a terminal emulator would be given. Each newline reaches it with one CR,
// whether the terminal's output processing adds that CR itself (then the
// pager writes the LF alone) or not (then the pager writes CR LF); a lone
// CR goes through as it is either way.
#include "machine/posix/output.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "../named_case.h"
#include "machine/code_page.h"
#include "machine/dos.h"
#include "machine/posix/wait.h"
#include "pseudo_terminal.h"

namespace {

using vellix_test::PrintTo;

using vellix_test::output_mode_case;
using vellix_test::output_modes;
using vellix_test::read_all;

// The writes made to standard output on a pseudo-terminal of this mode,
// as its master reads them: the pager's own text, or with a code page a
// document's, ended as the pager ends it. Standard output is put back
// before any check can print to it.
std::string through_terminal(const output_mode_case& mode, const char* locale,
                             const std::vector<std::string>& writes, std::uint16_t document = 0)
{
    int master = -1;
    int slave = -1;
    if (!vellix_test::open_in_mode(mode, master, slave))
        return "no pseudo-terminal";

    std::fflush(stdout);
    const int saved = dup(dos_stdout);
    dup2(slave, dos_stdout);
    descriptor_forget(dos_stdout);
    const std::string locale_before = std::setlocale(LC_CTYPE, nullptr);
    std::setlocale(LC_CTYPE, locale);
    output_start();
    if (document != 0) {
        dos_set_code_page(document);
        dos_console_document(true);
    }
    for (const std::string& bytes : writes)
        dos_write(dos_stdout, bytes.data(), bytes.size());
    dos_console_document(false);
    dup2(saved, dos_stdout);
    close(saved);
    descriptor_forget(dos_stdout);
    std::setlocale(LC_CTYPE, locale_before.c_str());
    output_start();

    close(slave);
    const std::string got = read_all(master);
    close(master);
    return got;
}

class OnATerminal : public ::testing::TestWithParam<output_mode_case> {};

TEST_P(OnATerminal, EveryNewlineReachesItWithOneCrAndALoneCrAsItIs)
{
    // The pager's own text in both locales; newlines, a lone CR on its own
    // and one just before a newline, an empty line.
    const std::vector<std::string> writes = {"one\r\ntwo\rthree\r\n", "\r\n", "x\r\r\nend\r"};
    const std::string expected = "one\r\ntwo\rthree\r\n\r\nx\r\r\nend\r";
    for (const char* locale : {"C", "C.UTF-8"}) {
        EXPECT_EQ(through_terminal(GetParam(), locale, writes), expected) << locale;
    }
}

TEST_P(OnATerminal, ADocumentsTextKeepsItsColoursAndOverstrike)
{
    const std::vector<std::string> writes = {"\x1b[31mred\r\n_\bu\r\n", "\r\n"};
    EXPECT_EQ(through_terminal(GetParam(), "C.UTF-8", writes, code_page_utf8),
              "\x1b[31mred\r\n_\b\x1b[4mu\x1b[24m\x1b[31m\r\n\r\n\x1b[0m");
    // In the C locale the document's ESC is a glyph, its BS goes through.
    EXPECT_EQ(through_terminal(GetParam(), "C", writes, code_page_pc),
              "\u2190[31mred\r\n_\bu\r\n\r\n");
}

// A CR that ends a write goes out with it, whatever comes next: the pager
// may wait for a key before its next write, and the cursor has to be where
// the CR put it meanwhile. An LF that begins the next write then goes alone,
// and the terminal's own CR before it only moves the cursor where it is.
TEST_P(OnATerminal, ACrLfCutBetweenTwoWritesKeepsTheFirstWritesCr)
{
    const bool adds_cr = (GetParam().set & (OPOST | ONLCR)) == (OPOST | ONLCR);
    EXPECT_EQ(through_terminal(GetParam(), "C.UTF-8", {"a\r", "\nb"}),
              adds_cr ? "a\r\r\nb" : "a\r\nb");
}

INSTANTIATE_TEST_SUITE_P(Modes, OnATerminal, ::testing::ValuesIn(output_modes),
                         vellix_test::case_name<output_mode_case>);

} // namespace
