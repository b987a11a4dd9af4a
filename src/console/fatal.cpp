#include "console/fatal.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "console/screen.h"
#include "console/text_reader.h"
#include "machine/dos.h"

void program_end(int status)
{
    screen_flush();
    text_close_all();
    dos_terminate(status);
}

void fatal(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int size = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string message(size > 0 ? static_cast<std::size_t>(size) + 1 : 1, '\0');
    if (size > 0)
        std::vsnprintf(message.data(), message.size(), format, again);
    va_end(again);
    message.pop_back();
    error_write("\nABORT:- " + message + "\n");
    program_end(32767);
}
