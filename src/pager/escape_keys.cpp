// The keys that leave the pager's own paging: a new file by name, a command
// and the editor. The escapes below (escapes/) enter the text and run the
// command; these keys keep the document being paged through it.
#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "console/fatal.h"
#include "console/screen.h"
#include "escapes/escapes.h"
#include "escapes/prompt_line.h"
#include "pager/keys.h"
#include "pager/pager.h"
#include "reader/text_reader.h"

namespace {

// read_line ends the text with a NUL, one past the most it takes.
static_assert(sizeof(prompt_context::line_buffer) >= line_buffer_max + 1);

// Runs the command line (or an interactive command interpreter when n is
// 0), then reopens the current file at the start of the last chunk and
// shows the prompt again.
void push(int n, const std::string& command_line, const std::string& prompt_text)
{
    // A document that cannot be repositioned (a pipe, a FIFO, a device)
    // would come back elsewhere, or not at all: it stays open through the
    // command, and paging goes on from where it was, as on standard input.
    bool reopen = !pager.stdin_mode && !pager.current->fixed;
    if (reopen) {
        text_close(pager.current);
        pager.current = nullptr;
    }
    push_command(n, command_line);
    if (reopen) {
        pager.current = text_open(pager.current_name.c_str());
        if (!pager.current) {
            if (const char* cause = open_failure_cause())
                fatal("Unable to reopen file after push to DOS: %s.", cause);
            fatal("Unable to reopen file after push to DOS.");
        }
        pager.current->seek(pager.saved_offset);
    } else if (pager.stdin_mode) {
        pager.current = text_stdin();
    }
    screen_write("\n\nReturning to vellix...\n\n" + prompt_line(prompt_text));
}

} // namespace

key_outcome new_file_key(prompt_context& context, unsigned char)
{
    prompt_message("New file:  ");
    if (read_line(context.line_buffer, line_buffer_max, "New file:  Aborted.") < 0)
        return key_outcome::wait;
    // The typed name goes to the system as it is: no command interpreter
    // sees it, so any name works.
    text_stream* stream = text_open(context.line_buffer);
    if (!stream) {
        if (const char* cause = open_failure_cause())
            prompt_message("Could not open %s: %s.", context.line_buffer, cause);
        else
            prompt_message("Could not open %s.", context.line_buffer);
        return key_outcome::wait;
    }
    if (!pager.current->is_stdin)
        text_close(pager.current);
    pager.current = stream;
    pager.current_name = context.line_buffer;
    pager.lines_wanted = screen_lines();
    pager.saved_offset = 0;
    return key_outcome::end;
}

key_outcome shell_key(prompt_context& context, unsigned char)
{
    prompt_message("!");
    int n = read_line(context.line_buffer, line_buffer_max, "Push aborted.");
    if (n < 0)
        return key_outcome::wait;
    if (pager.stdin_mode) {
        if (n == 0) {
            prompt_message("Can't push when reading from stdin.");
            return key_outcome::wait;
        }
        // The question must fit beside it.
        erase_prompt_line();
        std::string_view risky = "This is risky when reading from stdin.  ";
        int room = std::max(0, screen_window().last_column - static_cast<int>(confirm_width));
        screen_write(risky.substr(0, static_cast<std::size_t>(room)));
        if (!confirm()) {
            prompt_message("Aborted.");
            return key_outcome::wait;
        }
    }
    push(n, context.line_buffer, context.prompt_text);
    return key_outcome::wait;
}

key_outcome edit_key(prompt_context& context, unsigned char)
{
    if (pager.stdin_mode) {
        prompt_message("Cannot edit with stdin redirected.");
        return key_outcome::wait;
    }
    std::string command_line = editor_command_line(user_editor(), pager.current_name);
    push(static_cast<int>(command_line.size()), command_line, context.prompt_text);
    return key_outcome::wait;
}
