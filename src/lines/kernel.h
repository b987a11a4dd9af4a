// The line engine's kernels: ways to walk a line (walk.h) that differ only in
// how fast they copy runs of plain bytes. The reference takes one byte at a
// time and is there in every build; the others use a processor's vector
// instructions, each in a file of its own. One is chosen once, at start-up,
// from the processor and from VELLIX_KERNEL (a diagnostic setting that forces
// one by name), and every walk goes through it.
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "lines/walk.h"

namespace lines {

using walk_way = walk_result (*)(const line_rules& rules, const walk_text& text, int column,
                                 int lines_most, unsigned char* out, std::size_t room);

struct kernel {
    const char* name;    // as VELLIX_KERNEL names it
    bool (*available)(); // whether this processor has its instructions
    walk_way walk;
};

// Every kernel this build has, the simplest first: the reference, then the
// vector ones from the narrowest. The best a processor has is the last it
// has of these.
std::span<const kernel> kernels();

// The kernels of this build that this processor has, by name, comma-separated.
std::string kernels_available();

// The line engine's state: the kernel in use.
struct engine_state {
    const kernel* chosen = nullptr; // none until chosen: the reference then
};
extern engine_state engine;

// Chooses the kernel named (null or empty: the one chosen before, else the
// best this processor has).
// False, with the reason in the system's words, when this build has no kernel
// of that name or this processor lacks its instructions; the choice is then
// left as it was.
bool choose_kernel(const char* name, std::string& why);

// The chosen kernel's walk.
inline walk_result walk_line(const line_rules& rules, const walk_text& text, int column,
                             int lines_most, unsigned char* out, std::size_t room)
{
    return (engine.chosen ? engine.chosen->walk : kernels()[0].walk)(rules, text, column,
                                                                     lines_most, out, room);
}

} // namespace lines
