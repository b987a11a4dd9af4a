// Typed text and yes/no answers on the prompt line, the key that opens a
// file by name, and leaving the pager for a command or the editor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pager/prompt.h"

// Reads up to max characters into buffer with echo; Enter ends early,
// Backspace takes one back, Ctrl-G abandons. The count typed, or -1 when
// abandoned (the abort text is then on the line).
int read_line(char* buffer, int max, const char* abort_text);

// Asks "Confirm [N]"; true for y or Y.
bool confirm();
inline constexpr std::size_t confirm_width = 11; // the columns the question takes

// The new-file, ! and e keys themselves are declared with the key table, in
// pager/keys.h.

// Runs the command line (or an interactive command interpreter when n is
// 0), then reopens the current file at the start of the last chunk and
// shows the prompt again.
void push(int n, const std::string& command_line, const std::string& prompt_text);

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
