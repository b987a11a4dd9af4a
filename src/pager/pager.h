// The pager state: everything mutable that lives for the whole run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "machine/program.h"

struct text_stream;

inline constexpr int max_names = 30; // names the command line may hold

struct pager_state {
    text_stream* current = nullptr;     // the input being paged; none before the first file
    std::string current_name;           // shown in the prompt: a listed or typed name, or "stdin"
    std::int64_t saved_offset = 0;      // where the last display command began its chunk
    std::vector<std::string> file_list; // entry 0 the program's name, then the command-line names
    std::int16_t file_count = 0;        // entries of file_list in use
    std::int16_t file_index = 0;        // index of the current name
    std::int32_t lines_wanted = 0;      // lines the display loop shows before the next prompt: a
                                        // count times the lines of a large window passes 16 bits
    bool stdin_mode = false;            // no names given: standard input is paged
    void (*clear_screen)() = nullptr;   // clear_mono or clear_color, chosen at start-up
};

extern pager_state pager;

// Text lines of a full screen and of half a screen, for the window as it was
// when it was last read (24 and 12 on the PC's screen).
int screen_lines();
int half_screen_lines();

// pager_main, the program's entry (declared by the seam, machine/program.h),
// pages the named files, or standard input when there are none. It never
// returns; the program ends through quit, the last file or fatal.

// Closes the current file and opens the next (forward) or the previous name
// of the list. 0 when a file was opened; 1 when stepping back was refused.
// Ends the program past the last name, and through fatal when the name
// cannot be opened.
int step_file(bool forward);

// Why the last text_open failed, for its message ("Could not open file
// %s: %s."), or nullptr when the message ends at the name. Today's console
// tells every cause; the PC's console keeps the PC's text, with only a cause
// that lies with the machine rather than the file added (no handle or no
// memory left: the file itself is fine).
const char* open_failure_cause();

// Reads, shows and prompts for good.
[[noreturn]] void display_loop();
