// SPDX-License-Identifier: MIT
#include "store/account_file.h"

#include <sqlite3.h>

#include <bit>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "accounts/account.h"
#include "accounts/account_list.h"
#include "console/characters.h"
#include "store/account_name.h"
#include "store/amount_bits.h"
#include "terminal/terminal.h"

namespace konto {

namespace {

// Marks the file as ours in the database header ("Kont").
constexpr std::int64_t kApplicationId = 0x4B6F6E74;
// The layout of the tables below; a file with a higher one comes from a
// newer program and is not touched.
constexpr std::int64_t kSchemaVersion = 1;

constexpr char kLineBreak = kLineFeed;

// The room on the file's disk below which a start is refused: a change
// writes a few pages of 4 KiB to the log, a change that splits pages of
// all three trees up to some sixteen.
constexpr std::uintmax_t kRoomForAChange = 64 * 1024;

// The suffix SQLite gives the write-ahead log beside the file.
constexpr std::string_view kLogSuffix = "-wal";

// Amounts are kept twice: as REAL for reading them in the sqlite3 shell,
// and as the float's 32-bit pattern, from which they are loaded, so every
// value comes back bit for bit. A REAL column cannot keep a NaN (SQLite
// stores NULL for it); the pattern can.
constexpr const char* kCreateAccounts =
    "CREATE TABLE accounts ("
    " seq INTEGER PRIMARY KEY,"
    " number INTEGER NOT NULL,"
    " name BLOB NOT NULL,"
    " kind TEXT NOT NULL,"
    " balance REAL,"
    " credit_limit REAL,"
    " balance_bits INTEGER NOT NULL,"
    " credit_limit_bits INTEGER NOT NULL)";
constexpr const char* kCreateIndex = "CREATE INDEX accounts_by_number ON accounts (number, seq)";
constexpr const char* kCreateBookings =
    "CREATE TABLE bookings ("
    " id INTEGER PRIMARY KEY,"
    " time TEXT NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%f', 'now')),"
    " number INTEGER NOT NULL,"
    " kind TEXT NOT NULL,"
    " amount REAL,"
    " balance_after REAL,"
    " amount_bits INTEGER NOT NULL,"
    " balance_after_bits INTEGER NOT NULL)";

// The whole schema as SQLite keeps it in sqlite_schema: a file holds
// exactly these rows, or it is not an account file of this program.
struct SchemaRow {
  std::string_view type;
  std::string_view name;
  std::string_view table;
  std::string_view sql;
};
constexpr SchemaRow kSchema[] = {
    {"table", "accounts", "accounts", kCreateAccounts},
    {"index", "accounts_by_number", "accounts", kCreateIndex},
    {"table", "bookings", "bookings", kCreateBookings},
};
constexpr std::size_t kSchemaRows = sizeof kSchema / sizeof kSchema[0];

// PRAGMA takes no bound parameters; the values are the constants above.
std::string setApplicationId() {
  return "PRAGMA application_id = " + std::to_string(kApplicationId);
}
std::string setSchemaVersion() {
  return "PRAGMA user_version = " + std::to_string(kSchemaVersion);
}

constexpr const char* kStatementText[] = {
    "BEGIN IMMEDIATE",
    "COMMIT",
    "ROLLBACK",
    "INSERT INTO accounts (number, name, kind, balance, credit_limit, balance_bits,"
    " credit_limit_bits) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
    "DELETE FROM accounts WHERE seq ="
    " (SELECT seq FROM accounts WHERE number = ?1 ORDER BY seq LIMIT 1)",
    "UPDATE accounts SET balance = ?2, balance_bits = ?3 WHERE seq ="
    " (SELECT seq FROM accounts WHERE number = ?1 ORDER BY seq LIMIT 1)",
    "INSERT INTO bookings (number, kind, amount, balance_after, amount_bits,"
    " balance_after_bits) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
};

constexpr const char* kLoadAccounts =
    "SELECT number, name, balance_bits, credit_limit_bits FROM accounts ORDER BY seq";
constexpr const char* kCheckAccounts =
    "SELECT seq, number, name, kind, balance, credit_limit, balance_bits, credit_limit_bits"
    " FROM accounts ORDER BY seq";
constexpr const char* kCheckBookings =
    "SELECT id, time, number, kind, amount, balance_after, amount_bits, balance_after_bits"
    " FROM bookings ORDER BY id";

constexpr std::string_view kKindText[] = {"simple", "extended"};
constexpr std::string_view kOpenBooking = "open";
constexpr std::string_view kCloseBooking = "close";
constexpr std::string_view kDepositBooking = "deposit";
constexpr std::string_view kWithdrawalBooking = "withdrawal";
// In the order of AccountFile::Booking.
constexpr std::string_view kBookingText[] = {kOpenBooking, kCloseBooking, kDepositBooking,
                                             kWithdrawalBooking};

// A change's statement that found no row: the file lacks an account that
// the list holds. Not an SQLite code.
constexpr int kAccountMissing = -1;

// How many of SQLite's lines about a damaged file the check's report shows.
constexpr int kShownCheckLines = 5;

bool floatFromBits(sqlite3_stmt* row, int column, float& value) {
  return sqlite3_column_type(row, column) == SQLITE_INTEGER &&
         amountFromBits(sqlite3_column_int64(row, column), value);
}

// A REAL column beside its bit pattern holds the same float, or NULL for a
// NaN.
bool realMatches(sqlite3_stmt* row, int column, float value) {
  if (value != value) {
    return sqlite3_column_type(row, column) == SQLITE_NULL;
  }
  return sqlite3_column_type(row, column) == SQLITE_FLOAT &&
         sqlite3_column_double(row, column) == static_cast<double>(value);
}

bool int32Column(sqlite3_stmt* row, int column, std::int32_t& value) {
  const sqlite3_int64 number = sqlite3_column_int64(row, column);
  if (sqlite3_column_type(row, column) != SQLITE_INTEGER || number < INT32_MIN ||
      number > INT32_MAX) {
    return false;
  }
  value = static_cast<std::int32_t>(number);
  return true;
}

std::string_view textColumn(sqlite3_stmt* row, int column) {
  const auto* bytes = static_cast<const char*>(sqlite3_column_blob(row, column));
  const auto size = static_cast<std::size_t>(sqlite3_column_bytes(row, column));
  return bytes != nullptr ? std::string_view(bytes, size) : std::string_view();
}

// After a change's statement that went well: whether it found its row,
// the oldest account with the number. Where it did not, the file lacks an
// account that the list holds.
bool changedOne(sqlite3* db, int& failedCode) {
  if (sqlite3_changes(db) == 1) {
    return true;
  }
  failedCode = kAccountMissing;
  return false;
}

void bindText(sqlite3_stmt* statement, int index, std::string_view text) {
  sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

// The reason for a failed SQLite call, in German.
std::string reasonOf(int code) {
  switch (code) {
    case kAccountMissing:
      return "sie ist beschaedigt (das Konto fehlt in der Datei)";
    case SQLITE_FULL:
      return "der Datentraeger ist voll";
    case SQLITE_IOERR_WRITE:
      // SQLite tells a full disk apart only where the system says so; a
      // file that may grow no further is a failed write.
      return "ein Schreibfehler (der Datentraeger ist voll, oder die Datei darf nicht weiter "
             "wachsen)";
    case SQLITE_READONLY_DBMOVED:
      return "die Datei wurde entfernt oder umbenannt";
    case SQLITE_NOTADB:
      return "das ist keine SQLite-Datenbank";
    case SQLITE_NOMEM:
      return "zu wenig Arbeitsspeicher";
    default:
      break;
  }
  switch (code & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return "sie wird schon von einem anderen Programm benutzt";
    case SQLITE_READONLY:
    case SQLITE_PERM:
      return "die Datei darf nicht geschrieben werden";
    case SQLITE_CORRUPT:
      return "sie ist beschaedigt";
    case SQLITE_IOERR:
      return "ein Ein-/Ausgabefehler";
    case SQLITE_CANTOPEN:
      return "sie laesst sich nicht oeffnen";
    default:
      return "ein Fehler der Datenbank";
  }
}

// The reason with SQLite's own words for whoever has to look further,
// where SQLite gave the code.
std::string describe(int code) {
  if (code == kAccountMissing) {
    return reasonOf(code);
  }
  return reasonOf(code) + " (SQLite: " + sqlite3_errstr(code) + ")";
}

std::filesystem::path pathOf(std::string_view name) {
  return std::filesystem::path(
      std::u8string(reinterpret_cast<const char8_t*>(name.data()), name.size()));
}

// One statement with no parameters that yields at most a single value,
// stepped to its end. False with the SQLite code in `code` on any error.
class SingleValue {
 public:
  SingleValue(sqlite3* db, const char* sql) {
    code = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    while (code == SQLITE_OK || code == SQLITE_ROW) {
      code = sqlite3_step(statement);
      if (code == SQLITE_ROW) {
        ++rows;
        if (rows == 1) {
          type = sqlite3_column_type(statement, 0);
          integer = sqlite3_column_int64(statement, 0);
          const unsigned char* value = sqlite3_column_text(statement, 0);
          if (value != nullptr) {
            text = reinterpret_cast<const char*>(value);
          } else if (type != SQLITE_NULL) {
            code = SQLITE_NOMEM;  // the text could not be made
          }
        }
      }
    }
    sqlite3_finalize(statement);
  }
  SingleValue(const SingleValue&) = delete;
  SingleValue& operator=(const SingleValue&) = delete;

  bool ok() const { return code == SQLITE_DONE; }

  sqlite3_stmt* statement = nullptr;
  int code = SQLITE_OK;
  int rows = 0;
  int type = SQLITE_NULL;
  std::int64_t integer = 0;
  std::string text;
};

// The rows of a statement with no parameters, one by one.
class Rows {
 public:
  Rows(sqlite3* db, const char* sql) : db(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
      code = sqlite3_extended_errcode(db);
    }
  }
  ~Rows() { sqlite3_finalize(statement); }
  Rows(const Rows&) = delete;
  Rows& operator=(const Rows&) = delete;

  // The next row, or false at the end or on an error (then ok() is false).
  bool next() {
    if (code != SQLITE_OK && code != SQLITE_ROW) {
      return false;
    }
    code = sqlite3_step(statement);
    if (code != SQLITE_ROW && code != SQLITE_DONE) {
      code = sqlite3_extended_errcode(db);
    }
    return code == SQLITE_ROW;
  }
  bool ok() const { return code == SQLITE_DONE; }
  // Done with the rows: finalized, so that a refusal closes the file at
  // once and can tidy up after it.
  void finish() {
    sqlite3_finalize(statement);
    statement = nullptr;
  }

  sqlite3* db;
  sqlite3_stmt* statement = nullptr;
  int code = SQLITE_OK;
};

}  // namespace

AccountFile::~AccountFile() {
  closeDatabase();
}

std::string_view AccountFile::libraryVersion() {
  return sqlite3_libversion();
}

void AccountFile::closeDatabase() {
  for (sqlite3_stmt*& statement : statements) {
    sqlite3_finalize(statement);
    statement = nullptr;
  }
  // A statement that a caller still holds (a refusal in the middle of
  // reading rows) keeps the connection until it is finalized, and the close
  // then happens.
  if (db != nullptr) {
    sqlite3_close_v2(db);
    db = nullptr;
  }
}

// Closing a file that was not taken into use must not write either: no
// checkpoint of a log found beside it. A log that SQLite made itself while
// reading holds nothing; closing with a checkpoint removes it again.
// Where that close could not remove it (an error of the disk), the
// empty log goes here.
void AccountFile::closeUnchanged() {
  if (db != nullptr) {
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, foundLog ? 1 : 0, nullptr);
  }
  closeDatabase();
  std::error_code error;
  const std::filesystem::path log = pathOf(logName);
  if (!foundLog && std::filesystem::is_regular_file(log, error) &&
      std::filesystem::file_size(log, error) == 0) {
    std::filesystem::remove(log, error);
  }
}

