/*
 * Ends the program; a fatal error is reported first, then takes the same shutdown path.
 */
#include "console/fatal.h"

#include <cstdarg>
#include <string>

#include "console/screen.h"
#include "machine/dos.h"
#include "reader/text_reader.h"

void program_end(int status)
{
    // A failed write here re-enters fatal, whose own flush finds the buffer already emptied, so
    // the recursion ends.
    screen_flush();
    text_close_all();
    dos_terminate(status);
}

void fatal(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string message = format_text(format, args);
    va_end(args);
    error_write("\nABORT:- " + message + "\n");
    program_end(fatal_code);
}
