// SPDX-License-Identifier: MIT
#include "program/command_line.h"

#include <string>
#include <string_view>
#include <vector>

namespace konto {

namespace {

// Reads the arguments in one pass from left to right, then checks how they combine and picks the
// action. The first fault ends the parse with a usage error. Rules that span several options wait
// until the loop is done, so the order in which options are given does not matter to them.
constexpr std::string_view kShortFile = "-f";
constexpr std::string_view kLongFile = "--file";
constexpr std::string_view kLongFileWithValue = "--file=";
constexpr std::string_view kLongServer = "--server";
constexpr std::string_view kLongServerWithValue = "--server=";
constexpr std::string_view kInit = "--init";
constexpr std::string_view kShortHelp = "-h";
constexpr std::string_view kLongHelp = "--help";
constexpr std::string_view kVersion = "--version";
constexpr std::string_view kCheck = "--check";
constexpr char kOptionStart = '-';

std::string usageError(std::string_view what) {
  std::string message(kProgramName);
  message += ": ";
  message += what;
  message += "\nMehr dazu mit: kontoverwaltung --help\n";
  return message;
}

std::string quoted(std::string_view argument) {
  return "\"" + std::string(argument) + "\"";
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  bool help = false;
  bool version = false;
  bool check = false;
  // Changes the result by reference and returns a copy of it, so a caller can simply return
  // fail(...). Clearing the file, the server and init keeps half-read values out of a usage error.
  const auto fail = [&line](std::string_view what) {
    line.action = CommandLine::Action::kUsageError;
    line.hasFile = false;
    line.file.clear();
    line.hasServer = false;
    line.server.clear();
    line.init = false;
    line.error = usageError(what);
    return line;
  };
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (argument == kShortFile || argument == kLongFile ||
        argument.starts_with(kLongFileWithValue)) {
      if (line.hasFile) {
        return fail("die Kontodatei ist doppelt angegeben (" + quoted(argument) + ")");
      }
      // The joined form is not tested for a leading '-': "--file=-x" names the file "-x", and
      // "--file=" gives an empty name.
      if (argument.starts_with(kLongFileWithValue)) {
        line.file = argument.substr(kLongFileWithValue.size());
      } else if (i + 1 == arguments.size() || arguments[i + 1].starts_with(kOptionStart)) {
        return fail("nach " + quoted(argument) + " fehlt der Name der Kontodatei");
      } else {
        // The increment consumes the value; otherwise the next pass would refuse it as an unknown
        // argument.
        line.file = arguments[++i];
      }
      line.hasFile = true;
    } else if (argument == kLongServer || argument.starts_with(kLongServerWithValue)) {
      if (line.hasServer) {
        return fail("der Kontoserver ist doppelt angegeben (" + quoted(argument) + ")");
      }
      if (argument.starts_with(kLongServerWithValue)) {
        line.server = argument.substr(kLongServerWithValue.size());
      } else if (i + 1 == arguments.size() || arguments[i + 1].starts_with(kOptionStart)) {
        return fail("nach " + quoted(argument) + " fehlt die Verbindungsangabe des Kontoservers");
      } else {
        line.server = arguments[++i];
      }
      // A flag of its own, because an empty text is a valid connection: "--server=" sets hasServer
      // and leaves server empty.
      line.hasServer = true;
    } else if (argument == kInit) {
      if (line.init) {
        return fail("die Option " + quoted(argument) + " ist doppelt angegeben");
      }
      line.init = true;
    } else if (argument == kShortHelp || argument == kLongHelp) {
      if (help) {
        return fail("die Option " + quoted(argument) + " ist doppelt angegeben");
      }
      help = true;
    } else if (argument == kVersion) {
      if (version) {
        return fail("die Option " + quoted(argument) + " ist doppelt angegeben");
      }
      version = true;
    } else if (argument == kCheck) {
      if (check) {
        return fail("die Option " + quoted(argument) + " ist doppelt angegeben");
      }
      check = true;
    } else if (argument.starts_with(kOptionStart)) {
      return fail("unbekannte Option " + quoted(argument));
    } else {
      return fail("unbekanntes Argument " + quoted(argument));
    }
  }
  if (line.hasFile && line.hasServer) {
    return fail("die Kontodatei und der Kontoserver schliessen einander aus");
  }
  if (line.init && !line.hasServer) {
    return fail("\"--init\" richtet eine Datenbank ein und braucht \"--server\"");
  }
  // Decided after the checks above, so "--help --init" without a server is still a usage error.
  if (help) {
    line.action = CommandLine::Action::kHelp;
  } else if (version) {
    line.action = CommandLine::Action::kVersion;
  } else if (check) {
    // Not reached with help or version, so "--check --help" needs no file. "--server=x --check"
    // fails here, since a server is no file.
    if (!line.hasFile) {
      return fail("zu " + quoted(kCheck) + " fehlt die Kontodatei (-f DATEI)");
    }
    line.action = CommandLine::Action::kCheck;
  }
  return line;
}

}  // namespace konto
