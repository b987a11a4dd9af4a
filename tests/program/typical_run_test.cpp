// Whole runs of the pager on the scripted machine, compared byte for byte.
#include "program_test.h"

#include <string>
#include <vector>

namespace {

using namespace vellix_test;

class program : public machine_test {};

TEST_F(program, typical_run_with_two_files)
{
    fake::add_file("a.txt", numbered_lines("a", 1, 30, "\n"));
    fake::add_file("b.txt", numbered_lines("b", 1, 5, "\r\n"));
    fake::type("   ");
    ASSERT_EQ(fake::run({"a.txt", "b.txt"}), 0);

    std::string first = shown_lines("a", 1, 24) + "--a.txt--";
    std::string second = erase + shown_lines("a", 25, 30) + "--a.txt [EOF]--";
    std::string third = erase + shown_lines("b", 1, 5) + "--b.txt [EOF]--";
    EXPECT_EQ(fake::out(), first + second + third);
    EXPECT_EQ(fake::err(), "");
    // Opening a.txt clears, the first pass clears, the second chunk clears,
    // opening b.txt clears; b's chunk follows on without another.
    std::size_t b_opened = first.size() + second.size();
    EXPECT_EQ(clears(), (std::vector<std::size_t>{0, 0, first.size() + erase.size(), b_opened}));
    EXPECT_EQ(fake::open_documents(), 0u);
}

TEST_F(program, clear_is_scroll_cursor_mode_in_that_order)
{
    fake::add_file("a", "x\n");
    fake::type("q");
    ASSERT_EQ(fake::run({"a"}), 0);
    const auto& calls = fake::bios_calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0].name, "scroll_up");
    EXPECT_EQ(calls[0].args, (std::vector<int>{0, 0, 0, 0, 25, 80}));
    EXPECT_EQ(calls[1].name, "set_cursor");
    EXPECT_EQ(calls[1].args, (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(calls[2].name, "set_mode");
    EXPECT_EQ(calls[2].args, (std::vector<int>{2}));
}

} // namespace