bool AccountFile::failOpen(std::string_view why) {
  reason = "Die Kontodatei \"" + name + "\" kann nicht " + std::string(refusal) + ": ";
  reason += why;
  reason += '.';
  closeUnchanged();
  if (created) {
    // SQLite made the file when it opened it; nothing went into it.
    std::error_code error;
    const std::filesystem::path file = pathOf(name);
    if (std::filesystem::is_regular_file(file, error) &&
        std::filesystem::file_size(file, error) == 0) {
      std::filesystem::remove(file, error);
    }
  }
  return false;
}

bool AccountFile::openDatabase(std::string_view path, Use use) {
  name = path;
  logName = name + std::string(kLogSuffix);
  refusal = use == Use::kRun ? "benutzt werden" : "geprueft werden";
  created = false;
  if (path.empty()) {
    return failOpen("es ist kein Dateiname angegeben");
  }
  // Before anything asks the system about it: on Windows such a name is a
  // device in every folder, and opening one may wait for ever.
  if (namesSystemDevice(path)) {
    return failOpen("das ist keine gewoehnliche Datei");
  }
  const std::filesystem::path file = pathOf(path);
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(file, error);
  const bool exists = std::filesystem::exists(status);
  if (std::filesystem::is_directory(status)) {
    return failOpen("das ist ein Ordner");
  }
  if (exists && !std::filesystem::is_regular_file(status)) {
    return failOpen("das ist keine gewoehnliche Datei");
  }
  const std::filesystem::path log = pathOf(logName);
  foundLog = std::filesystem::exists(log, error);
  if (!foundLog && error == std::errc::filename_too_long) {
    // The file itself could be made, but not the log beside it.
    return failOpen("sie laesst sich nicht oeffnen (ihr Name ist zu lang)");
  }
  if (!exists) {
    if (use == Use::kCheck) {
      return failOpen("es gibt sie nicht");
    }
    const std::filesystem::path folder = file.parent_path();
    if (!folder.empty() && !std::filesystem::is_directory(folder, error)) {
      return failOpen("ihr Ordner existiert nicht");
    }
  }
  if (use == Use::kRun) {
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    const std::filesystem::space_info room = std::filesystem::space(folder, error);
    if (!error && room.available < kRoomForAChange) {
      return failOpen("der Datentraeger ist voll");
    }
  }
  // SQLite gives names such as ":memory:" a meaning of their own; as a
  // path relative to the current folder they name a file again.
  std::string sqliteName = name;
  if (sqliteName.front() == ':' || sqliteName.starts_with("file:")) {
    sqliteName.insert(0, "./");
  }
  const int flags = SQLITE_OPEN_READWRITE | (exists ? 0 : SQLITE_OPEN_CREATE);
  const int opened = sqlite3_open_v2(sqliteName.c_str(), &db, flags, nullptr);
  created = !exists;
  if (db == nullptr) {
    return failOpen(describe(SQLITE_NOMEM));
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  if (opened != SQLITE_OK) {
    return failOpen(describe(sqlite3_extended_errcode(db)));
  }
  // A file from elsewhere runs nothing of its own in here: no trigger, no
  // view, no function of its schema, and no write to SQLite's own tables
  // (the schema is compared with ours below, besides).
  int set = 0;
  if (sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, &set) != SQLITE_OK || set != 1 ||
      sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, &set) != SQLITE_OK || set != 0 ||
      sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, &set) != SQLITE_OK || set != 0 ||
      sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &set) != SQLITE_OK || set != 0) {
    return failOpen(describe(SQLITE_ERROR));
  }
  if (const SingleValue trusted(db, "PRAGMA trusted_schema = OFF"); !trusted.ok()) {
    return failOpen(describe(trusted.code));
  }
  if (use == Use::kRun && sqlite3_db_readonly(db, "main") == 1) {
    return failOpen("die Datei darf nicht geschrieben werden");
  }
  if (use == Use::kCheck) {
    if (const SingleValue readOnly(db, "PRAGMA query_only = ON"); !readOnly.ok()) {
      return failOpen(describe(readOnly.code));
    }
  }
  return true;
}

