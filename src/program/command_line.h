#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace konto {

// What the command line asks for. Free of I/O, so every form is tested as
// a table.
struct CommandLine {
  enum class Action { kRun, kCheck, kHelp, kVersion, kUsageError };
  Action action = Action::kRun;
  // With kRun: whether the accounts are kept in `file`; with kCheck always,
  // the file to check.
  bool hasFile = false;
  std::string file;
  // With kUsageError: the German message, naming the argument at fault and
  // pointing to --help, ending with a line break.
  std::string error;
};

inline constexpr std::string_view kProgramName = "kontoverwaltung";

// The usage text of --help, ending with a line break.
inline constexpr std::string_view kUsageText =
    "Aufruf: kontoverwaltung [-f DATEI | --file DATEI | --file=DATEI]\n"
    "        kontoverwaltung --check -f DATEI\n"
    "        kontoverwaltung -h | --help\n"
    "        kontoverwaltung --version\n"
    "\n"
    "Die Kontoverwaltung fuer den Bankschalter. Ohne Argumente leben alle Konten\n"
    "nur im Speicher und sind verloren, wenn das Programm endet.\n"
    "\n"
    "  -f, --file DATEI  die Konten in der Kontodatei DATEI (SQLite) halten: jede\n"
    "                    Aenderung ist gespeichert, bevor das Programm sie\n"
    "                    bestaetigt. Eine fehlende Datei wird angelegt (ihr\n"
    "                    Ordner muss existieren), eine vorhandene geladen.\n"
    "      --check       die Kontodatei nur pruefen, ohne sie zu aendern: jede\n"
    "                    Seite, die Tabellen, jedes Konto und die Buchungen\n"
    "                    gegen die Kontostaende; Status 0, wenn sie in Ordnung\n"
    "                    ist, sonst 1\n"
    "  -h, --help        diesen Text zeigen\n"
    "      --version     Name und Version des Programms zeigen\n";

// Reads the arguments after the program's name. Each option may be given
// once; -f and --file take the next argument as the file name, which must
// not start with '-' (write ./-name for such a file); --file=NAME takes the
// rest of its own argument, an empty one too. Help wins over the version,
// the version over the check, the check over the run; --check needs a
// file.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

}  // namespace konto
