// Typed text and yes/no answers on the prompt line, and leaving the pager
// for a command or the editor: what the pager's new-file, ! and e keys
// (pager/escape_keys.cpp) are made of.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "escapes/prompt_line.h"

// Reads up to max characters into buffer with echo; Enter ends early,
// Backspace takes one back, Ctrl-G abandons. The count typed, or -1 when
// abandoned (the abort text is then on the line).
int read_line(char* buffer, int max, const char* abort_text);

// Asks "Confirm [N]"; true for y or Y.
bool confirm();
inline constexpr std::size_t confirm_width = 11; // the columns the question takes

// Runs the command line (or an interactive command interpreter when n is
// 0); when it could not be run, says so on the prompt line, with the
// system's error code.
void push_command(int n, const std::string& command_line);

// 0 when the command interpreter ran; -1 when the line is too long, memory
// is short or COMSPEC is not set (which the system itself sees to); else the
// system's error code.
std::int16_t run_command(const std::string& command_line);

// The command tail handed to the interpreter: count, switch, "C ", the line, CR.
std::string command_tail(const std::string& command_line, char switch_char);

// The value of an environment entry, matched exactly at the start.
std::optional<std::string> environment_value(std::string_view name);

// The editor e runs: EDITOR, else VISUAL (an empty value counts as unset),
// else "editor" when the search path has it, else "vi".
std::string user_editor();

// The editor's command line for a file: the name as it is when it is an
// ordinary one, else made safe for a command interpreter.
std::string editor_command_line(const std::string& editor, const std::string& name);
