/*
 * Copies an environment list while making sure it carries a COMSPEC, taken from SHELL or else
 * /bin/sh when missing, and separately tries a name in the folders of a colon-separated path in
 * turn, with the caller's is_program judging SHELL and those candidates.
 */
#include "machine/program_search.h"

namespace {

constexpr const char* posix_interpreter = "/bin/sh"; // every POSIX system has it

// The value of NAME among "NAME=value" entries; null when there is none.
const char* value_of(const char* const* entries, std::string_view name)
{
    for (const char* const* entry = entries; entry && *entry; ++entry) {
        std::string_view text(*entry);
        // The strict size test keeps the index of the '=' in range, and that '=' keeps SHELLX=1
        // from answering for SHELL.
        if (text.size() > name.size() && text.substr(0, name.size()) == name &&
            text[name.size()] == '=')
            return *entry + name.size() + 1;
    }
    return nullptr;
}

} // namespace

std::string system_interpreter(const char* shell, program_test is_program)
{
    if (shell && *shell && is_program(shell))
        return shell;
    return posix_interpreter;
}

std::vector<std::string> pc_environment(const char* const* entries, program_test is_program)
{
    std::vector<std::string> block;
    bool comspec_usable = false;
    for (const char* const* entry = entries; entry && *entry; ++entry) {
        std::string_view text(*entry);
        // An empty COMSPEC names no program: it is dropped, and the
        // system's interpreter stands in.
        if (text == "COMSPEC=")
            continue;
        // A value that is not empty is kept as it stands, without asking is_program.
        if (text.substr(0, 8) == "COMSPEC=")
            comspec_usable = true;
        block.emplace_back(text);
    }
    if (!comspec_usable)
        block.push_back("COMSPEC=" + system_interpreter(value_of(entries, "SHELL"), is_program));
    return block;
}

bool found_on_path(std::string_view path, std::string_view name, program_test is_program)
{
    for (;;) {
        std::size_t colon = path.find(':');
        std::string_view folder = path.substr(0, colon);
        // An empty folder must add no slash, or the name would be looked up in the root.
        std::string candidate =
            folder.empty() ? std::string(name) : std::string(folder) + "/" + std::string(name);
        if (is_program(candidate))
            return true;
        if (colon == std::string_view::npos)
            return false;
        // After a trailing colon the loop still goes round once more: "/bin:" tries /bin/name,
        // then the bare name.
        path.remove_prefix(colon + 1);
    }
}
