// The prompt line between chunks: the count prefix and the key table.
#pragma once

#include <cstdint>
#include <string>

#include "escapes/prompt_line.h"

inline constexpr int count_digits_max = 4; // the fourth digit is refused

// What a key leaves the prompt to do next.
enum class key_outcome {
    end,             // erase the prompt line, back to the display loop
    wait,            // reset the count prefix, read the next key
    wait_keep_count, // read the next key, the count prefix as it is
};

// Local to one call of prompt.
struct prompt_context {
    bool at_eof = false;
    std::string prompt_text;                    // current_name, then " [EOF]" at the end
    char count[count_digits_max + 1] = {};      // the typed digits
    int count_size = 0;                         // digits held, 0-4
    bool count_erased = false;                  // the prompt line was erased for the count
    char line_buffer[line_buffer_max + 1] = {}; // text typed for f and !
};

using key_action = key_outcome (*)(prompt_context& context, unsigned char key);

// Shows the prompt and acts on keys until one hands control back to the
// display loop, having set lines_wanted.
void prompt(bool at_eof);

// The count typed before a command; none or 0 give 1.
std::int32_t count_or_one(const prompt_context& context);

void reset_count(prompt_context& context);

// The action the key table gives a key: its row's, or the default row's.
key_action action_for(unsigned char key);
