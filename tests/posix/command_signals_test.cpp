// The signals of a command that ! or e starts, on the real system: what it
// finds blocked and ignored whatever the pager had, and what becomes of it
// and of the pager when the pager is hung up on while it runs.
//
// Each case runs in a process of its own that stands for the pager (its
// signals set up as the pager's are, in a process group of its own so that
// nothing it passes on reaches the tests), started by fork and watched from
// here with a deadline.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../named_case.h"
#include "machine/dos.h"
#include "machine/posix/signals.h"

namespace {

using vellix_test::PrintTo;

// Far longer than any case takes: the waits below poll, this only bounds them.
constexpr auto deadline = std::chrono::seconds(10);

struct scratch {
    std::string dir;
    scratch()
    {
        char name[] = "/tmp/vellix-command-XXXXXX";
        dir = mkdtemp(name) ? name : "";
    }
    ~scratch()
    {
        std::string command = "rm -rf '" + dir + "'";
        if (!dir.empty() && std::system(command.c_str()) != 0) {
        }
    }
    std::string path(const char* name) const { return dir + "/" + name; }
};

std::string read_file(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

sigset_t set_of(const std::vector<int>& signals)
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal_number : signals)
        sigaddset(&set, signal_number);
    return set;
}

// What the pager's start-up found and what it blocked later.
struct pager_setup {
    std::vector<int> ignored_at_start; // as nohup or a background job leaves them
    std::vector<int> blocked_at_start; // a mask the pager was started with
    std::vector<int> blocked_later;    // blocked by the pager itself as it starts the command
};

// Forks the stand-in for the pager: it sets up its signals as `setup` says,
// takes them over as the pager does, and runs `line` as ! does, through
// /bin/sh; it ends with dos_exec's result, unless a signal ends it first.
pid_t start_pager(const pager_setup& setup, const std::string& line)
{
    pid_t pager = fork();
    if (pager != 0)
        return pager;
    setpgid(0, 0);
    for (int signal_number : setup.ignored_at_start)
        signal(signal_number, SIG_IGN);
    sigset_t blocked = set_of(setup.blocked_at_start);
    sigprocmask(SIG_BLOCK, &blocked, nullptr);
    signals_start();
    blocked = set_of(setup.blocked_later);
    sigprocmask(SIG_BLOCK, &blocked, nullptr);
    std::string tail;
    tail.push_back(static_cast<char>(line.size() + 3));
    tail += "/C " + line + "\r";
    int code = dos_exec("/bin/sh", reinterpret_cast<const std::uint8_t*>(tail.data()));
    _exit(code);
}