bool AccountFile::open(std::string_view path, AccountList& list) {
  return openDatabase(path, Use::kRun) && checkHeader(Use::kRun) && load(list) && start();
}

bool AccountFile::checkHeader(Use use) {
  // Held from the first read on, so that nobody else gets in between the
  // checks and the first write, and a second program fails at once: on a
  // file in WAL mode the first read takes the exclusive lock. A file that
  // may not be written can only be read as others may read it.
  if (sqlite3_db_readonly(db, "main") != 1) {
    if (const SingleValue mode(db, "PRAGMA locking_mode = EXCLUSIVE"); !mode.ok()) {
      return failOpen(describe(mode.code));
    }
  }
  // The first reads: here SQLite finds out whether the file is a database.
  const SingleValue application(db, "PRAGMA application_id");
  if (!application.ok()) {
    return failOpen(describe(application.code));
  }
  const SingleValue version(db, "PRAGMA user_version");
  if (!version.ok()) {
    return failOpen(describe(version.code));
  }
  const SingleValue objects(db, "SELECT count(*) FROM sqlite_schema");
  if (!objects.ok()) {
    return failOpen(describe(objects.code));
  }
  empty = application.integer == 0 && version.integer == 0 && objects.integer == 0;
  if (empty && !created) {
    // An existing database without tables is set up by the start, whose
    // first write (the switch to WAL) rewrites its header: it must be sound
    // before that, or the file is refused as it was. Without tables the
    // check is quick.
    std::error_code error;
    if (std::filesystem::file_size(pathOf(name), error) != 0 &&
        !passesQuickCheck("PRAGMA quick_check")) {
      return false;
    }
  }
  if (empty) {
    return use == Use::kRun || failOpen("sie ist leer");
  }
  if (application.integer != kApplicationId) {
    return failOpen("das ist keine Kontodatei dieses Programms");
  }
  // The header holds the version as a signed 32-bit number.
  if (version.integer > kSchemaVersion) {
    return failOpen("sie stammt von einer neueren Version des Programms (Version " +
                    std::to_string(static_cast<std::int32_t>(version.integer)) +
                    " der Kontodatei, dieses Programm kennt " +
                    std::to_string(static_cast<std::int32_t>(kSchemaVersion)) + ")");
  }
  if (version.integer != kSchemaVersion) {
    return failOpen("sie ist beschaedigt (ihre Tabellen fehlen)");
  }
  if (!checkSchema()) {
    return false;
  }
  if (use == Use::kCheck) {
    return true;  // the check runs SQLite's whole check itself
  }
  // What the start reads: the accounts and their index. The bookings are
  // only ever appended to, and their check takes time that grows with every
  // day's bookings; verify() checks them.
  return passesQuickCheck("PRAGMA quick_check(accounts)");
}

