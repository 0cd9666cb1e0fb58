// SPDX-License-Identifier: MIT
#pragma once

// The program room: the command line and the run that the other rooms make
// up. What stays true: the exit status is 0 for every run that ends by
// choice 3 or the end of the input, 1 when the account file or the server
// fails (or the check finds the file unsound), 2 for a command line it
// does not understand, before any file is touched.

#include <string>
#include <vector>

namespace konto {

class Console;
struct CommandLine;

// Exit statuses beyond the run's 0: a store (the account file or the
// server) that cannot be used or stops the run, and a command line that is
// not understood.
inline constexpr int kStatusFileFailed = 1;
inline constexpr int kStatusUsageError = 2;

// The whole program on the arguments after its name: the usage text, the
// version, a usage error (status 2, before any file is touched), the check
// of an account file (status 0 when it is sound, 1 otherwise), the set-up
// of a server's database, or the clerk's run, in memory, on an account
// file or on a server. A file or server that cannot be used, a change that
// cannot be saved, or an end that leaves the file complete only together
// with its log, is reported in German on standard error and ends the
// program with status 1; --server in a build without the server store ends
// with status 2.
int runProgram(const std::vector<std::string>& arguments);

// The clerk's run of a command line's kRun on `console`: in memory, or on
// the account file that the line names. What went wrong with the file is
// put in `failure`, one German line for each thing, each ending with a line
// break, and the run then ends with kStatusFileFailed. Everything the run
// prints goes to the console, flushed when it returns.
int runClerk(Console& console, const CommandLine& line, std::string& failure);

}  // namespace konto
