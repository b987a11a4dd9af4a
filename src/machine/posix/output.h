// Output: standard output and standard error, and the escape sequences for
// the terminal device. What goes to a terminal passes through screen_text,
// so every byte takes one cell and none can drive the terminal; a newline
// goes as the LF alone where the terminal makes CR LF of it itself.
#pragma once

#include <cstddef>
#include <string_view>

// Decides, once, which of standard output and standard error are terminals,
// and whether the terminal's codeset is UTF-8 (the locale must be set); the
// translators take from video_start whether the terminal takes escape
// sequences.
void output_start();

// Shows the bytes a translator holds back (the start of a UTF-8 character
// or of a colour sequence not complete yet) as glyphs, and sets the
// terminal's attributes back to normal, before anything else reaches the
// screen (a clear, a command, a stop, the end). A document's colours are
// set again when its text goes on.
void output_settle();

// Writes the bytes to the terminal device, after settling held-back bytes.
// Nothing once the terminal is lost; losing it on the way ends the program.
void write_terminal_device(std::string_view bytes);
