// The help screen, which the navigation keys (declared in keys.h) show.
#pragma once

#include <string>

// Clears the screen and shows the help, then the usual prompt.
void show_help(const std::string& prompt_text);

extern const char help_text[];
