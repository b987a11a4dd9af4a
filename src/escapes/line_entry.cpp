#include "console/keyboard.h"
#include "console/screen.h"
#include "console/text_reader.h"
#include "escapes/escapes.h"
#include "pager/pager.h"

namespace {

constexpr unsigned char ctrl_g = 7;
constexpr unsigned char backspace = 8;
constexpr int new_file_max = 13;

} // namespace

int read_line(char* buffer, int max, const char* abort_text)
{
    int i = 0;
    while (i < max) {
        unsigned char key = static_cast<unsigned char>(read_key() & 0xFF);
        if (key == 13 || key == 10)
            break;
        if (key == backspace) {
            if (i == 0) {
                screen_format("\r%s", abort_text);
                return -1;
            }
            buffer[--i] = '\0';
            screen_write("\b \b");
            continue;
        }
        if (key == ctrl_g) {
            screen_format("\r%s\r%s", blank_line, abort_text);
            return -1;
        }
        screen_put(key);
        buffer[i++] = static_cast<char>(key);
    }
    buffer[i] = '\0';
    return i;
}

bool confirm()
{
    screen_write("Confirm [N]\b\b");
    unsigned char key = static_cast<unsigned char>(read_key() & 0xFF);
    screen_put(key);
    return key == 'y' || key == 'Y';
}

key_outcome new_file_key(prompt_context& context, unsigned char)
{
    screen_format("\r%s\rNew file:  ", blank_line);
    if (read_line(context.line_buffer, new_file_max, "New file:  Aborted.") < 0)
        return key_outcome::wait;
    // The typed name goes to the system as it is: no command interpreter
    // sees it, so any name works.
    text_stream* stream = text_open(context.line_buffer);
    if (!stream) {
        if (const char* cause = text_open_machine_cause())
            screen_format("\r%s\rCould not open %s: %s.", blank_line, context.line_buffer, cause);
        else
            screen_format("\r%s\rCould not open %s.", blank_line, context.line_buffer);
        return key_outcome::wait;
    }
    if (!pager.current->is_stdin)
        text_close(pager.current);
    pager.current = stream;
    pager.current_name = context.line_buffer;
    pager.lines_wanted = screen_lines;
    pager.saved_offset = 0;
    return key_outcome::end;
}
