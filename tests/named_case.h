// Table-driven tests whose cases carry a `name`: the name is what a listing
// shows and what a parameterised test is called.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace vellix_test {

// Found for a file's own case types through `using vellix_test::PrintTo;`
// in that file's namespace, so a listing shows the name, not a dump of bytes.
// Laid out by hand: clang-format 14 breaks a requires clause over four lines.
// clang-format off
template <typename Case>
    requires requires(const Case& c) { c.name; }
// clang-format on
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

template <typename Case> std::string case_name(const ::testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

} // namespace vellix_test
