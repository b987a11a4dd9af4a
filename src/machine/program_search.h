// How a POSIX system names the programs the PC system named: the command
// interpreter that COMSPEC held, and a program found on the search path.
//
// Beside the seam, shared by both machines, and pure: whether a path names
// a program that can be run is asked of the caller, so the scripted machine
// follows the very rules of the POSIX one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Whether the path names a file that can be run.
using program_test = bool (*)(const std::string& path);

// The interpreter the PC system would have put in COMSPEC: the user's own
// (the value of SHELL) when it names a program, else the system's, /bin/sh.
// shell is null when SHELL is not set.
std::string system_interpreter(const char* shell, program_test is_program);

// The environment block the pager is given: the entries as they are, except
// that COMSPEC names the system interpreter when it is unset or empty, as
// the PC system had set it before any program ran. An entry is "NAME=value".
std::vector<std::string> pc_environment(const char* const* entries, program_test is_program);

// Whether a search of path (PATH's value: folders between colons, an empty
// one meaning the current folder) finds a program of this name.
bool found_on_path(std::string_view path, std::string_view name, program_test is_program);
