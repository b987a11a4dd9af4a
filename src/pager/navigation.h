// The keys that move within the list of names, rewind, quit, or show the
// version and the help.
#pragma once

#include <string>

#include "pager/prompt.h"

key_outcome rewind_key(prompt_context& context, unsigned char key);
key_outcome next_file_key(prompt_context& context, unsigned char key);
key_outcome previous_file_key(prompt_context& context, unsigned char key);
key_outcome quit_key(prompt_context& context, unsigned char key);
key_outcome version_key(prompt_context& context, unsigned char key);
key_outcome help_key(prompt_context& context, unsigned char key);

// Clears the screen and shows the help, then the usual prompt.
void show_help(const std::string& prompt_text);

extern const char help_text[];
