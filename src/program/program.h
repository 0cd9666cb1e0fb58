#pragma once

// The program room: the command line and the run that the other rooms make
// up. What stays true: the exit status is 0 for every run that ends by
// choice 3 or the end of the input, 1 when the account file fails, 2 for a
// command line it does not understand, before any file is touched.

#include <string>
#include <vector>

namespace konto {

// Exit statuses beyond the run's 0.
inline constexpr int kStatusFileFailed = 1;
inline constexpr int kStatusUsageError = 2;

// The whole program on the arguments after its name: the usage text, the
// version, a usage error (status 2, before any file is touched), or the
// clerk's run, in memory or on an account file. A file that cannot be
// opened or loaded, or a change that cannot be saved, is reported in German
// on standard error and ends the program with status 1.
int runProgram(const std::vector<std::string>& arguments);

}  // namespace konto
