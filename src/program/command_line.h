// SPDX-License-Identifier: MIT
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
  // With kRun: whether the accounts are kept in `file`, or on the
  // PostgreSQL server that the connection text `server` names (a libpq
  // connection string or URI; empty for libpq's defaults). At most one of
  // the two. With kCheck the file to check.
  bool hasFile = false;
  std::string file;
  bool hasServer = false;
  std::string server;
  // With a server: set the database up instead of serving the clerk.
  bool init = false;
  // With kUsageError: the German message, naming the argument at fault and
  // pointing to --help, ending with a line break.
  std::string error;
};

inline constexpr std::string_view kProgramName = "kontoverwaltung";

// The usage text of --help, ending with a line break.
inline constexpr std::string_view kUsageText =
    "Aufruf: kontoverwaltung [-f DATEI | --file DATEI | --file=DATEI]\n"
    "        kontoverwaltung --check -f DATEI\n"
    "        kontoverwaltung --server VERBINDUNG | --server=VERBINDUNG\n"
    "        kontoverwaltung --server VERBINDUNG --init\n"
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
    "      --server VERBINDUNG\n"
    "                    die Konten in einer PostgreSQL-Datenbank halten, die\n"
    "                    alle Schalter einer Filiale teilen. VERBINDUNG ist eine\n"
    "                    Verbindungsangabe von libpq, etwa \"host=bankserver\n"
    "                    dbname=konten user=schalter3\" oder\n"
    "                    postgresql://schalter3@bankserver/konten; \"\" nimmt die\n"
    "                    Voreinstellungen. Die Umgebungsvariablen von libpq (PGHOST,\n"
    "                    PGDATABASE, ...) und ~/.pgpass gelten wie bei psql; das\n"
    "                    Passwort gehoert in ~/.pgpass, nicht auf die Befehlszeile.\n"
    "      --init        mit --server: eine leere Datenbank einrichten (als ihr\n"
    "                    Besitzer), mit der Rolle schalter fuer die Schalter\n"
    "  -h, --help        diesen Text zeigen\n"
    "      --version     Name und Version des Programms zeigen\n";

// Reads the arguments after the program's name. Each option may be given
// once; -f and --file take the next argument as the file name, which must
// not start with '-' (write ./-name for such a file); --file=NAME takes the
// rest of its own argument, an empty one too. --server takes its
// connection text the same ways, an empty one meaning libpq's defaults.
// A file and a server exclude each other, and --init needs a server. Help
// wins over the version, the version over the check, the check over a
// run; --check needs a file.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

}  // namespace konto
