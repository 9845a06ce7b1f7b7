// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// Tables of cases for parameterised tests: each case a struct whose member Name names it.

namespace TestCases {

/// Names each case in the list of tests after its member Name, for INSTANTIATE_TEST_SUITE_P.
inline constexpr auto ByName = [](const auto& Info) { return std::string(Info.param.Name); };

} // namespace TestCases
