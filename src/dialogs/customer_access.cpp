#include "dialogs/customer_access.h"

#include <cstdint>

#include "accounts/account_list.h"
#include "console/console.h"
#include "dialogs/dialog_support.h"

namespace konto {

void runCustomerAccess(Console& console, AccountList& /*list*/) {
  std::int32_t number = 0;
  readAccountNumberLine(console, number);
}

}  // namespace konto
