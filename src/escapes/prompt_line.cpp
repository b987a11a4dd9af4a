/*
 * Sizes the blanks from what the screen reports, wraps them in carriage returns to erase the line,
 * and has a message erase first so that its text starts at the first column.
 */
#include "escapes/prompt_line.h"

#include <algorithm>
#include <cstdarg>
#include <cstddef>

#include "console/screen.h"

std::string prompt_blanks()
{
    const int least = static_cast<int>(std::char_traits<char>::length(blank_line));
    // The cap comes last, so a narrow window shortens even blank_line.
    int count = std::min(std::max(least, screen_line_written()), screen_window().last_column);
    return std::string(static_cast<std::size_t>(count), ' ');
}

void erase_prompt_line()
{
    std::string line = prompt_blanks();
    line.insert(line.begin(), '\r');
    line.push_back('\r');
    screen_write(line);
}

void prompt_message(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = format_text(format, args);
    va_end(args);
    erase_prompt_line();
    screen_write_within_line(text);
}

std::string prompt_line(const std::string& prompt_text)
{
    // The line from its first column to the last one, whatever stands before
    // the prompt: the prompt itself never wraps.
    const std::size_t room = static_cast<std::size_t>(screen_window().last_column) - 4;
    if (prompt_text.size() <= room)
        return "--" + prompt_text + "--";
    const std::string cut = "...";
    // With last_column 79, room is 75: an 80-character prompt keeps its last 72 after the dots, 79
    // columns in all.
    return "--" + cut + prompt_text.substr(prompt_text.size() - (room - cut.size())) + "--";
}
