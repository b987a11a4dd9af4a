// Helpers for running the whole pager on the scripted machine and reading
// back what it showed.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "machine/fake/fake.h"

namespace vellix_test {

// What erases the prompt line: CR, 53 blanks, CR. Every prompt message
// starts with it.
inline const std::string erase = std::string("\r").append(53, ' ').append("\r");

// The erase of a prompt line that was written as far as `written` columns,
// on a window of this many: 53 blanks while they cover it, else as many as
// it was written, never past the last column.
inline std::string erase_of(std::size_t written, std::size_t columns = 80)
{
    std::size_t blanks = std::min(std::max<std::size_t>(53, written), columns - 1);
    return std::string("\r").append(blanks, ' ').append("\r");
}

// The prompt line for a prompt text on a window of this many columns: all of
// it when it fits before the last column, else "..." and its end.
inline std::string fitted_prompt(const std::string& text, std::size_t columns = 80)
{
    std::size_t room = columns - 1 - 4;
    if (text.size() <= room)
        return "--" + text + "--";
    return "--..." + text.substr(text.size() - (room - 3)) + "--";
}

// Where a clear happened, in screen_log.
inline const std::string clear_mark = "{clear}";

// "<prefix><from><newline>" up to "<prefix><to><newline>"; empty when to < from.
inline std::string numbered_lines(const std::string& prefix, int from, int to,
                                  const std::string& newline)
{
    std::string text;
    for (int i = from; i <= to; ++i)
        text += prefix + std::to_string(i) + newline;
    return text;
}

// The same lines as the screen receives them: a newline is CR LF there.
inline std::string shown_lines(const std::string& prefix, int from, int to)
{
    return numbered_lines(prefix, from, to, "\r\n");
}

// The prompt line for a name, with the end mark when the input ran out.
inline std::string prompt_for(const std::string& name, bool at_eof = false)
{
    return "--" + name + (at_eof ? " [EOF]" : "") + "--";
}

// A chunk as shown: numbered lines, then the prompt for the name.
inline std::string chunk(const std::string& name, const std::string& prefix, int from, int to,
                         bool at_eof = false)
{
    return shown_lines(prefix, from, to) + prompt_for(name, at_eof);
}

// The clears recorded, as the stdout offsets at which they began.
inline std::vector<std::size_t> clears()
{
    std::vector<std::size_t> at;
    for (const fake::bios_call& call : fake::bios_calls())
        if (call.name == "scroll_up")
            at.push_back(call.stdout_at);
    return at;
}

// Standard output with clear_mark written where each clear happened, so one
// string shows both the bytes and when the screen was cleared.
inline std::string screen_log()
{
    const std::string& out = fake::out();
    std::string log;
    std::size_t from = 0;
    for (std::size_t at : clears()) {
        log.append(out, from, at - from);
        log += clear_mark;
        from = at;
    }
    log.append(out, from, std::string::npos);
    return log;
}

// The help text as the pager writes it, each line ended by a newline alone.
// Written out here on its own, so a slip in the program's copy shows.
inline const std::string help_text = "\nVellix Help:\n\n"
                                     "    <sp>    next screen\n"
                                     "    <cr>    next line\n"
                                     "    h       next half page\n"
                                     "    r       rewind current file\n"
                                     "    e       edit current file\n"
                                     "    n       go to next file\n"
                                     "    p       go to previous file \n"
                                     "    f       choose a new file\n"
                                     "    !       push to shell\n"
                                     "    ?       print this text\n"
                                     "    v       print version\n"
                                     "    ^G      abort a command while entering text\n"
                                     "    q       quit\n\n";

// The help screen as the screen receives it (a newline is CR LF there), with
// the prompt that follows it.
inline std::string help_screen(const std::string& prompt_line)
{
    std::string screen;
    for (char c : help_text) {
        if (c == '\n')
            screen += '\r';
        screen += c;
    }
    return screen + prompt_line;
}

// A fresh scripted machine for every test.
class machine_test : public ::testing::Test {
  protected:
    void SetUp() override { fake::reset(); }
};

} // namespace vellix_test