// The pager's wait status once it has ended; -1 (after ending it) when it
// has not ended by the deadline.
int wait_for_pager(pid_t pager)
{
    auto give_up = std::chrono::steady_clock::now() + deadline;
    int status = 0;
    while (std::chrono::steady_clock::now() < give_up) {
        pid_t ended = waitpid(pager, &status, WNOHANG);
        if (ended == pager)
            return status;
        if (ended < 0)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(-pager, SIGKILL);
    waitpid(pager, &status, 0);
    return -1;
}

// A process's state letter from /proc; empty once it is gone.
std::string state_of(pid_t pid)
{
    std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    std::size_t end = stat.rfind(')');
    return end == std::string::npos || end + 2 >= stat.size() ? "" : stat.substr(end + 2, 1);
}

bool gone(pid_t pid)
{
    std::string state = state_of(pid);
    return state.empty() || state == "Z" || state == "X";
}

// Polls until the file holds a line (a pid the command wrote), by the deadline.
pid_t wait_for_pid_file(const std::string& path)
{
    auto give_up = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < give_up) {
        std::string text = read_file(path);
        if (!text.empty() && text.back() == '\n')
            return static_cast<pid_t>(std::stol(text));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

// A signal mask line of /proc/PID/status ("SigBlk:", "SigIgn:"), as a set of
// bits, bit n - 1 for signal n.
std::uint64_t mask_line(const std::string& status, const std::string& field)
{
    std::size_t at = status.find("\n" + field);
    if (at == std::string::npos)
        return ~std::uint64_t{0};
    return std::stoull(status.substr(at + 1 + field.size()), nullptr, 16);
}

std::uint64_t bits_of(const std::vector<int>& signals)
{
    std::uint64_t bits = 0;
    for (int signal_number : signals)
        bits |= std::uint64_t{1} << (signal_number - 1);
    return bits;
}

// The signals the C library keeps for itself, below the first real-time
// signal it hands out: no program can ask for them, and the system's start
// of a program leaves them ignored whatever the pager asks.
std::uint64_t c_library_signals()
{
    std::uint64_t bits = 0;
    for (int signal_number = 32; signal_number < SIGRTMIN; ++signal_number)
        bits |= std::uint64_t{1} << (signal_number - 1);
    return bits;
}

struct start_case {
    const char* name;
    pager_setup setup;
    std::vector<int> ignored_by_command; // the rest at their defaults
};

const start_case start_cases[] = {
    // SIGINT and SIGQUIT are ignored by the pager while the command runs,
    // SIGTSTP is at its default there: the command has them at theirs.
    {"nothing_ignored", {{}, {}, {SIGTERM, SIGUSR2, SIGINT}}, {}},
    {"nohup", {{SIGHUP}, {}, {SIGUSR1}}, {SIGHUP}},
    {"background_job", {{SIGINT, SIGQUIT}, {}, {SIGHUP, SIGWINCH}}, {SIGINT, SIGQUIT}},
    // SIGTTOU the pager leaves alone, SIGUSR1 it would handle, SIGPIPE it
    // would end by.
    {"left_alone_and_handled",
     {{SIGTTOU, SIGUSR1, SIGPIPE}, {}, {SIGTSTP}},
     {SIGTTOU, SIGUSR1, SIGPIPE}},
    // Taken over by the pager, and at their defaults for a command too.
    {"child_and_continue", {{SIGCHLD, SIGCONT}, {}, {SIGALRM}}, {}},
    // A mask the pager was started with is not handed on either, nor does it
    // keep the pager from seeing the command end.
    {"started_blocked", {{}, {SIGCHLD, SIGCONT, SIGHUP, SIGUSR1}, {}}, {}},
};

class CommandStart : public ::testing::TestWithParam<start_case> {};

TEST_P(CommandStart, NothingBlockedAndOnlyWhatWasIgnoredAtStartIgnored)
{
    const start_case& c = GetParam();
    scratch s;
    std::string report = s.path("status");
    // What the shell the pager started hands on to a program it becomes
    // (the shell's own mask, while it waits for a program it forked, is not
    // the pager's doing).
    pid_t pager = start_pager(c.setup, "exec cat /proc/self/status >" + report);
    int status = wait_for_pager(pager);
    ASSERT_NE(status, -1) << "the pager did not come back from the command";
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
    std::string text = read_file(report);
    ASSERT_NE(text.find("\nSigBlk:"), std::string::npos) << text;
    EXPECT_EQ(mask_line(text, "SigBlk:"), 0u) << text;
    EXPECT_EQ(mask_line(text, "SigIgn:") & ~c_library_signals(), bits_of(c.ignored_by_command))
        << text;
}

INSTANTIATE_TEST_SUITE_P(Table, CommandStart, ::testing::ValuesIn(start_cases),
                         vellix_test::case_name<start_case>);

struct hang_up_case {
    const char* name;
    const char* before; // shell commands before the command (which is sleep) starts
    bool outlives_it;   // the command ignores SIGHUP
};

// A SIGHUP to the pager alone, as `kill -HUP` gives it (no terminal here:
// nothing hung up but the pager), while the command runs and has not got
// one of its own.
class HungUpDuringCommand : public ::testing::TestWithParam<hang_up_case> {};

TEST_P(HungUpDuringCommand, ThePagerEndsByItOnceTheCommandHasOrLeavesOneThatIgnoresIt)
{
    const hang_up_case& c = GetParam();
    scratch s;
    std::string pid_file = s.path("pid");
    pid_t pager =
        start_pager({}, std::string(c.before) + " echo $$ >" + pid_file + "; exec sleep 1000");
    pid_t command = wait_for_pid_file(pid_file);
    ASSERT_GT(command, 0) << "the command did not start";
    kill(pager, SIGHUP);
    int status = wait_for_pager(pager);
    bool command_gone = gone(command);
    if (!command_gone)
        kill(command, SIGKILL);
    ASSERT_NE(status, -1) << "the pager still waits for the command";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP) << "wait status " << status;
    if (c.outlives_it) {
        EXPECT_FALSE(command_gone) << "a command that ignores the hang-up was ended";
        return;
    }
    EXPECT_TRUE(command_gone) << "the pager ended before its command";
}

const hang_up_case hang_up_cases[] = {
    {"passed_on", "", false},
    {"ignored_by_command", "trap '' HUP;", true},
};

INSTANTIATE_TEST_SUITE_P(Table, HungUpDuringCommand, ::testing::ValuesIn(hang_up_cases),
                         vellix_test::case_name<hang_up_case>);

} // namespace
