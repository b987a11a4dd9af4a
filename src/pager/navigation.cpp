#include "pager/navigation.h"

#include "console/fatal.h"
#include "console/screen.h"
#include "console/text_reader.h"
#include "pager/pager.h"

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
    pager.lines_wanted = screen_lines;
    pager.saved_offset = 0;
    return key_outcome::end;
}

key_outcome next_file_key(prompt_context&, unsigned char)
{
    step_file(true);
    pager.lines_wanted = screen_lines;
    return key_outcome::end;
}

key_outcome previous_file_key(prompt_context&, unsigned char)
{
    pager.lines_wanted = screen_lines;
    if (step_file(false) != 0)
        return key_outcome::wait;
    return key_outcome::end;
}

key_outcome quit_key(prompt_context&, unsigned char)
{
    screen_format("\r%s\r", blank_line);
    program_end(0);
}

key_outcome version_key(prompt_context&, unsigned char)
{
    screen_format("\r%s\rVellix v1.21", blank_line);
    return key_outcome::wait;
}

key_outcome help_key(prompt_context& context, unsigned char)
{
    screen_format("\r%s", blank_line);
    show_help(context.prompt_text);
    // The help erased the chunk on the screen: the next display command
    // shows it again from its first line.
    pager.current->seek(pager.saved_offset);
    return key_outcome::wait;
}

void show_help(const std::string& prompt_text)
{
    pager.clear_screen();
    screen_format("%s--%s--", help_text, prompt_text.c_str());
}
