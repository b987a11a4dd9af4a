// The one place that chooses the line engine's kernel.
#include <cstring>

#include "lines/kernel.h"

namespace lines {

walk_result walk_reference(const line_rules& rules, const walk_text& text, int column,
                           int lines_most, unsigned char* out, std::size_t room);

#if defined(__x86_64__) && defined(VELLIX_VECTORS)
bool has_sse2();
walk_result walk_sse2(const line_rules& rules, const walk_text& text, int column, int lines_most,
                      unsigned char* out, std::size_t room);
#endif

engine_state engine;

namespace {

bool always()
{
    return true;
}

// Order matters: choose_kernel keeps the last available entry, and walk_line falls back to the
// first while nothing is chosen, so the reference must stay at index 0.
const kernel all[] = {
    {"reference", always, walk_reference},
#if defined(__x86_64__) && defined(VELLIX_VECTORS)
    {"sse2", has_sse2, walk_sse2},
#endif
};

} // namespace

std::span<const kernel> kernels()
{
    return all;
}

std::string kernels_available()
{
    std::string names;
    for (const kernel& k : all) {
        if (!k.available())
            continue;
        if (!names.empty())
            names += ", ";
        names += k.name;
    }
    return names;
}

// The name must match an entry exactly, case included; why is written only on failure.
bool choose_kernel(const char* name, std::string& why)
{
    if (!name || !*name) {
        // An empty name also keeps a kernel that an earlier call forced by name.
        if (engine.chosen)
            return true; // chosen already (a test runs many programs in one process)
        // No break here: each available entry replaces the one before. With both built in, the
        // reference is stored first and sse2 then takes its place.
        for (const kernel& k : all)
            if (k.available())
                engine.chosen = &k;
        return true;
    }
    for (const kernel& k : all) {
        if (std::strcmp(k.name, name) != 0)
            continue;
        // Checked before the choice is stored, so walk_line never jumps to instructions the
        // processor lacks.
        if (!k.available()) {
            why = std::string("VELLIX_KERNEL names ") + name +
                  ", which this processor cannot run; it can run " + kernels_available() + ".";
            return false;
        }
        // The pointer stays valid because the table is static.
        engine.chosen = &k;
        return true;
    }
    why = std::string("VELLIX_KERNEL names no kernel: ") + name + "; this processor can run " +
          kernels_available() + ".";
    return false;
}

} // namespace lines
