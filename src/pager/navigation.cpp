#include "pager/navigation.h"
#include "pager/keys.h"

#include "console/fatal.h"
#include "console/screen.h"
#include "escapes/prompt_line.h"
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
    pager.lines_wanted = static_cast<std::int16_t>(screen_lines());
    pager.saved_offset = 0;
    return key_outcome::end;
}

key_outcome next_file_key(prompt_context&, unsigned char)
{
    step_file(true);
    pager.lines_wanted = static_cast<std::int16_t>(screen_lines());
    return key_outcome::end;
}

key_outcome previous_file_key(prompt_context&, unsigned char)
{
    pager.lines_wanted = static_cast<std::int16_t>(screen_lines());
    if (step_file(false) != 0)
        return key_outcome::wait;
    return key_outcome::end;
}

key_outcome quit_key(prompt_context&, unsigned char)
{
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
    show_help(context.prompt_text);
    // The help erased the chunk on the screen: the next display command
    // shows it again from its first line.
    pager.current->seek(pager.saved_offset);
    return key_outcome::wait;
}

void show_help(const std::string& prompt_text)
{
    pager.clear_screen();
    // As many lines as the screen has room for above the prompt, each as far
    // as the window goes: the help never scrolls the screen.
    const screen_layout& layout = screen_window();
    std::string_view text = help_text;
    std::string shown;
    for (int line = 0; line < layout.lines && !text.empty(); ++line) {
        std::size_t end = text.find('\n');
        std::string_view piece = text.substr(0, end);
        shown += piece.substr(0, static_cast<std::size_t>(layout.last_column));
        shown += '\n';
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    screen_write(shown + prompt_line(prompt_text));
}
