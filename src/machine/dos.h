// The DOS services that the pager uses: handle-based files, device
// information, the environment, starting a program and termination.
// Plain functions, like bios.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "machine/code_page.h"

inline constexpr int dos_stdin = 0;
inline constexpr int dos_stdout = 1;
inline constexpr int dos_stderr = 2;

// IOCTL 4400h: whether the handle is a character device (the console)
// rather than a file or a pipe.
bool dos_is_device(int handle);

// Whether the handle can be repositioned: a disk file, not a pipe or a
// character device, whose bytes come once and are gone.
bool dos_can_seek(int handle);

// Opens a document for reading. Returns its handle, or -1 when it cannot be
// opened (missing, unreadable, not a plain readable file: a directory; or
// the machine is out of handles or memory). A FIFO keeps it waiting until a
// writer comes.
int dos_open(const char* name);

// Reads up to size bytes. Returns the number read, 0 at the end of the data,
// -1 on an error. Retries by itself when a signal interrupts it.
long dos_read(int handle, void* buffer, std::size_t size);

// Moves to an absolute byte offset. Returns the new offset, or -1.
std::int64_t dos_seek(int handle, std::int64_t offset);

// Where the file next holds data at or after `offset`: what lies between
// is a hole, which reads as NUL bytes, and the end of the file counts as
// data. `offset` itself when the system cannot tell. The position to read
// from is left undefined: seek before reading on.
std::int64_t dos_next_data(int handle, std::int64_t offset);

void dos_close(int handle);

// Writes size bytes to the handle. On a file or pipe they go as they are; on
// the console each byte takes one cell and none can drive the terminal.
// Returns size, or -1 when the handle failed (the disk is full, the reader
// of a pipe has gone, the handle is not open for writing, ...).
long dos_write(int handle, const void* data, std::size_t size);

// Function 59h, get extended error, after a call that failed: the class of
// the cause and the cause in the system's own words ("No space left on
// device"). A cause of class dos_out_of_resource (no handle or no memory
// left) lies with the machine, not with the file the call was about. The
// text stays valid until the next call fails.
inline constexpr std::uint8_t dos_out_of_resource = 1;
std::uint8_t dos_error_class();
const char* dos_error_text();

// Function 66h, the global code page: how the console shows text (see
// code_page.h). 6601h gives the code page in force for a document's text
// and the system's own, the one the console shows the pager's own text in:
// 65001 on a terminal that takes UTF-8 (as the locale says), 437 otherwise.
struct dos_code_pages {
    std::uint16_t active;
    std::uint16_t system;
};
dos_code_pages dos_get_code_page();

// 6602h: the code page a document's text is shown in from now on. False,
// and nothing changes, when the console cannot show it (65001 on a terminal
// that does not take UTF-8).
bool dos_set_code_page(std::uint16_t code_page);

// What is written to the console from now on: a document's text (true; in
// the active code page, with the colours it asks for, and in UTF-8 text
// overstrike shown as bold and underline) or the pager's own (false;
// prompts, messages, names, in the system's code page with the normal
// attributes). A
// document's attributes are put aside while the pager's own text is shown,
// and set again when its text goes on. A file or a pipe on standard output
// receives the bytes as they are either way. False when what the switch
// writes (the attributes put aside, a character held back) could not be
// written, with the cause kept as for dos_write.
bool dos_console_document(bool document);

// In the spirit of function 6507h (the table of double-byte characters):
// the cells the console gives each character of code page 65001 from
// `first` to `first + count - 1`: 0 (a combining mark), 1, 2 (a wide East
// Asian character), or -1 for one it does not print.
void dos_character_widths(std::uint32_t first, std::size_t count, std::int8_t* widths);

// Function 4Ch: ends the program. The system keeps the low byte of code as
// the exit status (32767 gives 255, 0x8082 gives 130).
[[noreturn]] void dos_terminate(int code);

// The environment block: "NAME=value" entries, ended by a null pointer. As
// on the PC, the system has set COMSPEC to its command interpreter.
const char* const* dos_environment();

// Whether the command interpreter's search of PATH finds a program of this
// name. On the PC that search was the interpreter's own business; the pager
// asks it before it names a default editor.
bool dos_program_on_path(const char* name);

// Function 37h with AL = 0: the switch character that starts an option.
char dos_switch_char();

// Function 48h: asks for a block of the given number of 16-byte paragraphs.
// Returns true when it could be had; otherwise false, with the largest free
// block in *largest_free.
bool dos_allocate(std::uint16_t paragraphs, std::uint16_t* largest_free);

// Function 4Bh with AL = 0, load and execute: runs the program with the
// command tail (a count byte, that many characters, then CR) and the pager's
// own environment, and waits until it ends. Returns 0 when it could be
// started, else a DOS error code (2 file not found, 3 path not found,
// 5 access denied, 8 not enough memory, 10 bad environment, 11 bad format,
// 31 general failure).
int dos_exec(const char* program, const std::uint8_t* command_tail);
