#include "console/fatal.h"

#include <cstdarg>
#include <string>

#include "console/screen.h"
#include "machine/dos.h"

namespace {

// The reader's routine that closes its streams, set by the layer above at
// start-up: the console itself knows nothing of streams.
void (*stream_closer)() = nullptr;

} // namespace

void program_end_closes(void (*close_streams)())
{
    stream_closer = close_streams;
}

void program_end(int status)
{
    screen_flush();
    if (stream_closer)
        stream_closer();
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
