// Starting a program: the DOS services the command runner uses, turned into
// a POSIX command interpreter call.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "machine/dos.h"
#include "machine/posix/output.h"
#include "machine/posix/signals.h"
#include "machine/posix/state.h"
#include "machine/posix/terminal.h"
#include "machine/posix/wait.h"
#include "machine/program_search.h"

namespace {

constexpr std::uint16_t most_paragraphs = 0xFFFF;

// What DOS's EXEC would have said for the reason the start failed.
int exec_error_code(int error)
{
    switch (error) {
    case ENOENT:
        return 2; // file not found
    case ENOTDIR:
        return 3; // path not found
    case EACCES:
    case EPERM:
        return 5; // access denied
    case ENOMEM:
        return 8; // not enough memory
    case E2BIG:
        return 10; // bad environment
    case ENOEXEC:
        return 11; // bad format
    default:
        return 31; // general failure
    }
}

// The command line inside a command tail: the count byte, that many
// characters ("/C " and the line), then CR.
std::string command_line_of(const std::uint8_t* tail)
{
    std::string text(reinterpret_cast<const char*>(tail + 1), tail[0]);
    if (text.size() >= 3 && text[0] == dos_switch_char() && (text[1] == 'C' || text[1] == 'c') &&
        text[2] == ' ')
        return text.substr(3);
    return text;
}

struct spawn_attributes {
    posix_spawnattr_t attr;
    bool ready;

