// The prompt line, the screen's last: the prompt the pager shows on it
// between chunks, and the messages and typed text that take its place. The
// pager's prompt and key table and the escapes below them write it alike.
#pragma once

#include <string>

// The most characters typed on the line: a name for the new-file key, a
// command for !.
inline constexpr int line_buffer_max = 115;

// Erasing the prompt line is "\r%s\r" with this, where it covers what
// stands on the line.
inline constexpr const char* blank_line = "                                                     ";

// The blanks that erase the prompt line: blank_line, or as many as the line
// holds when that is more, never past the last column.
std::string prompt_blanks();

// Erases the prompt line: "\r", the blanks, "\r".
void erase_prompt_line();

// A message on the prompt line: the line erased, then the text as far as
// the window goes.
[[gnu::format(printf, 1, 2)]] void prompt_message(const char* format, ...);

// "--%s--" with the prompt text; on a window too narrow for all of it, its
// end (the end mark stays in sight).
std::string prompt_line(const std::string& prompt_text);
