// The two ways out of the program.
#pragma once

// Closes every open stream, standard output handed over first, and ends
// with this status.
[[noreturn]] void program_end(int status);

// The streams are the reader's, a layer above the console: the way out
// closes them through what is set here (the pager sets the reader's
// text_close_all at start-up). Nothing is closed until it is set.
void program_end_closes(void (*close_streams)());

// The exit code of a fatal end, which the system reports as 255.
inline constexpr int fatal_code = 32767;

// Reports "\nABORT:- " and the message on standard error and ends with exit
// code 32767, which the system reports as 255.
[[noreturn, gnu::format(printf, 1, 2)]] void fatal(const char* format, ...);
