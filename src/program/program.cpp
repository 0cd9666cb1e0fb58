#include "program/program.h"

#include <string>
#include <string_view>
#include <vector>

#include "accounts/account_list.h"
#include "console/console.h"
#include "dialogs/main_menu.h"
#include "program/command_line.h"
#include "store/account_file.h"
#include "terminal/terminal.h"

namespace konto {

namespace {

constexpr std::string_view kProgramVersion = "1.1";

std::string failureLine(const AccountFile& file) {
  std::string message(kProgramName);
  message += ": ";
  message += file.failure();
  message += '\n';
  return message;
}

void writeToOutput(StandardStreams& streams, std::string_view text) {
  streams.out().write(text.data(), static_cast<std::streamsize>(text.size()));
  streams.out().flush();
}

// The check of an account file: its report on standard output, a file that
// cannot be checked at all on standard error.
int checkFile(const CommandLine& line) {
  StandardStreams streams;
  AccountFile file;
  std::string report;
  const bool sound = file.verify(line.file, report);
  if (report.empty()) {
    writeStandardError(failureLine(file));
  } else {
    writeToOutput(streams, report);
  }
  return sound ? 0 : kStatusFileFailed;
}

}  // namespace

// One call of the main menu serves the run in memory and the run on a
// file, so that the run in memory is compiled as it was before there was a
// file. The list is made after the file, so that it goes first at the end,
// before the console's buffers, as it always did.
int runClerk(Console& console, const CommandLine& line, std::string& failure) {
  AccountFile file;
  AccountList list;
  if (line.hasFile && !file.open(line.file, list)) {
    failure = failureLine(file);
    return kStatusFileFailed;
  }
  const int status = runMainMenu(console, list, line.hasFile ? &file : nullptr);
  if (line.hasFile && !file.close()) {
    failure = failureLine(file);
    return kStatusFileFailed;
  }
  return status;
}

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
      writeToOutput(streams, std::string(kProgramName) + " " + std::string(kProgramVersion) +
                                 " (SQLite " + std::string(AccountFile::libraryVersion()) + ")\n");
      return 0;
    }
    case CommandLine::Action::kCheck:
      return checkFile(line);
    case CommandLine::Action::kRun:
      break;
  }
  StandardStreams streams;
  Console console(streams.in(), streams.out(), streams.terminal());
  std::string failure;
  const int status = runClerk(console, line, failure);
  console.flush();
  if (!failure.empty()) {
    writeStandardError(failure);
  }
  return status;
}

}  // namespace konto
