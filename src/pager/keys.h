// The actions of the prompt's key table, each a small named function taking
// the prompt's context and the key. The display commands are the prompt's
// own (prompt.cpp); the keys that move within the list of names, rewind,
// quit, or show the version and the help are in navigation.cpp; the new-file
// key and the escapes in escape_keys.cpp, over the line entry and the
// command runner of escapes/.
#pragma once

#include "pager/prompt.h"

key_outcome rewind_key(prompt_context& context, unsigned char key);
key_outcome next_file_key(prompt_context& context, unsigned char key);
key_outcome previous_file_key(prompt_context& context, unsigned char key);
key_outcome quit_key(prompt_context& context, unsigned char key);
key_outcome version_key(prompt_context& context, unsigned char key);
key_outcome help_key(prompt_context& context, unsigned char key);

key_outcome new_file_key(prompt_context& context, unsigned char key);
key_outcome shell_key(prompt_context& context, unsigned char key);
key_outcome edit_key(prompt_context& context, unsigned char key);
