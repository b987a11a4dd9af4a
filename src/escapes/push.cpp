#include <algorithm>
#include <cstring>
#include <string>

#include "console/screen.h"
#include "escapes/escapes.h"
#include "escapes/prompt_line.h"
#include "machine/dos.h"

namespace {

constexpr std::size_t command_line_max = 123;   // what a command tail can carry
constexpr std::uint16_t memory_wanted = 0xFFF0; // paragraphs: all there is
constexpr std::uint16_t memory_needed = 0x440;  // paragraphs an interpreter needs

bool ordinary_name_byte(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::strchr("_./,:@%+=-", c) != nullptr;
}

} // namespace

std::string editor_command_line(const std::string& editor, const std::string& name)
{
    // The editor's value is the user's own setting and may carry arguments;
    // the name is not: it may come from a folder full of strangers' files,
    // and must reach the editor as one argument that is a file.
    std::string argument = name;
    if (!argument.empty() && (argument[0] == '-' || argument[0] == '+'))
        argument = "./" + argument;
    bool ordinary = !argument.empty();
    for (unsigned char c : argument)
        ordinary = ordinary && ordinary_name_byte(c);
    if (!ordinary) {
        std::string quoted = "'";
        for (char c : argument) {
            if (c == '\'')
                quoted += "'\\''";
            else
                quoted += c;
        }
        quoted += "'";
        argument = quoted;
    }
    return editor + " " + argument;
}

std::string user_editor()
{
    // EDITOR is the PC's name for it, VISUAL the other one POSIX users set.
    // An empty setting counts as none: it would leave the file's name as the
    // command, and the document itself would be run.
    for (const char* name : {"EDITOR", "VISUAL"}) {
        std::string editor = environment_value(name).value_or("");
        if (!editor.empty())
            return editor;
    }
    // The system's own choice where it has made one, else the editor every
    // POSIX system has.
    return dos_program_on_path("editor") ? "editor" : "vi";
}

std::optional<std::string> environment_value(std::string_view name)
{
    for (const char* const* entry = dos_environment(); entry && *entry; ++entry) {
        std::string_view text(*entry);
        if (text.size() > name.size() && text.substr(0, name.size()) == name &&
            text[name.size()] == '=')
            return std::string(text.substr(name.size() + 1));
    }
    return std::nullopt;
}

std::string command_tail(const std::string& command_line, char switch_char)
{
    std::string tail;
    tail.push_back(static_cast<char>(command_line.size() + 3));
    tail.push_back(switch_char);
    tail += "C ";
    tail += command_line;
    tail.push_back('\r');
    return tail;
}

std::int16_t run_command(const std::string& command_line)
{
    if (command_line.size() > command_line_max)
        return -1;
    std::uint16_t largest = 0;
    if (!dos_allocate(memory_wanted, &largest) && largest < memory_needed)
        return -1;
    std::string tail = command_tail(command_line, dos_switch_char());
    std::optional<std::string> interpreter = environment_value("COMSPEC");
    if (!interpreter)
        return -1;
    // The command writes to the same screen or file: what the pager wrote
    // must come first, and the screen is the command's from then on.
    screen_flush();
    screen_handed_over();
    return static_cast<std::int16_t>(
        dos_exec(interpreter->c_str(), reinterpret_cast<const std::uint8_t*>(tail.data())));
}

void push_command(int n, const std::string& command_line)
{
    std::int16_t rc = run_command(n != 0 ? command_line : std::string("command"));
    if (rc == 0)
        return;
    // Beside what the line shows where it fits, else on the line alone.
    std::string message = "Push not successful, DOS error code = " + std::to_string(rc);
    if (screen_column() + static_cast<int>(message.size()) > screen_window().last_column)
        prompt_message("%s", message.c_str());
    else
        screen_write(message);
}
