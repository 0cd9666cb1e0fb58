// SPDX-License-Identifier: MIT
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
#include "store/account_store.h"
#include "store/server_store.h"
#include "terminal/terminal.h"

namespace konto {

namespace {

std::string failureLine(std::string_view failure) {
  std::string message(kProgramName);
  message += ": ";
  message += failure;
  message += '\n';
  return message;
}

void reportFailure(std::string_view failure) {
  writeStandardError(failureLine(failure));
}

constexpr std::string_view kNoServerStore =
    "der Kontoserver (--server) ist in diesem Programm nicht enthalten; es haelt die Konten "
    "im Speicher oder in einer Kontodatei (--file).";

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
    reportFailure(file.failure());
  } else {
    writeToOutput(streams, report);
  }
  return sound ? 0 : kStatusFileFailed;
}

}  // namespace

// One call of the main menu serves the run in memory and the run on a
// file. The list is made after the file, so that it is released first, while
// the file it was loaded from still stands.
int runClerk(Console& console, const CommandLine& line, std::string& failure) {
  AccountFile file;
  AccountList list;
  if (line.hasFile && !file.open(line.file, list)) {
    failure = failureLine(file.failure());
    return kStatusFileFailed;
  }
  const int status = runMainMenu(console, list, line.hasFile ? &file : nullptr);
  if (line.hasFile && !file.close()) {
    failure = failureLine(file.failure());
    return kStatusFileFailed;
  }
  return status;
}

namespace {

// The clerk's run on a server, which is reached and checked before the
// main menu appears; or, with --init, the set-up of its database. Cold, so
// that it is compiled small: inlining into it used up the growth that the
// optimisation across units allows, and the menus' writes were then left
// as calls.
[[gnu::cold, gnu::noinline]] int runOnServer(const CommandLine& line) {
  ServerStore server;
  if (line.init) {
    std::string report;
    if (!server.initialize(line.server, report)) {
      reportFailure(server.failure());
      return kStatusFileFailed;
    }
    StandardStreams streams;
    writeToOutput(streams, report);
    return 0;
  }
  if (!server.connect(line.server)) {
    reportFailure(server.failure());
    return kStatusFileFailed;
  }
  StandardStreams streams;
  Console console(streams.in(), streams.out(), streams.terminal());
  AccountStore store(server);
  const int status = runMainMenu(console, store);
  console.flush();
  if (server.hasStopped()) {
    reportFailure(server.failure());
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
    case CommandLine::Action::kCheck:
      return checkFile(line);
    case CommandLine::Action::kRun:
      break;
  }
  if (line.hasServer) {
    if (!ServerStore::available()) {
      reportFailure(kNoServerStore);
      return kStatusUsageError;
    }
    return runOnServer(line);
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
