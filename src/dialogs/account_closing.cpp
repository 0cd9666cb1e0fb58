#include "dialogs/account_closing.h"

#include <cstdint>

#include "accounts/account_list.h"
#include "console/console.h"
#include "console/screen.h"
#include "dialogs/dialog_support.h"
#include "store/account_file.h"

namespace konto {

void runAccountClosing(Console& console, AccountList& list, AccountFile* file) {
  clearScreen(console);
  console.write(kClosingHeader);
  std::int32_t number = 0;
  if (readAccountNumberLine(console, number)) {
    if (file != nullptr) {
      const Account* closing = list.find(number);
      if (closing != nullptr && !file->recordClosed(*closing)) {
        console.endInput();
        return;
      }
    }
    console.write(list.remove(number) ? kClosingDone : kClosingFailed);
  } else if (console.inputEnded()) {
    return;
  } else {
    console.write(kInvalidAccountNumber);
    console.write(kClosingFailed);
  }
  waitForKey(console);
}

}  // namespace konto
