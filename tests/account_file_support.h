// SPDX-License-Identifier: MIT
#pragma once

// What the tests of the account file share: a private folder for the files,
// the program run with its standard error collected, and the file's rows as
// SQLite itself reads them, apart from the program's own code.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "program_run.h"
#include "screen_texts.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace konto::testing {

// A fresh folder in the temporary folder, removed with all it holds.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    static int made = 0;
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    for (int attempt = 0; attempt < 100 && folder.empty(); ++attempt) {
      std::filesystem::path candidate =
          base / ("konto-file-" + std::to_string(processId()) + "-" + std::to_string(++made));
      if (std::filesystem::create_directory(candidate, error)) {
        folder = candidate;
      }
    }
    if (folder.empty()) {
      ADD_FAILURE() << "cannot make a temporary folder in " << base;
    }
  }
  ~TemporaryFolder() {
    if (!folder.empty()) {
      std::error_code error;
      std::filesystem::permissions(folder, std::filesystem::perms::all,
                                   std::filesystem::perm_options::add, error);
      std::filesystem::remove_all(folder, error);
    }
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const std::filesystem::path& path() const { return folder; }
  // A path in the folder, as the program takes it on its command line.
  std::string file(const std::string& name) const { return (folder / name).string(); }

 private:
  static long processId() {
#ifdef _WIN32
    return static_cast<long>(GetCurrentProcessId());
#else
    return static_cast<long>(::getpid());
#endif
  }

  std::filesystem::path folder;
};

struct FileRun {
  ProgramRun run;
  std::string errors;
};

// The built program, its standard error sent to a file of the folder for
// the run and read back; started through `through` (a command and its
// arguments, such as setpriv) when that is not empty. Reaching a bound fails
// the test.
inline FileRun runWithErrors(const TemporaryFolder& folder, const std::string& input,
                             std::vector<std::string> arguments,
                             std::vector<std::string> through = {}) {
  if (!through.empty()) {
    through.push_back(KONTO_BINARY);
    arguments.insert(arguments.begin(), through.begin(), through.end());
  }
  const auto start = [&]() {
    if (through.empty()) {
      return runProgram(input, std::move(arguments));
    }
    ProgramRun run = runBounded(std::move(arguments), input, {"LC_ALL=C"});
    if (!run.boundHit.empty()) {
      ADD_FAILURE() << describeBound(run, Limits{});
    }
    return run;
  };
  FileRun result;
  const std::string errorFile = folder.file("stderr.txt");
#ifdef _WIN32
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const HANDLE file = CreateFileA(errorFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  const HANDLE saved = GetStdHandle(STD_ERROR_HANDLE);
  SetStdHandle(STD_ERROR_HANDLE, file);
  result.run = start();
  SetStdHandle(STD_ERROR_HANDLE, saved);
  CloseHandle(file);
#else
  const int file = ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int saved = ::dup(STDERR_FILENO);
  ::dup2(file, STDERR_FILENO);
  result.run = start();
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  ::close(file);
#endif
  std::ifstream in(errorFile, std::ios::binary);
  result.errors.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  in.close();
  std::remove(errorFile.c_str());
  return result;
}

// The start of the message for a file that the program refuses to use, up to
// the reason; the in-use reason is given whole.
inline std::string refusalOf(const std::string& path, const std::string& reason) {
  return "kontoverwaltung: Die Kontodatei \"" + path + "\" kann nicht benutzt werden: " + reason;
}
inline const std::string kInUse =
    "sie wird schon von einem anderen Programm benutzt (SQLite: database is locked).\n";

// A file's bytes, or "(missing)".
inline std::string bytesOf(const std::filesystem::path& path) {
  std::error_code error;
  std::ifstream in(path, std::ios::binary);
  if (!std::filesystem::is_regular_file(path, error) || !in) {
    return "(missing)";
  }
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One row of the accounts table: the values as the program loads them.
struct StoredAccount {
  std::int32_t number = 0;
  std::string name;
  std::uint32_t balanceBits = 0;
  std::uint32_t creditLimitBits = 0;
  bool operator==(const StoredAccount&) const = default;
};

inline StoredAccount stored(std::int32_t number, std::string name, float balance,
                            float creditLimit) {
  return {number, std::move(name), std::bit_cast<std::uint32_t>(balance),
          std::bit_cast<std::uint32_t>(creditLimit)};
}

inline void PrintTo(const StoredAccount& a, std::ostream* out) {
  *out << "{" << a.number << ", \"" << a.name << "\", " << std::bit_cast<float>(a.balanceBits)
       << ", " << std::bit_cast<float>(a.creditLimitBits) << "}";
}

// What SQLite finds in the file: the result of integrity_check, the
// accounts oldest first and the kinds of the bookings in order.
struct FileContents {
  std::string integrity;
  std::vector<StoredAccount> accounts;
  std::vector<std::string> bookings;
};

inline FileContents contentsOf(const std::string& path) {
  FileContents contents;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    contents.integrity = std::string("cannot open: ") + sqlite3_errmsg(db);
    sqlite3_close(db);
    return contents;
  }
  const auto eachRow = [db](const char* sql, auto onRow) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
    }
    while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
      onRow(statement);
    }
    sqlite3_finalize(statement);
  };
  const auto text = [](sqlite3_stmt* s, int column) {
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(s, column));
    return std::string(bytes != nullptr ? bytes : "",
                       static_cast<std::size_t>(sqlite3_column_bytes(s, column)));
  };
  eachRow("PRAGMA integrity_check", [&](sqlite3_stmt* s) { contents.integrity += text(s, 0); });
  eachRow("SELECT number, name, balance_bits, credit_limit_bits FROM accounts ORDER BY seq",
          [&](sqlite3_stmt* s) {
            contents.accounts.push_back({sqlite3_column_int(s, 0), text(s, 1),
                                         static_cast<std::uint32_t>(sqlite3_column_int64(s, 2)),
                                         static_cast<std::uint32_t>(sqlite3_column_int64(s, 3))});
          });
  eachRow("SELECT kind FROM bookings ORDER BY id",
          [&](sqlite3_stmt* s) { contents.bookings.push_back(text(s, 0)); });
  sqlite3_close(db);
  return contents;
}