// SQLite's quick check, as `pragma` runs it; a refusal with what it found.
bool AccountFile::passesQuickCheck(const char* pragma) {
  const SingleValue integrity(db, pragma);
  if (!integrity.ok()) {
    return failOpen(describe(integrity.code));
  }
  if (integrity.rows != 1 || integrity.text != "ok") {
    return failOpen("sie ist beschaedigt (SQLite: " + integrity.text + ")");
  }
  return true;
}

// Every row of sqlite_schema is one of ours, as we made it; a trigger, a
// view, an index or a table of anyone else's, or a column changed, makes
// the file someone else's. Read with triggers and views off, so that
// nothing of the file runs while it is looked at.
bool AccountFile::checkSchema() {
  Rows rows(db, "SELECT type, name, tbl_name, sql FROM sqlite_schema");
  bool found[kSchemaRows] = {};
  bool foreign = false;
  while (!foreign && rows.next()) {
    const SchemaRow row{textColumn(rows.statement, 0), textColumn(rows.statement, 1),
                        textColumn(rows.statement, 2), textColumn(rows.statement, 3)};
    foreign = true;
    for (std::size_t i = 0; i < kSchemaRows; ++i) {
      if (!found[i] && row.type == kSchema[i].type && row.name == kSchema[i].name &&
          row.table == kSchema[i].table && row.sql == kSchema[i].sql &&
          sqlite3_column_type(rows.statement, 3) == SQLITE_TEXT) {
        found[i] = true;
        foreign = false;
        break;
      }
    }
  }
  const bool read = rows.ok();
  const int code = rows.code;
  rows.finish();
  if (foreign) {
    return failOpen("sie enthaelt Tabellen oder Regeln, die nicht zu einer Kontodatei gehoeren");
  }
  if (!read) {
    return failOpen(describe(code));
  }
  for (const bool ours : found) {
    if (!ours) {
      return failOpen("sie ist beschaedigt (ihre Tabellen fehlen)");
    }
  }
  return true;
}

