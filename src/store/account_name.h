// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

namespace konto {

// Whether a stored name is one that an account can have, the rule both
// stores load by: one line of at most kLineCapacity characters (the longest
// line the creation dialog reads), where a UTF-8 sequence counts as one
// character and any other byte as one, so that a name the Windows program
// stored in UTF-8 loads on every system.
bool isAccountName(std::string_view name);

}  // namespace konto
