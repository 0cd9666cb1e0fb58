#pragma once

#include <string>
#include <vector>

namespace konto {

// Exit statuses beyond the run's 0: a store (the account file or the
// server) that cannot be used or stops the run, and a command line that is
// not understood.
inline constexpr int kStatusFileFailed = 1;
inline constexpr int kStatusUsageError = 2;

// The whole program on the arguments after its name: the usage text, the
// version, a usage error (status 2, before any file is touched), the set-up
// of a server's database, or the clerk's run, in memory, on an account
// file or on a server. A file or server that cannot be used, or a change
// that cannot be saved, is reported in German on standard error and ends
// the program with status 1; --server in a build without the server store
// ends with status 2.
int runProgram(const std::vector<std::string>& arguments);

}  // namespace konto
