#include "program/program.h"

#include <string>
#include <string_view>
#include <vector>

#include "accounts/account_list.h"
#include "console/console.h"
#include "dialogs/main_menu.h"
#include "program/command_line.h"
#include "program/version.h"
#include "store/account_file.h"
#include "terminal/terminal.h"

namespace konto {

namespace {

void reportFailure(const AccountFile& file) {
  std::string message(kProgramName);
  message += ": ";
  message += file.failure();
  message += '\n';
  writeStandardError(message);
}

void writeToOutput(StandardStreams& streams, std::string_view text) {
  streams.out().write(text.data(), static_cast<std::streamsize>(text.size()));
  streams.out().flush();
}

// The clerk's run, in memory or on an account file, which is loaded before
// the main menu appears. One call of the main menu serves both, so that the
// run in memory is compiled as it was before there was a file.
int runClerk(const CommandLine& line) {
  // Made in this order so that the list goes first at the end, before the
  // console's buffers, as it always did.
  StandardStreams streams;
  Console console(streams.in(), streams.out(), streams.terminal());
  AccountFile file;
  AccountList list;
  if (line.hasFile && !file.open(line.file, list)) {
    reportFailure(file);
    return kStatusFileFailed;
  }
  const int status = runMainMenu(console, list, line.hasFile ? &file : nullptr);
  if (file.hasStopped()) {
    reportFailure(file);
    return kStatusFileFailed;
  }
  return status;
}

}  // namespace

int runProgram(const std::vector<std::string>& arguments) {
  const CommandLine line = parseCommandLine(arguments);
  switch (line.action) {
    case CommandLine::Action::kUsageError:
      writeStandardError(line.error);
      return kStatusUsageError;
    case CommandLine::Action::kHelp: {
      StandardStreams streams;
      writeToOutput(streams, kUsageText);
      return 0;
    }
    case CommandLine::Action::kVersion: {
      StandardStreams streams;
      writeToOutput(streams, buildVersionLine());
      return 0;
    }
    case CommandLine::Action::kRun:
      break;
  }
  return runClerk(line);
}

}  // namespace konto
