// What the POSIX tests on a pseudo-terminal share: the output modes its line
// discipline may have, and reading what its master was given.
#pragma once

#include <string>

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace vellix_test {

struct output_mode_case {
    const char* name;
    tcflag_t set;   // output flags the terminal has
    tcflag_t clear; // and those it has not
};

inline constexpr output_mode_case output_modes[] = {
    {"TheTerminalAddsTheCr", OPOST | ONLCR, 0},
    {"NoCrLfOfItsOwn", OPOST, ONLCR},
    {"NoOutputProcessing", ONLCR, OPOST},
};

// A pseudo-terminal whose line discipline has this output mode; false when
// none can be had.
inline bool open_in_mode(const output_mode_case& mode, int& master, int& slave)
{
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        return false;
    termios attributes{};
    tcgetattr(slave, &attributes);
    attributes.c_oflag = (attributes.c_oflag | mode.set) & ~mode.clear;
    tcsetattr(slave, TCSANOW, &attributes);
    return true;
}

// What the master reads once the writes are done: everything there, and
// nothing after a pause.
inline std::string read_all(int master)
{
    std::string got;
    char buffer[4096];
    pollfd ready{master, POLLIN, 0};
    while (poll(&ready, 1, 200) > 0) {
        const long size = read(master, buffer, sizeof buffer);
        if (size <= 0)
            break;
        got.append(buffer, static_cast<std::size_t>(size));
    }
    return got;
}

} // namespace vellix_test
