#include "pager/navigation.h"
#include "pager/keys.h"

#include "console/fatal.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "escapes/prompt_line.h"
#include "machine/pc_keys.h"
#include "pager/pager.h"
#include "reader/text_reader.h"

const char help_text[] = "\nVellix Help:\n\n"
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

key_outcome rewind_key(prompt_context&, unsigned char)
{
    pager.current->rewind(); // standard input cannot go back: nothing happens
    pager.lines_wanted = screen_lines();
    pager.saved_offset = 0;
    return key_outcome::end;
}

key_outcome next_file_key(prompt_context&, unsigned char)
{
    step_file(true);
    pager.lines_wanted = screen_lines();
    return key_outcome::end;
}

key_outcome previous_file_key(prompt_context&, unsigned char)
{
    pager.lines_wanted = screen_lines();
    if (step_file(false) != 0)
        return key_outcome::wait;
    return key_outcome::end;
}

key_outcome quit_key(prompt_context&, unsigned char)
{
    // Done here because the prompt's own erasing on end is not reached.
    erase_prompt_line();
    program_end(0);
}

key_outcome version_key(prompt_context&, unsigned char)
{
    prompt_message("Vellix v" VELLIX_VERSION);
    return key_outcome::wait;
}

key_outcome help_key(prompt_context& context, unsigned char)
{
    screen_write(std::string("\r").append(prompt_blanks()));
    // A window too short for the help shows it a page at a time: space
    // brings the next page; any other key ends the help and does what it
    // does at the prompt after it.
    std::size_t line = 0;
    unsigned char key = ' ';
    while ((line = show_help(context.prompt_text, line)) != 0) {
        key = typed_character(read_key());
        if (key != ' ')
            break;
    }
    // The help erased the chunk on the screen: the next display command
    // shows it again from its first line.
    pager.current->seek(pager.saved_offset);
    if (line == 0)
        return key_outcome::wait;
    reset_count(context);
    return action_for(key)(context, key);
}

std::size_t show_help(const std::string& prompt_text, std::size_t first)
{
    pager.clear_screen();
    // As many lines as the screen has room for above the prompt, each as far
    // as the window goes: the help never scrolls the screen.
    const screen_layout& layout = screen_window();
    std::string_view text = help_text;
    for (std::size_t line = 0; line < first; ++line)
        text = text.substr(text.find('\n') + 1);
    std::string shown;
    std::size_t line = first;
    for (int row = 0; row < layout.lines && !text.empty(); ++row, ++line) {
        std::size_t end = text.find('\n');
        std::string_view piece = text.substr(0, end);
        shown += piece.substr(0, static_cast<std::size_t>(layout.last_column));
        shown += '\n';
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    screen_write(shown + prompt_line(prompt_text));
    return text.empty() ? 0 : line;
}