// A session of every kind of change, and what the screen confirms of it.

inline std::size_t occurrences(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

inline const std::string kDepositDone = "Der Auftrag wurde ausgefuehrt.";
inline const std::string kWithdrawalDone = "Der Betrag wurde ausgezahlt.";
inline const std::string kClosingDone = "Loeschen erfolgreich\n";

// How many changes the output has confirmed, in a session that opens
// accounts in one pass of the creation dialog, then books, then closes:
// each opening is confirmed by the account-type menu that follows it.
inline std::size_t confirmedIn(const std::string& shown) {
  const std::size_t menus = occurrences(shown, screen::kTypeMenu);
  return (menus > 0 ? menus - 1 : 0) + occurrences(shown, kDepositDone) +
         occurrences(shown, kWithdrawalDone) + occurrences(shown, kClosingDone);
}

// One change of the session: what is typed for it (the menus around it
// included), and the kind of booking it leaves.
struct Change {
  std::string typed;
  std::string booking;
};

struct Session {
  std::string start;
  std::vector<Change> changes;
  std::string end;
  // The accounts after each number of changes, 0 to all of them.
  std::vector<std::vector<StoredAccount>> states;
};

inline StoredAccount* oldest(std::vector<StoredAccount>& accounts, std::int32_t number) {
  for (auto& a : accounts) {
    if (a.number == number) {
      return &a;
    }
  }
  return nullptr;
}

// Openings with numbers that repeat, deposits and withdrawals on the oldest
// account of a number, closings of the oldest first.
inline Session makeSession() {
  Session s;
  std::vector<StoredAccount> accounts;
  s.states.push_back(accounts);
  const auto add = [&](std::string typed, std::string booking) {
    s.changes.push_back({std::move(typed), std::move(booking)});
    s.states.push_back(accounts);
  };
  s.start = "1\n1\n";
  for (int i = 0; i < 12; ++i) {
    const std::string name = "Kunde " + std::to_string(i);
    const int number = i % 5;
    if (i % 2 == 0) {
      accounts.push_back(stored(number, name, 0.0f, 100.0f));
      add("1\n" + name + "\n" + std::to_string(number) + "\n", "open");
    } else {
      accounts.push_back(stored(number, name, 250.5f, 0.0f));
      add("2\n" + name + "\n" + std::to_string(number) + "\n250,5\n0\n", "open");
    }
  }
  // Leave the creation dialog and the bank menu, then serve number 3.
  std::string around = "3\n3\n2\n3\n";
  for (int i = 0; i < 6; ++i) {
    auto& a = *oldest(accounts, 3);
    float balance = std::bit_cast<float>(a.balanceBits);
    if (i % 2 == 0) {
      balance += 10.25f;
      a.balanceBits = std::bit_cast<std::uint32_t>(balance);
      add(around + "2\n10,25\n", "deposit");
    } else {
      balance -= 7.5f;
      a.balanceBits = std::bit_cast<std::uint32_t>(balance);
      add(around + "3\n7,5\n", "withdrawal");
    }
    around.clear();
  }
  around = "4\n1\n";
  for (const int number : {0, 0, 3, 1, 0}) {
    accounts.erase(std::find_if(accounts.begin(), accounts.end(),
                                [number](const StoredAccount& a) { return a.number == number; }));
    add(around + "2\n" + std::to_string(number) + "\n", "close");
    around.clear();
  }
  s.end = "3\n3\n";
  return s;
}

}  // namespace konto::testing
