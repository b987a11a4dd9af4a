// How the programs the PC system named are found on POSIX: the interpreter
// that stands in for an unset or empty COMSPEC, and a search of PATH.
#include "machine/program_search.h"

#include <gtest/gtest.h>

#include "../named_case.h"

#include <ostream>

#include <set>
#include <string>
#include <vector>

namespace {

using vellix_test::case_name;
using vellix_test::PrintTo;

// The programs of a small machine; everything else is not one.
bool is_program(const std::string& path)
{
    // The bare "editor" is listed beside the full paths, so that a search of an empty folder,
    // which asks for the name with no folder before it, can succeed. /usr/bin/zsh is left out on
    // purpose: the cases use it as a shell that is not there.
    static const std::set<std::string> programs = {"/bin/sh", "/bin/bash", "/usr/bin/editor",
                                                   "/opt/x/editor", "editor"};
    return programs.count(path) != 0;
}

// Where a search looked, in order, for the search cases.
std::vector<std::string> looked_at;
bool nothing_is_a_program(const std::string& path)
{
    // Noted before the refusal: as no path is accepted, the search can't stop early and the list
    // ends up holding each place it tried.
    looked_at.push_back(path);
    return false;
}

// The block holds pointers into the strings of `entries` and copies nothing, so the entries must
// outlive it and stay unchanged while it is in use. No entries give a block of one null pointer.
std::vector<const char*> block_of(const std::vector<std::string>& entries)
{
    std::vector<const char*> block;
    for (const std::string& entry : entries)
        block.push_back(entry.c_str());
    // The null ends the block, as in a POSIX environment: the callee gets a bare pointer and no
    // count.
    block.push_back(nullptr);
    return block;
}

struct environment_case {
    const char* name;
    std::vector<std::string> entries;
    std::vector<std::string> block; // the block the pager is given
};

class pc_environment_of : public ::testing::TestWithParam<environment_case> {};

TEST_P(pc_environment_of, entries)
{
    const environment_case& c = GetParam();
    // The temporary block lives until the end of this statement, and its pointers lead into the
    // parameter, which outlasts the test.
    EXPECT_EQ(pc_environment(block_of(c.entries).data(), is_program), c.block);
}

// A COMSPEC that is added goes last, whatever stood before it. An empty one is dropped, not filled
// in where it stood: "COMSPEC=", "SHELL=/bin/bash" becomes "SHELL=/bin/bash", "COMSPEC=/bin/bash".
// One with a value stays even if it names no program.
INSTANTIATE_TEST_SUITE_P(
    cases, pc_environment_of,
    ::testing::Values(environment_case{"empty", {}, {"COMSPEC=/bin/sh"}},
                      environment_case{"comspec_kept_as_it_is",
                                       {"A=1", "COMSPEC=/nonexistent", "SHELL=/bin/bash"},
                                       {"A=1", "COMSPEC=/nonexistent", "SHELL=/bin/bash"}},
                      environment_case{"comspec_unset_shell_a_program",
                                       {"SHELL=/bin/bash", "B=2"},
                                       {"SHELL=/bin/bash", "B=2", "COMSPEC=/bin/bash"}},
                      environment_case{"comspec_empty_replaced",
                                       {"COMSPEC=", "SHELL=/bin/bash"},
                                       {"SHELL=/bin/bash", "COMSPEC=/bin/bash"}},
                      environment_case{"shell_not_a_program",
                                       {"SHELL=/usr/bin/zsh"},
                                       {"SHELL=/usr/bin/zsh", "COMSPEC=/bin/sh"}},
                      environment_case{"shell_empty", {"SHELL="}, {"SHELL=", "COMSPEC=/bin/sh"}},
                      environment_case{
                          "names_are_exact",
                          {"comspec=/bin/bash", "COMSPECX=/bin/bash", "XSHELL=/bin/bash"},
                          {"comspec=/bin/bash", "COMSPECX=/bin/bash", "XSHELL=/bin/bash",
                           "COMSPEC=/bin/sh"}}),
    case_name<environment_case>);

TEST(system_interpreter, shell_when_it_names_a_program_else_bin_sh)
{
    EXPECT_EQ(system_interpreter("/bin/bash", is_program), "/bin/bash");
    EXPECT_EQ(system_interpreter("/usr/bin/zsh", is_program), "/bin/sh");
    EXPECT_EQ(system_interpreter("", is_program), "/bin/sh");
    EXPECT_EQ(system_interpreter(nullptr, is_program), "/bin/sh");
}

struct search_case {
    const char* name;
    std::string path;
    bool found;
    std::vector<std::string> looked_at; // by a search that finds nothing
};

class search_of_path : public ::testing::TestWithParam<search_case> {};

TEST_P(search_of_path, finds_and_looks_in_order)
{
    const search_case& c = GetParam();
    EXPECT_EQ(found_on_path(c.path, "editor", is_program), c.found);
    // The list is shared by all cases, so what an earlier search left must go first.
    looked_at.clear();
    found_on_path(c.path, "editor", nothing_is_a_program);
    EXPECT_EQ(looked_at, c.looked_at);
}

// "/bin::/sbin" splits into "/bin", "" and "/sbin", and the empty piece adds no slash: "editor" is
// asked for, not "/editor", which would be the root folder.
INSTANTIATE_TEST_SUITE_P(
    cases, search_of_path,
    ::testing::Values(
        search_case{
            "in_the_second_folder", "/bin:/usr/bin", true, {"/bin/editor", "/usr/bin/editor"}},
        search_case{
            "in_no_folder", "/bin:/usr/local/bin", false, {"/bin/editor", "/usr/local/bin/editor"}},
        search_case{"one_folder", "/opt/x", true, {"/opt/x/editor"}},
        // An empty folder, at either end or between two colons, is the
        // current one.
        search_case{"empty_path_is_the_current_folder", "", true, {"editor"}},
        search_case{"leading_colon", ":/bin", true, {"editor", "/bin/editor"}},
        search_case{"trailing_colon", "/bin:", true, {"/bin/editor", "editor"}},
        search_case{
            "double_colon", "/bin::/sbin", true, {"/bin/editor", "editor", "/sbin/editor"}}),
    case_name<search_case>);

} // namespace
