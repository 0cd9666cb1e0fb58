#include "dialogs/customer_access.h"

#include <gtest/gtest.h>

#include "accounts/account_list.h"
#include "console_session.h"

namespace {

using Session = konto::ConsoleSession;

TEST(CustomerAccess, ReadsOneLineSilently) {
  for (const char* typed : {"1001\nnext", "abc\nnext", "1001 und mehr\nnext", "12abc\nnext"}) {
    SCOPED_TRACE(typed);
    Session s(typed);
    konto::AccountList list;
    konto::runCustomerAccess(s.console, list);
    EXPECT_EQ(s.screen(), "");
    EXPECT_FALSE(s.console.hasFailed());
    EXPECT_EQ(s.rest(), "next");
  }
}

}  // namespace
