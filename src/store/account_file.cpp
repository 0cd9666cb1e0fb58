#include "store/account_file.h"

#include <sqlite3.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "accounts/account.h"
#include "accounts/account_list.h"
#include "console/characters.h"
#include "console/console.h"

namespace konto {

namespace {

// Marks the file as ours in the database header ("Kont").
constexpr std::int64_t kApplicationId = 0x4B6F6E74;
// The layout of the tables below; a file with a higher one comes from a
// newer program and is not touched.
constexpr std::int64_t kSchemaVersion = 1;

// The statement that marks a file with kSchemaVersion: PRAGMA takes no
// bound parameters.
std::string schemaVersionStatement() {
  return "PRAGMA user_version = " + std::to_string(kSchemaVersion);
}

// Amounts are kept twice: as REAL for reading them in the sqlite3 shell,
// and as the float's 32-bit pattern, from which they are loaded, so every
// value comes back bit for bit. A REAL column cannot keep a NaN (SQLite
// stores NULL for it); the pattern can.
constexpr const char* kCreateSchema[] = {
    "CREATE TABLE accounts ("
    " seq INTEGER PRIMARY KEY,"
    " number INTEGER NOT NULL,"
    " name BLOB NOT NULL,"
    " kind TEXT NOT NULL,"
    " balance REAL,"
    " credit_limit REAL,"
    " balance_bits INTEGER NOT NULL,"
    " credit_limit_bits INTEGER NOT NULL)",
    "CREATE INDEX accounts_by_number ON accounts (number, seq)",
    "CREATE TABLE bookings ("
    " id INTEGER PRIMARY KEY,"
    " time TEXT NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%f', 'now')),"
    " number INTEGER NOT NULL,"
    " kind TEXT NOT NULL,"
    " amount REAL,"
    " balance_after REAL,"
    " amount_bits INTEGER NOT NULL,"
    " balance_after_bits INTEGER NOT NULL)",
    // PRAGMA takes no bound parameters; the value is the constant above.
    "PRAGMA application_id = 1265593972",
};
static_assert(kApplicationId == 1265593972);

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

constexpr std::string_view kKindText[] = {"simple", "extended"};
constexpr std::string_view kBookingText[] = {"open", "close", "deposit", "withdrawal"};

std::int64_t bitsOf(float value) {
  return static_cast<std::int64_t>(std::bit_cast<std::uint32_t>(value));
}

bool floatFromBits(sqlite3_stmt* row, int column, float& value) {
  if (sqlite3_column_type(row, column) != SQLITE_INTEGER) {
    return false;
  }
  const sqlite3_int64 bits = sqlite3_column_int64(row, column);
  if (bits < 0 || bits > static_cast<sqlite3_int64>(UINT32_MAX)) {
    return false;
  }
  value = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
  return true;
}

void bindText(sqlite3_stmt* statement, int index, std::string_view text) {
  sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

// The reason for a failed SQLite call, in German, with SQLite's own words
// for whoever has to look further.
std::string describe(int code) {
  std::string why;
  switch (code) {
    case SQLITE_FULL:
      why = "der Datentraeger ist voll";
      break;
    case SQLITE_IOERR_WRITE:
      // SQLite tells a full disk apart only where the system says so; a
      // file that may grow no further is a failed write.
      why =
          "ein Schreibfehler (der Datentraeger ist voll, oder die Datei darf nicht weiter "
          "wachsen)";
      break;
    case SQLITE_READONLY_DBMOVED:
      why = "die Datei wurde entfernt oder umbenannt";
      break;
    case SQLITE_NOTADB:
      why = "das ist keine SQLite-Datenbank";
      break;
    case SQLITE_NOMEM:
      why = "zu wenig Arbeitsspeicher";
      break;
    default:
      switch (code & 0xFF) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
          why = "sie wird schon von einem anderen Programm benutzt";
          break;
        case SQLITE_READONLY:
        case SQLITE_PERM:
          why = "die Datei darf nicht geschrieben werden";
          break;
        case SQLITE_CORRUPT:
          why = "sie ist beschaedigt";
          break;
        case SQLITE_IOERR:
          why = "ein Ein-/Ausgabefehler";
          break;
        case SQLITE_CANTOPEN:
          why = "sie laesst sich nicht oeffnen";
          break;
        default:
          why = "ein Fehler der Datenbank";
          break;
      }
  }
  return why + " (SQLite: " + sqlite3_errstr(code) + ")";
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
  if (db != nullptr) {
    sqlite3_close(db);
    db = nullptr;
  }
}

bool AccountFile::failOpen(std::string_view why) {
  reason = "Die Kontodatei \"" + name + "\" kann nicht benutzt werden: ";
  reason += why;
  reason += '.';
  if (db != nullptr) {
    // Closing must not write either: no checkpoint of a log found beside a
    // file that was not accepted. A log that SQLite made itself while
    // reading holds nothing; closing with a checkpoint removes it again.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, foundLog ? 1 : 0, nullptr);
  }
  closeDatabase();
  return false;
}

bool AccountFile::open(std::string_view path, AccountList& list) {
  name = path;
  if (path.empty()) {
    return failOpen("es ist kein Dateiname angegeben");
  }
  const std::filesystem::path file(
      std::u8string(reinterpret_cast<const char8_t*>(path.data()), path.size()));
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(file, error);
  const bool exists = std::filesystem::exists(status);
  if (std::filesystem::is_directory(status)) {
    return failOpen("das ist ein Ordner");
  }
  if (exists && !std::filesystem::is_regular_file(status)) {
    return failOpen("das ist keine gewoehnliche Datei");
  }
  if (!exists) {
    const std::filesystem::path folder = file.parent_path();
    if (!folder.empty() && !std::filesystem::is_directory(folder, error)) {
      return failOpen("ihr Ordner existiert nicht");
    }
  }
  std::filesystem::path log = file;
  log += "-wal";
  foundLog = std::filesystem::exists(log, error);
  // SQLite gives names such as ":memory:" a meaning of their own; as a
  // path relative to the current folder they name a file again.
  std::string sqliteName = name;
  if (sqliteName.front() == ':' || sqliteName.starts_with("file:")) {
    sqliteName.insert(0, "./");
  }
  const int flags = SQLITE_OPEN_READWRITE | (exists ? 0 : SQLITE_OPEN_CREATE);
  const int opened = sqlite3_open_v2(sqliteName.c_str(), &db, flags, nullptr);
  if (db == nullptr) {
    return failOpen(describe(SQLITE_NOMEM));
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  if (opened != SQLITE_OK) {
    return failOpen(describe(sqlite3_extended_errcode(db)));
  }
  if (sqlite3_db_readonly(db, "main") == 1) {
    return failOpen("die Datei darf nicht geschrieben werden");
  }
  return check() && load(list) && start();
}

bool AccountFile::check() {
  // Held from the first read on, so that nobody else gets in between the
  // checks and the first write, and a second program fails at once.
  if (const SingleValue mode(db, "PRAGMA locking_mode = EXCLUSIVE"); !mode.ok()) {
    return failOpen(describe(mode.code));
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
  if (!empty) {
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
    const SingleValue tables(db,
                             "SELECT count(*) FROM sqlite_schema WHERE type = 'table'"
                             " AND name IN ('accounts', 'bookings')");
    if (!tables.ok()) {
      return failOpen(describe(tables.code));
    }
    if (version.integer != kSchemaVersion || tables.integer != 2) {
      return failOpen("sie ist beschaedigt (ihre Tabellen fehlen)");
    }
    const SingleValue integrity(db, "PRAGMA quick_check");
    if (!integrity.ok()) {
      return failOpen(describe(integrity.code));
    }
    if (integrity.rows != 1 || integrity.text != "ok") {
      return failOpen("sie ist beschaedigt (SQLite: " + integrity.text + ")");
    }
  }
  return true;
}

// The file is ours (or new and empty) and its accounts are loaded: from
// here on it may be written.
bool AccountFile::start() {
  if (const SingleValue journal(db, "PRAGMA journal_mode = WAL");
      !journal.ok() || journal.text != "wal") {
    return failOpen(journal.ok() ? std::string("sie laesst sich nicht im WAL-Modus fuehren")
                                 : describe(journal.code));
  }
  if (const SingleValue sync(db, "PRAGMA synchronous = FULL"); !sync.ok()) {
    return failOpen(describe(sync.code));
  }
  // The write at the start takes the exclusive lock for the whole run.
  if (const SingleValue begin(db, "BEGIN IMMEDIATE"); !begin.ok()) {
    return failOpen(describe(begin.code));
  }
  int code = SQLITE_OK;
  if (empty) {
    for (const char* sql : kCreateSchema) {
      if (const SingleValue step(db, sql); !step.ok()) {
        code = step.code;
        break;
      }
    }
  }
  if (code == SQLITE_OK) {
    if (const SingleValue mark(db, schemaVersionStatement().c_str()); !mark.ok()) {
      code = mark.code;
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
  if (!prepareChanges()) {
    return failOpen(describe(sqlite3_extended_errcode(db)));
  }
  // A file that opened cleanly gets its log checkpointed when it closes.
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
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
  sqlite3_stmt* rows = nullptr;
  int code = sqlite3_prepare_v2(db, kLoadAccounts, -1, &rows, nullptr);
  bool sound = true;
  while (code == SQLITE_OK || code == SQLITE_ROW) {
    code = sqlite3_step(rows);
    if (code != SQLITE_ROW) {
      break;
    }
    const sqlite3_int64 number = sqlite3_column_int64(rows, 0);
    const int nameType = sqlite3_column_type(rows, 1);
    const auto* nameBytes = static_cast<const char*>(sqlite3_column_blob(rows, 1));
    const std::string_view accountName(nameBytes != nullptr ? nameBytes : "",
                                       static_cast<std::size_t>(sqlite3_column_bytes(rows, 1)));
    float balance = 0.0f;
    float creditLimit = 0.0f;
    sound = sqlite3_column_type(rows, 0) == SQLITE_INTEGER && number >= INT32_MIN &&
            number <= INT32_MAX && (nameType == SQLITE_BLOB || nameType == SQLITE_TEXT) &&
            accountName.size() <= kLineCapacity &&
            accountName.find(kLineFeed) == std::string_view::npos &&
            floatFromBits(rows, 2, balance) && floatFromBits(rows, 3, creditLimit);
    if (!sound) {
      break;
    }
    list.insert(Account(accountName, static_cast<std::int32_t>(number), balance, creditLimit));
  }
  sqlite3_finalize(rows);
  if (!sound) {
    return failOpen("sie ist beschaedigt (ein Konto mit ungueltigen Werten)");
  }
  if (code != SQLITE_DONE) {
    return failOpen(describe(sqlite3_extended_errcode(db)));
  }
  return true;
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
  const std::string& accountName = account.getName();
  sqlite3_bind_int(s, 1, account.getNumber());
  sqlite3_bind_blob(s, 2, accountName.data(), static_cast<int>(accountName.size()), SQLITE_STATIC);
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
  return saved(run(kDeleteOldest) && sqlite3_changes(db) == 1 &&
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
  return saved(run(kUpdateBalance) && sqlite3_changes(db) == 1 &&
               book(kind, account.getNumber(), amount, account.getBalance()));
}

}  // namespace konto
