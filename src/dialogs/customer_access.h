#pragma once

namespace konto {

class AccountList;
class Console;

// Main-menu choice 2: reads an account number line, with no prompt.
void runCustomerAccess(Console& console, AccountList& list);

}  // namespace konto
