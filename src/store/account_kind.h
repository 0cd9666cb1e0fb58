// SPDX-License-Identifier: MIT
#pragma once

namespace konto {

// How an account was opened; kept by the stores for the people who read
// them, the list itself does not tell the two apart.
enum class AccountKind { kSimple, kExtended };

}  // namespace konto
