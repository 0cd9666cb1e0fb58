// SPDX-License-Identifier: MIT
// libFuzzer target: arbitrary bytes are the clerk's typing for a whole run
// of the program, from the main menu down to every dialog, on string
// streams. After each run it checks what must hold whatever was typed:
// - the run returned the exit status 0, and it ended for one of the two
//   reasons the program has, choice 3 (the farewell is the last text) or
//   the end of the input; a run that never returns is reported by libFuzzer
//   as a timeout;
// - the account list is well formed (see listFault).
// Invalid memory accesses, undefined behaviour and leaks of the run are
// reported by the sanitizers the target is built with.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "accounts/account_list.h"
#include "console/console.h"
#include "dialogs/main_menu.h"
#include "list_invariants.h"

namespace {

[[noreturn]] void fault(const std::string& what) {
  std::fprintf(stderr, "program_fuzzer: %s\n", what.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  std::ostringstream out;
  konto::Console console(in, out);
  konto::AccountList list;
  if (konto::runMainMenu(console, list) != 0) {
    fault("the exit status is not 0");
  }
  if (!console.inputEnded() && !out.view().ends_with(konto::kFarewell)) {
    fault("the run ended neither with the farewell nor at the end of the input");
  }
  const std::string listFault = konto::testing::listFault(list);
  if (!listFault.empty()) {
    fault(listFault);
  }
  return 0;
}