// The file is ours (or new and empty) and its accounts are loaded: from
// here on it may be written. The statements of the changes are prepared
// within the transaction that makes the tables of a new file, so that a
// failure leaves nothing behind.
bool AccountFile::start() {
  if (const SingleValue journal(db, "PRAGMA journal_mode = WAL");
      !journal.ok() || journal.text != "wal") {
    return failOpen(journal.ok() ? std::string("sie laesst sich nicht im WAL-Modus fuehren")
                                 : describe(journal.code));
  }
  if (const SingleValue sync(db, "PRAGMA synchronous = FULL"); !sync.ok()) {
    return failOpen(describe(sync.code));
  }
  // Takes the exclusive lock where the reads did not (a file not yet in
  // WAL mode): a file that is ours is not written by it.
  if (const SingleValue begin(db, "BEGIN IMMEDIATE"); !begin.ok()) {
    return failOpen(describe(begin.code));
  }
  int code = SQLITE_OK;
  if (empty) {
    const std::string pragmas[] = {setApplicationId(), setSchemaVersion()};
    for (const char* sql :
         {kCreateAccounts, kCreateIndex, kCreateBookings, pragmas[0].c_str(), pragmas[1].c_str()}) {
      if (const SingleValue step(db, sql); !step.ok()) {
        code = step.code;
        break;
      }
    }
  }
  if (code == SQLITE_OK && !prepareChanges()) {
    code = sqlite3_extended_errcode(db);
    if (code == SQLITE_OK) {
      code = SQLITE_NOMEM;
    }
  }
  if (code == SQLITE_OK) {
    if (const SingleValue commit(db, "COMMIT"); !commit.ok()) {
      code = commit.code;
    }
  }
  if (code != SQLITE_OK) {
    if (sqlite3_get_autocommit(db) == 0) {
      const SingleValue rollback(db, "ROLLBACK");
    }
    return failOpen(describe(code));
  }
  // A file that opened cleanly gets its log checkpointed when it closes.
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
  created = false;
  return true;
}

bool AccountFile::prepareChanges() {
  for (int i = 0; i < kStatementCount; ++i) {
    if (sqlite3_prepare_v3(db, kStatementText[i], -1, SQLITE_PREPARE_PERSISTENT, &statements[i],
                           nullptr) != SQLITE_OK) {
      return false;
    }
  }
  return true;
}

bool AccountFile::run(Statement statement) {
  sqlite3_stmt* s = statements[statement];
  const int code = sqlite3_step(s);
  if (code != SQLITE_DONE) {
    failedCode = sqlite3_extended_errcode(db);
  }
  sqlite3_reset(s);
  sqlite3_clear_bindings(s);
  return code == SQLITE_DONE;
}