    spawn_attributes() { ready = posix_spawnattr_init(&attr) == 0; }
    ~spawn_attributes()
    {
        if (ready)
            posix_spawnattr_destroy(&attr);
    }
    spawn_attributes(const spawn_attributes&) = delete;
    spawn_attributes& operator=(const spawn_attributes&) = delete;
};

// Starts the program; 0 or an errno value.
int start(const char* program, char* const argv[], pid_t* child)
{
    spawn_attributes attributes;
    if (!attributes.ready)
        return ENOMEM;
    // The command starts with nothing blocked, whatever the pager has
    // blocked now, and every signal at its default action but those ignored
    // when the pager started: the system keeps an ignored signal ignored
    // across the start, and the attributes put every other one back.
    sigset_t defaults = signals_for_child_default();
    sigset_t nothing_blocked;
    sigemptyset(&nothing_blocked);
    posix_spawnattr_setsigdefault(&attributes.attr, &defaults);
    posix_spawnattr_setsigmask(&attributes.attr, &nothing_blocked);
    posix_spawnattr_setflags(&attributes.attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    return posix_spawn(child, program, nullptr, &attributes.attr, argv, environ);
}

// Once a hang-up has come while a command runs: how long the command has to
// end by itself before the pager passes the hang-up on (a shell above the
// pager passes it on to its whole job, the command with it, and the system
// gives it to the terminal's foreground group once the session's leader has
// ended: a command that got it so is not to get it twice), and how long
// after passing it on the pager waits before it ends without the command.
constexpr auto own_end_grace = std::chrono::milliseconds(500);
constexpr auto passed_on_grace = std::chrono::seconds(2);

bool hang_up_came()
{
    return posix.signals.hang_up != 0 || terminal_hung_up();
}

// The terminal gone, the hang-up goes to the whole process group the command
// runs in, as the system gives it to the terminal's foreground group: the
// processes an interpreter started for a pipeline are in it too, and so is
// the pager, which has its hang-up already. A SIGHUP
// from someone else, the terminal still there, goes to the command alone, and
// to the group it made its own (a shell with job control) if it did.
void pass_hang_up_on(pid_t child)
{
    pid_t group = getpgid(child);
    if (terminal_hung_up() && group > 0) {
        kill(-group, SIGHUP);
        return;
    }
    kill(child, SIGHUP);
    if (group == child)
        kill(-group, SIGHUP);
}

// Until the command has ended, or a hang-up has ended the wait for it;
// whether a hang-up came. The command has the terminal meanwhile: the
// pager's own signals are acted on once it is over. A hang-up is the
// command's business first, but it does not keep the pager: a command that
// outlives it (under nohup, or trapping it) is left to run, as a shell that
// is hung up leaves it.
bool wait_for(pid_t child)
{
    using clock = std::chrono::steady_clock;
    enum class stage { running, hung_up, passed_on };
    stage at = stage::running;
    clock::time_point until{};
    int status = 0;
    for (;;) {
        wait_request request{.child = true, .act = false, .watch_terminal = false};
        if (at == stage::running) {
            // The terminal's hang-up wakes the wait, as a SIGHUP does.
            request.fd = terminal_lost() ? -1 : terminal_fd();
            request.events = 0;
        } else {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(until - clock::now());
            request.timeout_ms = static_cast<int>(std::max<std::int64_t>(left.count(), 0));
        }
        long result = blocking_call(request, [&]() -> long {
            pid_t ended = waitpid(child, &status, WNOHANG);
            if (ended != 0)
                return ended; // the child, or -1 when it cannot be waited for
            if (at == stage::running && !hang_up_came()) {
                errno = EAGAIN; // still running
                return -1;
            }
            return 0; // still running, and the hang-up's clock decides
        });
        if (result != 0)
            return at != stage::running || hang_up_came();
        if (at == stage::running) {
            at = stage::hung_up;
            until = clock::now() + own_end_grace;
        } else if (clock::now() < until) {
            continue;
        } else if (at == stage::hung_up) {
            pass_hang_up_on(child);
            at = stage::passed_on;
            until = clock::now() + passed_on_grace;
        } else {
            return true;
        }
    }
}

bool is_program(const std::string& path)
{
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           access(path.c_str(), X_OK) == 0;
}

} // namespace

const char* const* dos_environment()
{
    // The PC system set COMSPEC before any program ran; a POSIX system names
    // the user's interpreter in SHELL instead. The commands themselves are
    // given the environment as the user set it, without a COMSPEC of ours.
    posix.environment_text = pc_environment(environ, is_program);
    posix.environment.clear();
    for (const std::string& entry : posix.environment_text)
        posix.environment.push_back(entry.c_str());
    posix.environment.push_back(nullptr);
    return posix.environment.data();
}

bool dos_program_on_path(const char* name)
{
    const char* path = std::getenv("PATH");
    std::string default_path;
    if (!path) {
        // What the system's own search uses when PATH is not set.
        std::size_t size = confstr(_CS_PATH, nullptr, 0);
        default_path.resize(size);
        if (size > 0)
            confstr(_CS_PATH, default_path.data(), size);
        default_path.resize(size > 0 ? size - 1 : 0);
        path = default_path.c_str();
    }
    return found_on_path(path, name, is_program);
}

char dos_switch_char()
{
    return '/';
}

bool dos_allocate(std::uint16_t paragraphs, std::uint16_t* largest_free)
{
    // Nothing is set aside: the answer only says whether the machine has
    // that much memory free.
    long pages = sysconf(_SC_AVPHYS_PAGES);
    long page_size = sysconf(_SC_PAGESIZE);
    std::uint64_t available = most_paragraphs;
    if (pages > 0 && page_size > 0)
        available = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size) / 16;
    if (available > most_paragraphs)
        available = most_paragraphs;
    if (available >= paragraphs)
        return true;
    if (largest_free)
        *largest_free = static_cast<std::uint16_t>(available);
    return false;
}

int dos_exec(const char* program, const std::uint8_t* command_tail)
{
    std::string line = command_line_of(command_tail);
    std::string name = program;
    std::string option = "-c";
    // "command" is what DOS's interpreter is called: asking for it means an
    // interactive interpreter, here the program itself with no arguments.
    // Anything else is a command for the interpreter, which on POSIX takes
    // -c where the PC's took /C.
    char* interactive[] = {name.data(), nullptr};
    char* one_command[] = {name.data(), option.data(), line.data(), nullptr};
    char* const* argv = line == "command" ? interactive : one_command;

    output_settle();
    bool had_terminal = terminal_in_foreground();
    terminal_restore();
    signals_hand_over();
    pid_t child = -1;
    int error = start(program, argv, &child);
    bool hung_up = error == 0 && wait_for(child);
    signals_take_back();
    if (hung_up) {
        // The window closed, or someone hung up on the pager: it ends as a
        // hang-up ends it, whether or not the command has.
        if (terminal_hung_up())
            end_terminal_lost();
        terminal_foreground_back(child, had_terminal);
        end_by_signal(posix.signals.ending != 0 ? posix.signals.ending : SIGHUP);
    }
    terminal_foreground_back(child, had_terminal);
    act_on_signals();
    take_terminal(false);
    return error == 0 ? 0 : exec_error_code(error);
}
