/*
 * Runs the dialogue between two chunks of text: it draws the prompt line, reads keys and looks
 * each one up in a table of actions. An action reports through its outcome whether the dialogue
 * ends, goes on with a cleared count, or goes on with the count kept. Typed digits gather in a
 * context local to one call of prompt, and the paging actions turn them into a number of lines.
 * They leave that number in the shared pager state, where the display loop finds it once prompt
 * returns.
 */
#include "pager/prompt.h"

#include <cstdlib>

#include "console/keyboard.h"
#include "console/screen.h"
#include "control_bytes.h"
#include "escapes/prompt_line.h"
#include "machine/pc_keys.h"
#include "pager/keys.h"
#include "pager/navigation.h"
#include "pager/pager.h"
#include "reader/text_reader.h"

namespace {

key_outcome show_more(std::int32_t lines, prompt_context& context)
{
    // At the end of the data the next file has to be opened first, because step_file replaces
    // pager.current and the offset below must come from the new stream. Past the last name
    // step_file ends the program, so nothing after it runs.
    if (context.at_eof)
        step_file(true);
    pager.lines_wanted = lines;
    pager.saved_offset = pager.current->tell();
    return key_outcome::end;
}

key_outcome next_screens(prompt_context& context, unsigned char)
{
    // With a 24-line screen and a typed count of 3 this asks for 72 lines; with no count, 24.
    return show_more(screen_lines() * count_or_one(context), context);
}

key_outcome next_lines(prompt_context& context, unsigned char)
{
    return show_more(count_or_one(context), context);
}

key_outcome next_half_screens(prompt_context& context, unsigned char)
{
    return show_more(half_screen_lines() * count_or_one(context), context);
}

key_outcome cancel_count(prompt_context& context, unsigned char)
{
    reset_count(context);
    erase_prompt_line();
    screen_write(prompt_line(context.prompt_text));
    return key_outcome::wait;
}

// The digits are ended by a NUL, after the last digit taken.
static_assert(sizeof(prompt_context::count) >= count_digits_max + 1);

// Digits build the count; Backspace (or Delete, which the key loop gives as
// Backspace) takes one back; every other key rings.
key_outcome other_key(prompt_context& context, unsigned char key)
{
    if (key >= '0' && key <= '9') {
        // Only the first digit clears the prompt line; later ones are echoed behind it. Taking
        // every digit back leaves the flag set, so the next digit does not erase again.
        if (!context.count_erased) {
            erase_prompt_line();
            context.count_erased = true;
        }
        context.count[context.count_size++] = static_cast<char>(key);
        context.count[context.count_size] = '\0';
        screen_put(key);
        // Reaching the fourth digit drops the whole count, so a command sees 999 at most.
        if (context.count_size == count_digits_max) {
            prompt_message("Argument too long.");
            reset_count(context);
        }
        return key_outcome::wait_keep_count;
    }
    if (key == backspace && context.count_size > 0) {
        context.count[--context.count_size] = '\0';
        screen_write("\b \b");
        return key_outcome::wait_keep_count;
    }
    screen_put(bell);
    return key_outcome::wait_keep_count;
}

struct key_row {
    unsigned char key;
    key_action action;
};

// Keys are matched exactly: upper and lower case are rows of their own.
// Laid out by hand, one row a line:
// clang-format off
constexpr key_row key_table[] = {
    {' ', next_screens},
    {cr, next_lines},
    {lf, next_lines},
    {'h', next_half_screens},
    {'H', next_half_screens},
    {ctrl_g, cancel_count},
    {'r', rewind_key},
    {'R', rewind_key},
    {'n', next_file_key},
    {'N', next_file_key},
    {'p', previous_file_key},
    {'P', previous_file_key},
    {'q', quit_key},
    {'Q', quit_key},
    {'v', version_key},
    {'V', version_key},
    {'?', help_key},
    {'f', new_file_key},
    {'F', new_file_key},
    {'!', shell_key},
    {'e', edit_key},
    {'E', edit_key},
};
// clang-format on

} // namespace

int screen_lines()
{
    return screen_window().lines;
}

int half_screen_lines()
{
    return screen_window().half;
}

std::int32_t count_or_one(const prompt_context& context)
{
    // An empty count reads as 0, as does "000", and both become 1.
    int value = std::atoi(context.count);
    return value == 0 ? 1 : value;
}

void reset_count(prompt_context& context)
{
    context.count[0] = '\0';
    context.count_size = 0;
    context.count_erased = false;
}

key_action action_for(unsigned char key)
{
    for (const key_row& row : key_table)
        if (row.key == key)
            return row.action;
    return other_key;
}

void prompt(bool at_eof)
{
    prompt_context context;
    context.at_eof = at_eof;
    context.prompt_text = pager.current_name;
    // A read that failed ends the data too, but is not the end of the document.
    if (at_eof && !pager.current->read_error.empty())
        context.prompt_text += " [read error: " + pager.current->read_error + "]";
    else if (at_eof)
        context.prompt_text += " [EOF]";
    screen_mark_line();
    screen_write(prompt_line(context.prompt_text));
    reset_count(context);
    for (;;) {
        unsigned char key = typed_character(read_key());
        switch (action_for(key)(context, key)) {
        case key_outcome::end:
            erase_prompt_line();
            return;
        // The count is spent by the command that ran, so it cannot carry over to the next key.
        case key_outcome::wait:
            reset_count(context);
            break;
        case key_outcome::wait_keep_count:
            break;
        }
    }
}