bool AccountFile::load(AccountList& list) {
  if (empty) {
    return true;
  }
  Rows rows(db, kLoadAccounts);
  while (rows.next()) {
    std::int32_t number = 0;
    const int nameType = sqlite3_column_type(rows.statement, 1);
    const std::string_view stored = textColumn(rows.statement, 1);
    float balance = 0.0f;
    float creditLimit = 0.0f;
    if (stored.data() == nullptr && sqlite3_column_bytes(rows.statement, 1) != 0) {
      rows.finish();
      return failOpen(describe(SQLITE_NOMEM));
    }
    if (!int32Column(rows.statement, 0, number) ||
        (nameType != SQLITE_BLOB && nameType != SQLITE_TEXT) || !isAccountName(stored) ||
        !floatFromBits(rows.statement, 2, balance) ||
        !floatFromBits(rows.statement, 3, creditLimit)) {
      rows.finish();
      return failOpen("sie ist beschaedigt (ein Konto mit ungueltigen Werten)");
    }
    list.insert(Account(shownName(stored), number, balance, creditLimit));
  }
  if (!rows.ok()) {
    const int code = rows.code;
    rows.finish();
    return failOpen(describe(code));
  }
  return true;
}

namespace {

// The check's findings, line by line, and whether one of them is a fault.
class Report {
 public:
  void line(std::string_view text) {
    lines += "  ";
    lines += text;
    lines += kLineBreak;
  }
  void fault(std::string_view text) {
    line(text);
    sound = false;
  }

  std::string lines;
  bool sound = true;
};

// SQLite's check of every page, with the first of its findings.
void checkPages(sqlite3* db, Report& report) {
  Rows integrity(db, "PRAGMA integrity_check");
  std::string problems;
  int shown = 0;
  bool whole = false;
  while (integrity.next()) {
    const std::string_view text = textColumn(integrity.statement, 0);
    if (text == "ok") {
      whole = true;
    } else if (++shown <= kShownCheckLines) {
      problems += kLineBreak;
      problems += "    ";
      problems += text;
    }
  }
  if (!integrity.ok()) {
    report.fault("SQLite-Pruefung aller Seiten: nicht moeglich (" + describe(integrity.code) + ")");
  } else if (whole) {
    report.line("SQLite-Pruefung aller Seiten: in Ordnung");
  } else {
    report.fault("SQLite-Pruefung aller Seiten: " + std::to_string(shown) + " Fehler" + problems);
  }
}

// Each account's values as the start takes them, and beside them what the
// shell shows. Counts the accounts in `count`.
void checkAccountRows(sqlite3* db, Report& report, std::size_t& count,
                      std::vector<std::pair<std::int32_t, float>>& balances) {
  Rows rows(db, kCheckAccounts);
  std::string faults;
  std::size_t bad = 0;
  while (rows.next()) {
    ++count;
    sqlite3_stmt* row = rows.statement;
    std::int32_t number = 0;
    float balance = 0.0f;
    float creditLimit = 0.0f;
    const int nameType = sqlite3_column_type(row, 2);
    const std::string_view kind = textColumn(row, 3);
    const bool sound =
        int32Column(row, 1, number) && (nameType == SQLITE_BLOB || nameType == SQLITE_TEXT) &&
        isAccountName(textColumn(row, 2)) && (kind == kKindText[0] || kind == kKindText[1]) &&
        floatFromBits(row, 6, balance) && floatFromBits(row, 7, creditLimit) &&
        realMatches(row, 4, balance) && realMatches(row, 5, creditLimit);
    if (!sound) {
      if (++bad == 1) {
        faults = "das Konto in Zeile " + std::to_string(sqlite3_column_int64(row, 0)) +
                 " hat ungueltige Werte";
      }
      continue;
    }
    balances.emplace_back(number, balance);
  }
  if (!rows.ok()) {
    report.fault("Konten: nicht lesbar (" + describe(rows.code) + ")");
  } else if (bad > 0) {
    report.fault("Konten: " + std::to_string(count) + ", davon " + std::to_string(bad) +
                 " mit ungueltigen Werten; " + faults);
  } else {
    report.line("Konten: " + std::to_string(count) + ", alle mit gueltigen Werten");
  }
}

// The bookings in their order, played again from nothing: each opening
// makes an account with its amount, a closing removes the oldest with its
// number, a deposit and a withdrawal change that one's balance as the
// account does. What is left must be the accounts table, in order and bit
// for bit.
void checkBookings(sqlite3* db, Report& report,
                   const std::vector<std::pair<std::int32_t, float>>& balances) {
  struct Played {
    std::int32_t number;
    float balance;
    bool open;
  };
  std::vector<Played> played;
  std::unordered_map<std::int32_t, std::deque<std::size_t>> oldest;
  Rows rows(db, kCheckBookings);
  std::size_t count = 0;
  std::string fault;
  while (fault.empty() && rows.next()) {
    ++count;
    sqlite3_stmt* row = rows.statement;
    const std::string id = std::to_string(sqlite3_column_int64(row, 0));
    std::int32_t number = 0;
    float amount = 0.0f;
    float after = 0.0f;
    const std::string_view kind = textColumn(row, 3);
    if (sqlite3_column_type(row, 1) != SQLITE_TEXT || !int32Column(row, 2, number) ||
        !floatFromBits(row, 6, amount) || !floatFromBits(row, 7, after) ||
        !realMatches(row, 4, amount) || !realMatches(row, 5, after)) {
      fault = "die Buchung " + id + " hat ungueltige Werte";
      break;
    }
    if (kind == kOpenBooking) {
      oldest[number].push_back(played.size());
      played.push_back({number, amount, true});
      if (std::bit_cast<std::uint32_t>(after) != std::bit_cast<std::uint32_t>(amount)) {
        fault = "die Eroeffnung " + id + " nennt einen anderen Kontostand als ihren Betrag";
      }
      continue;
    }
    auto queue = oldest.find(number);
    if (queue == oldest.end() || queue->second.empty()) {
      fault = "die Buchung " + id + " betrifft das Konto " + std::to_string(number) +
              ", das es da nicht gibt";
      break;
    }
    Played& account = played[queue->second.front()];
    float expected = 0.0f;
    if (kind == kCloseBooking) {
      if (std::bit_cast<std::uint32_t>(amount) != std::bit_cast<std::uint32_t>(account.balance)) {
        fault = "die Aufloesung " + id + " nennt nicht den Kontostand des Kontos " +
                std::to_string(number);
      }
      account.open = false;
      queue->second.pop_front();
    } else if (kind == kDepositBooking) {
      Account replay("", number, account.balance, 0.0f);
      replay.deposit(amount);
      account.balance = expected = replay.getBalance();
    } else if (kind == kWithdrawalBooking) {
      // As the account pays out, whatever its limit was then.
      account.balance = expected = account.balance - amount;
    } else {
      fault = "die Buchung " + id + " hat eine unbekannte Art";
      break;
    }
    if (fault.empty() &&
        std::bit_cast<std::uint32_t>(after) != std::bit_cast<std::uint32_t>(expected)) {
      fault = "nach der Buchung " + id + " stimmt der genannte Kontostand des Kontos " +
              std::to_string(number) + " nicht";
    }
  }
  if (!fault.empty()) {
    report.fault("Buchungen: " + fault);
    return;
  }
  if (!rows.ok()) {
    report.fault("Buchungen: nicht lesbar (" + describe(rows.code) + ")");
    return;
  }
  std::size_t next = 0;
  for (const Played& account : played) {
    if (!account.open) {
      continue;
    }
    if (next == balances.size() || balances[next].first != account.number) {
      report.fault("Buchungen: " + std::to_string(count) +
                   ", sie ergeben andere Konten als die Tabelle der Konten (zuerst beim Konto " +
                   std::to_string(account.number) + ")");
      return;
    }
    if (std::bit_cast<std::uint32_t>(balances[next].second) !=
        std::bit_cast<std::uint32_t>(account.balance)) {
      report.fault("Buchungen: " + std::to_string(count) +
                   ", sie ergeben einen anderen Kontostand fuer das Konto " +
                   std::to_string(account.number));
      return;
    }
    ++next;
  }
  if (next != balances.size()) {
    report.fault("Buchungen: " + std::to_string(count) +
                 ", es gibt Konten ohne ihre Eroeffnung (zuerst das Konto " +
                 std::to_string(balances[next].first) + ")");
    return;
  }
  report.line("Buchungen: " + std::to_string(count) + ", sie ergeben genau die Kontostaende");
}

}  // namespace

