// A scripted PC for tests: documents and keys in; the bytes written to each
// handle, the BIOS calls and the exit status out. Program end throws, so one
// test binary can run many whole programs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fake {

// Thrown by dos_terminate.
struct program_exit {
    int status; // the low byte of the code, as the system reports it
};

// Thrown by bios_read_key when the script has no keys left.
struct keys_exhausted {};

// One BIOS video call with its arguments, and how many bytes standard output
// had received when it was made.
struct bios_call {
    std::string name; // "scroll_up", "set_cursor" or "set_mode"
    std::vector<int> args;
    std::size_t stdout_at;
};

// A call that tells the console which text follows: "code_page" with the
// code page set (accepted or not), "document" with 1 for a document's text
// and 0 for the pager's own; and how many bytes standard output had
// received when it was made.
struct console_call {
    std::string name;
    int value;
    std::size_t stdout_at;
};

// One program start: the program and the command tail, CR included.
struct exec_call {
    std::string program;
    std::string tail;
};

// A fresh machine: no documents, no keys, an empty standard input that is a
// pipe, standard output and standard error on the console, a colour adapter,
// a keyboard, an empty environment, no programs, 640 KiB free.
void reset();

void add_file(const std::string& name, std::string bytes);
// A document that cannot seek, as a FIFO: its bytes are read once, by
// whichever handle reads them, and opening it again goes on where the
// reading stopped.
void add_pipe(const std::string& name, std::string bytes);
void remove_file(const std::string& name);
bool has_file(const std::string& name);
std::string file(const std::string& name);
void add_directory(const std::string& name); // opening it fails: "Is a directory"

void set_stdin(std::string bytes, bool is_device = false);
void set_read_limit(std::size_t bytes); // the most one read returns (0: no limit)

// Failures, each with its cause as dos_error_text gives it. Opening the name
// fails with that cause and class (dos_out_of_resource: the machine's, not
// the file's); reading the document fails once `after` of its bytes have
// been read; every write to the handle fails; every switch between the
// document's text and the pager's own on the console fails (what it writes
// cannot be written); the keyboard is missing, with that cause.
void fail_open(const std::string& name, std::uint8_t error_class, const std::string& text);
void fail_read(const std::string& name, std::size_t after, const std::string& text);
void fail_writes(int handle, const std::string& text);
void fail_document_switch(const std::string& text);
void set_keyboard_missing(std::uint8_t error_class, const std::string& text);

void type(const std::string& keys); // each byte a key with that character code
void type_key(std::uint16_t code);  // one key with a full BIOS code
std::size_t keys_left();            // keys and events not read yet

// The window: 80x25 unless set. set_window changes it at once; resize queues
// an event among the keys that changes it when it is read and makes the key
// read report bios_redraw, as SIGWINCH does; resume queues the bios_redraw
// of a pager continued after a stop.
void set_window(int columns, int rows);
void resize(int columns, int rows);
void resume();

void set_equipment_word(std::uint16_t word);
void set_device(int handle, bool is_device);
void set_keyboard(bool present);
// The environment as the user set it. The block the pager sees is made from
// it by the POSIX rules (machine/program_search.h): COMSPEC, when unset or
// empty, names SHELL's program or /bin/sh.
void set_env(const std::string& name, const std::string& value);
void unset_env(const std::string& name);
// A file at this path that can be run (for SHELL and the search of PATH,
// which is "/bin:/usr/bin" when PATH is not set). Documents are not programs.
void add_program(const std::string& path);
void set_free_memory(std::uint32_t paragraphs);
void set_switch_char(char c);
// A console that takes UTF-8, as in a UTF-8 locale: the system's code page
// is 65001 and a document may be shown in it. Off by default, as in the C
// locale, where the system's code page is 437 and 65001 is refused.
void set_utf8_console(bool utf8);

// What a program start does; the default starts nothing and returns 0.
void on_exec(std::function<int(const exec_call&)> handler);

const std::string& out(); // every byte written to standard output
const std::string& err(); // every byte written to standard error
const std::vector<bios_call>& bios_calls();
const std::vector<exec_call>& execs();
const std::vector<console_call>& console_calls();
std::size_t width_requests();               // dos_character_widths calls made
std::size_t open_documents();               // documents opened and not closed
std::size_t opens(const std::string& name); // dos_open calls that opened the name
std::size_t reads();                        // dos_read calls made

// Runs the pager with these arguments (the program's name is added in front)
// until it ends. Returns the exit status, or -1 when the keys ran out first.
int run(const std::vector<std::string>& args);

} // namespace fake
