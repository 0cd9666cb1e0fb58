// SPDX-License-Identifier: MIT
#include "program/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace konto {
namespace {

using Action = CommandLine::Action;

// Feeds argument lists to parseCommandLine and compares each field of the result, once for
// accepted lines and once for mistakes. An accepted line yields an action plus the file or server
// it names, and an empty error. A mistake yields kUsageError and the exact German message, with
// neither file nor server marked as given. The parser gets the arguments as plain strings and
// hands everything back in the returned value, so the rows need no setup and do not affect each
// other.
struct LineCase {
  std::vector<std::string> arguments;
  Action action;
  bool hasFile;
  std::string file;
  // The defaults let rows without a server stop after file. The flag is separate from the text
  // because an empty server is a valid choice: "--server=" must give hasServer true and server "",
  // which the text alone could not tell from no server at all.
  bool hasServer = false;
  std::string server = "";
  bool init = false;
};

// Only the first equals sign separates option from value, so "--file=a=b c" names the file "a=b
// c". Help wins over version and over check wherever it stands, yet the other options are still
// read: "--check --file=konten.db --help" gives kHelp with the file set. "--init" is a flag beside
// the action, which stays kRun.
TEST(CommandLine, EveryFormOfTheOptions) {
  const LineCase cases[] = {
      {{}, Action::kRun, false, ""},
      {{"-f", "konten.db"}, Action::kRun, true, "konten.db"},
      {{"--file", "konten.db"}, Action::kRun, true, "konten.db"},
      {{"--file=konten.db"}, Action::kRun, true, "konten.db"},
      {{"--file=a=b c"}, Action::kRun, true, "a=b c"},
      {{"-f", "J\xC3\xBCrgen/konten.db"}, Action::kRun, true, "J\xC3\xBCrgen/konten.db"},
      // An empty name is a file that cannot be opened, not a usage error.
      {{"--file="}, Action::kRun, true, ""},
      {{"-f", ""}, Action::kRun, true, ""},
      {{"-h"}, Action::kHelp, false, ""},
      {{"--help"}, Action::kHelp, false, ""},
      {{"--version"}, Action::kVersion, false, ""},
      {{"--version", "--help"}, Action::kHelp, false, ""},
      {{"-f", "konten.db", "--version"}, Action::kVersion, true, "konten.db"},
      {{"--check", "-f", "konten.db"}, Action::kCheck, true, "konten.db"},
      {{"--file=konten.db", "--check"}, Action::kCheck, true, "konten.db"},
      {{"--check", "--file=konten.db", "--help"}, Action::kHelp, true, "konten.db"},
      {{"--server", "host=bank dbname=konten"},
       Action::kRun,
       false,
       "",
       true,
       "host=bank dbname=konten"},
      {{"--server=postgresql://schalter3@bank/konten"},
       Action::kRun,
       false,
       "",
       true,
       "postgresql://schalter3@bank/konten"},
      // libpq's defaults and environment.
      {{"--server", ""}, Action::kRun, false, "", true, ""},
      {{"--server="}, Action::kRun, false, "", true, ""},
      {{"--init", "--server", "dbname=konten"},
       Action::kRun,
       false,
       "",
       true,
       "dbname=konten",
       true},
      {{"--server", "dbname=konten", "--help"}, Action::kHelp, false, "", true, "dbname=konten"},
  };
  for (const auto& c : cases) {
    // The rows carry no description, so the argument list itself identifies a failing one.
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const CommandLine line = parseCommandLine(c.arguments);
    EXPECT_EQ(line.action, c.action);
    EXPECT_EQ(line.hasFile, c.hasFile);
    EXPECT_EQ(line.file, c.file);
    EXPECT_EQ(line.hasServer, c.hasServer);
    EXPECT_EQ(line.server, c.server);
    EXPECT_EQ(line.init, c.init);
    EXPECT_EQ(line.error, "");
  }
}

// The message leaves out the closing hint, which is the same for each row and is added in the
// comparison.
struct ErrorCase {
  std::vector<std::string> arguments;
  std::string message;
};

// The message quotes the argument as typed, so a repeated file shows up as "--file=b.db" in one
// form and as plain "-f" in the other. Two spellings of one option count as the same: "-h --help"
// is a repetition, reported under the second spelling. Repeating "-f a.db" is refused even though
// both name the same file. A short option takes its value only as the next argument, which makes
// "-fkonten.db" an unknown option.
TEST(CommandLine, AMistakeNamesTheArgumentAndPointsToHelp) {
  // The leading newline puts the hint on a line of its own below the message.
  const std::string help = "\nMehr dazu mit: kontoverwaltung --help\n";
  const ErrorCase cases[] = {
      {{"-x"}, "kontoverwaltung: unbekannte Option \"-x\""},
      {{"--files=a"}, "kontoverwaltung: unbekannte Option \"--files=a\""},
      {{"-fkonten.db"}, "kontoverwaltung: unbekannte Option \"-fkonten.db\""},
      {{"konten.db"}, "kontoverwaltung: unbekanntes Argument \"konten.db\""},
      {{"-f", "a.db", "b.db"}, "kontoverwaltung: unbekanntes Argument \"b.db\""},
      {{"-f"}, "kontoverwaltung: nach \"-f\" fehlt der Name der Kontodatei"},
      {{"--file"}, "kontoverwaltung: nach \"--file\" fehlt der Name der Kontodatei"},
      // A typo in the next option is not taken for a file name.
      {{"-f", "--help"}, "kontoverwaltung: nach \"-f\" fehlt der Name der Kontodatei"},
      {{"-f", "a.db", "--file=b.db"},
       "kontoverwaltung: die Kontodatei ist doppelt angegeben (\"--file=b.db\")"},
      {{"-f", "a.db", "-f", "a.db"},
       "kontoverwaltung: die Kontodatei ist doppelt angegeben (\"-f\")"},
      {{"-h", "--help"}, "kontoverwaltung: die Option \"--help\" ist doppelt angegeben"},
      {{"--version", "--version"},
       "kontoverwaltung: die Option \"--version\" ist doppelt angegeben"},
      {{"--check"}, "kontoverwaltung: zu \"--check\" fehlt die Kontodatei (-f DATEI)"},
      {{"--check", "-f", "a.db", "--check"},
       "kontoverwaltung: die Option \"--check\" ist doppelt angegeben"},
      {{"--server"},
       "kontoverwaltung: nach \"--server\" fehlt die Verbindungsangabe des Kontoservers"},
      {{"--server", "a", "--server=b"},
       "kontoverwaltung: der Kontoserver ist doppelt angegeben (\"--server=b\")"},
      {{"--server", "a", "-f", "k.db"},
       "kontoverwaltung: die Kontodatei und der Kontoserver schliessen einander aus"},
      {{"--file=k.db", "--server="},
       "kontoverwaltung: die Kontodatei und der Kontoserver schliessen einander aus"},
      {{"--init"},
       "kontoverwaltung: \"--init\" richtet eine Datenbank ein und braucht \"--server\""},
      {{"--init", "-f", "k.db"},
       "kontoverwaltung: \"--init\" richtet eine Datenbank ein und braucht \"--server\""},
      {{"--server", "a", "--init", "--init"},
       "kontoverwaltung: die Option \"--init\" ist doppelt angegeben"},
      // A mistake wins over help, so that it is seen.
      {{"--help", "-x"}, "kontoverwaltung: unbekannte Option \"-x\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const CommandLine line = parseCommandLine(c.arguments);
    EXPECT_EQ(line.action, Action::kUsageError);
    // This holds even where a valid file came before the mistake: "-f a.db b.db" fails at b.db,
    // and a.db must not be reported as given. The same goes for the server in "--server a
    // --server=b".
    EXPECT_FALSE(line.hasFile);
    EXPECT_FALSE(line.hasServer);
    EXPECT_EQ(line.error, c.message + help);
  }
}

}  // namespace
}  // namespace konto
