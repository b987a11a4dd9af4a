#include <cstring>

#include "console/clear.h"
#include "console/fatal.h"
#include "console/screen.h"
#include "escapes/escapes.h"
#include "escapes/prompt_line.h"
#include "lines/kernel.h"
#include "machine/bios.h"
#include "machine/dos.h"
#include "pager/pager.h"
#include "reader/text_reader.h"

pager_state pager;

namespace {

// The line engine's kernel, before anything is shown: the best this
// processor has, or the one VELLIX_KERNEL names.
void choose_line_kernel()
{
    const std::string name = environment_value("VELLIX_KERNEL").value_or("");
    std::string why;
    if (!lines::choose_kernel(name.c_str(), why))
        fatal("%s", why.c_str());
}

} // namespace

void pager_main(int argc, char** argv)
{
    // Everything starts empty, as in a freshly loaded program; a test may run
    // many programs in one process.
    text_forget_all();
    // Quit, the end of the list and fatal close the documents on the way
    // out; the console's way out is told how.
    program_end_closes(text_close_all);
    pager = pager_state{};
    screen_start();
    choose_line_kernel();
    text_end_mark_at_end_only(screen_utf8());

    if (argc - 1 > max_names) {
        error_write("\nTOO MANY ARGS");
        program_end(0x8082);
    }
    if (!bios_keyboard_present()) {
        // The terminal is there, but the machine had no handle or memory left for it.
        if (dos_error_class() == dos_out_of_resource)
            fatal("Could not open the terminal: %s.\n", dos_error_text());
        fatal("No keyboard: there is no terminal to read keys from.\n");
    }

    for (int i = 0; i < argc; ++i)
        pager.file_list.emplace_back(argv[i] ? argv[i] : "");
    pager.file_count = static_cast<std::int16_t>(pager.file_list.size());

    pager.clear_screen = clear_routine_for(bios_equipment_word());

    if (pager.file_count >= 2) {
        step_file(true);
        pager.stdin_mode = false;
    } else {
        // Keys and text would both come from the keyboard, and paging what
        // the user types is not what anyone starting a pager wants.
        if (dos_is_device(dos_stdin))
            fatal("Nothing to page: no file names, and standard input is the terminal.\n");
        pager.current = text_stdin();
        pager.current_name = "stdin";
        pager.stdin_mode = true;
    }
    // A window too small to page in is shown as such before anything else.
    screen_read_window();
    pager.lines_wanted = screen_lines();
    display_loop();
}

int step_file(bool forward)
{
    if (forward) {
        ++pager.file_index;
        if (pager.file_index == pager.file_count)
            program_end(0);
    } else {
        --pager.file_index;
        if (pager.file_index < 1) {
            prompt_message("At first file.");
            ++pager.file_index;
            return 1;
        }
    }
    if (pager.current) {
        text_close(pager.current);
        pager.current = nullptr;
    }
    const std::string& name = pager.file_list[static_cast<std::size_t>(pager.file_index)];
    pager.current = text_open(name.c_str());
    pager.current_name = name;
    pager.saved_offset = 0;
    if (!pager.current) {
        if (const char* cause = open_failure_cause())
            fatal("Could not open file %s: %s.\n", name.c_str(), cause);
        fatal("Could not open file %s.\n", name.c_str());
    }
    pager.clear_screen();
    return 0;
}

const char* open_failure_cause()
{
    return screen_utf8() ? text_open_cause() : text_open_machine_cause();
}
