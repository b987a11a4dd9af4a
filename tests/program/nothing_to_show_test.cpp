// A document that holds long stretches with nothing to show (runs of NULs, as
// /dev/zero gives them for ever): the keys typed ahead are looked at while
// the display crosses them, so q ends the pager and Ctrl-G brings the prompt
// where the display is; every other key waits its turn.
#include "program_test.h"

#include <string>

namespace {

using namespace vellix_test;

class nothing_to_show : public machine_test {};

// 8 MiB of NULs, then text: far more than the display crosses before it looks
// at the keys.
const std::string nuls(8 * 1024 * 1024, '\0');

TEST_F(nothing_to_show, q_typed_ahead_ends_the_pager_in_the_middle_of_the_nuls)
{
    fake::add_pipe("zero", "before\n" + nuls + "after\n");
    fake::type("xq ");
    EXPECT_EQ(fake::run({"zero"}), 0);
    EXPECT_EQ(fake::out(), "before\r\n") << "nothing after the NULs was shown";
    EXPECT_EQ(fake::keys_left(), 2u) << "the keys before and after q are left";
}

TEST_F(nothing_to_show, ctrl_g_typed_ahead_brings_the_prompt_where_the_display_is)
{
    fake::add_pipe("zero", "before\n" + nuls + "after\n");
    fake::type("\x07q");
    EXPECT_EQ(fake::run({"zero"}), 0);
    EXPECT_EQ(fake::out(), "before\r\n" + prompt_for("zero") + erase);
}

TEST_F(nothing_to_show, other_keys_wait_in_order_and_the_nuls_are_crossed)
{
    fake::add_pipe("zero", "before\n" + nuls + "after\n");
    fake::type("vn");
    EXPECT_EQ(fake::run({"zero"}), 0);
    EXPECT_EQ(fake::out(),
              "before\r\nafter\r\n" + prompt_for("zero", true) + erase + "Vellix v" VELLIX_VERSION);
}

TEST_F(nothing_to_show, the_first_of_q_and_ctrl_g_typed_ahead_acts)
{
    fake::add_pipe("zero", "before\n" + nuls + "after\n");
    fake::type("x\x07yq");
    EXPECT_EQ(fake::run({"zero"}), 0);
    EXPECT_EQ(fake::out(), "before\r\n" + prompt_for("zero") + "\a\a" + erase)
        << "the prompt, then x rings the bell; y rings it too, then q";
}

// The same in today's console, on standard input.
TEST_F(nothing_to_show, q_ends_the_pager_on_standard_input_in_todays_console)
{
    fake::set_utf8_console(true);
    fake::set_stdin("before\n" + nuls + "after\n");
    fake::type("q");
    EXPECT_EQ(fake::run({}), 0);
    EXPECT_EQ(fake::out(), "before\r\n");
}

} // namespace
