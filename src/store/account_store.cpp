#include "store/account_store.h"

namespace konto {

AccountStore::Outcome AccountStore::openOnServer(std::string_view name, std::int32_t number,
                                                 float balance, float creditLimit,
                                                 AccountKind kind) {
  scratch = Account(name, number, balance, creditLimit);
  return server->open(scratch, kind);
}

}  // namespace konto
