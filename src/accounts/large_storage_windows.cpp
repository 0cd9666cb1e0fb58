// SPDX-License-Identifier: MIT
// The large-page advice on Windows.

#include "accounts/large_storage.h"

namespace konto {

// Large pages on Windows need a privilege that a clerk's account does not
// hold, and must be allocated as such from the start: the small pages stay.
void adviseLargePages(void* start, std::size_t size) {
  (void)start;
  (void)size;
}

}  // namespace konto