bool AccountFile::verify(std::string_view path, std::string& report) {
  report.clear();
  if (!openDatabase(path, Use::kCheck) || !checkHeader(Use::kCheck)) {
    return false;
  }
  Report found;
  checkPages(db, found);
  found.line("Tabellen und Index: wie dieses Programm sie anlegt");
  std::size_t accounts = 0;
  std::vector<std::pair<std::int32_t, float>> balances;
  checkAccountRows(db, found, accounts, balances);
  if (found.sound) {
    checkBookings(db, found, balances);
  } else {
    found.line("Buchungen: nicht geprueft, solange die Konten nicht in Ordnung sind");
  }
  if (foundLog) {
    found.line("Das Protokoll \"" + logName +
               "\" liegt bei und gehoert dazu; der naechste Start fuehrt beide zusammen.");
  }
  report =
      "Pruefung der Kontodatei \"" + name + "\":\n" + found.lines +
      (found.sound ? "Die Kontodatei ist in Ordnung.\n" : "Die Kontodatei ist NICHT in Ordnung.\n");
  closeUnchanged();
  return found.sound;
}

bool AccountFile::book(Booking kind, std::int32_t number, float amount, float balanceAfter) {
  sqlite3_stmt* s = statements[kInsertBooking];
  sqlite3_bind_int(s, 1, number);
  bindText(s, 2, kBookingText[static_cast<int>(kind)]);
  sqlite3_bind_double(s, 3, amount);
  sqlite3_bind_double(s, 4, balanceAfter);
  sqlite3_bind_int64(s, 5, bitsOf(amount));
  sqlite3_bind_int64(s, 6, bitsOf(balanceAfter));
  return run(kInsertBooking);
}

