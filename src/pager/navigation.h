// The help screen, which the navigation keys (declared in keys.h) show.
#pragma once

#include <cstddef>
#include <string>

// Clears the screen and shows the help from its line `first` on, as many
// lines as the screen has above the prompt, then the usual prompt. The line
// the next page begins with, or 0 once the last line has been shown.
std::size_t show_help(const std::string& prompt_text, std::size_t first);

extern const char help_text[];