// Starts a change. SQLite in exclusive WAL mode goes on writing to a file
// that was removed or renamed, where nobody would find the change again, so
// that is asked before every change.
bool AccountFile::begin() {
  if (stopped) {
    return false;
  }
  int moved = 0;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved != 0) {
    movedAway = true;
    return false;
  }
  return run(kBegin);
}

// Ends a change: commits it when every step went well; otherwise rolls it
// back and stops taking changes.
bool AccountFile::saved(bool ok) {
  if (ok && run(kCommit)) {
    return true;
  }
  const int code = movedAway ? SQLITE_READONLY_DBMOVED : failedCode;
  if (sqlite3_get_autocommit(db) == 0) {
    run(kRollback);
  }
  stopped = true;
  reason = "Die Aenderung konnte nicht in der Kontodatei \"" + name +
           "\" gespeichert werden: " + describe(code) + ". Das Programm endet.";
  return false;
}

bool AccountFile::recordOpened(const Account& account, AccountKind kind) {
  if (!begin()) {
    return saved(false);
  }
  sqlite3_stmt* s = statements[kInsertAccount];
  const std::string stored = storedName(account.getName());
  sqlite3_bind_int(s, 1, account.getNumber());
  sqlite3_bind_blob(s, 2, stored.data(), static_cast<int>(stored.size()), SQLITE_STATIC);
  bindText(s, 3, kKindText[static_cast<int>(kind)]);
  sqlite3_bind_double(s, 4, account.getBalance());
  sqlite3_bind_double(s, 5, account.getCreditLimit());
  sqlite3_bind_int64(s, 6, bitsOf(account.getBalance()));
  sqlite3_bind_int64(s, 7, bitsOf(account.getCreditLimit()));
  return saved(run(kInsertAccount) && book(Booking::kOpen, account.getNumber(),
                                           account.getBalance(), account.getBalance()));
}

bool AccountFile::recordClosed(const Account& account) {
  if (!begin()) {
    return saved(false);
  }
  sqlite3_bind_int(statements[kDeleteOldest], 1, account.getNumber());
  return saved(run(kDeleteOldest) && changedOne(db, failedCode) &&
               book(Booking::kClose, account.getNumber(), account.getBalance(), 0.0f));
}

bool AccountFile::recordDeposit(const Account& account, float amount) {
  return recordBalance(account, amount, Booking::kDeposit);
}

bool AccountFile::recordWithdrawal(const Account& account, float amount) {
  return recordBalance(account, amount, Booking::kWithdrawal);
}

bool AccountFile::recordBalance(const Account& account, float amount, Booking kind) {
  if (!begin()) {
    return saved(false);
  }
  sqlite3_stmt* s = statements[kUpdateBalance];
  sqlite3_bind_int(s, 1, account.getNumber());
  sqlite3_bind_double(s, 2, account.getBalance());
  sqlite3_bind_int64(s, 3, bitsOf(account.getBalance()));
  return saved(run(kUpdateBalance) && changedOne(db, failedCode) &&
               book(kind, account.getNumber(), amount, account.getBalance()));
}

// The log is moved into the file and emptied, then the file is closed,
// which removes the log. Where the disk refuses the file's growth, the log
// keeps every change; it must stay beside the file, and the next start
// takes it up.
bool AccountFile::close() {
  if (db == nullptr || stopped) {
    closeDatabase();
    return !stopped;
  }
  int code = sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  if (code != SQLITE_OK) {
    code = sqlite3_extended_errcode(db);
    // The close would only try the same again.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  }
  for (sqlite3_stmt*& statement : statements) {
    sqlite3_finalize(statement);
    statement = nullptr;
  }
  const int closed = sqlite3_close(db);
  db = nullptr;
  if (code == SQLITE_OK) {
    code = closed;
  }
  std::error_code error;
  const bool logLeft = std::filesystem::exists(pathOf(logName), error) || error;
  if (code == SQLITE_OK && !logLeft) {
    return true;
  }
  if (code == SQLITE_OK) {
    code = SQLITE_IOERR_DELETE;  // closed, but the log could not be removed
  }
  const std::string why = reasonOf(code) + "; SQLite: " + sqlite3_errstr(code);
  if (logLeft) {
    reason = "Die Kontodatei \"" + name + "\" ist vollstaendig nur zusammen mit \"" + logName +
             "\" (" + why + "); der naechste Start fuehrt beide zusammen.";
  } else {
    reason = "Die Kontodatei \"" + name + "\" liess sich nicht sauber schliessen (" + why + ").";
  }
  return false;
}

}  // namespace konto
