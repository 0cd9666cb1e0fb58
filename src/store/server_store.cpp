// SPDX-License-Identifier: MIT
#include "store/server_store.h"

#include <dlfcn.h>
#include <libpq-fe.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "accounts/account.h"
#include "console/console.h"
#include "store/account_name.h"
#include "store/amount_bits.h"
#include "terminal/terminal.h"

namespace konto {

namespace {

// The layout of the tables below; a database with a higher one comes from
// a newer program and is not used.
constexpr std::int32_t kSchemaVersion = 1;

// The group role whose members are the desks.
constexpr std::string_view kDeskRole = "schalter";

// The accounts table's CHECK of a name holds the longest name in bytes,
// which is the longest in characters for the names the program stores
// here (bytes as typed).
static_assert(kLineCapacity == 79, "the CHECK of accounts.name in kCreateSchema");

// ---------------------------------------------------------------------------
// libpq, loaded when the first store connects. Each function the store
// calls is looked up by its name and called through the table.

#define KONTO_LIBPQ_FUNCTIONS(X) \
  X(PQconninfoParse)             \
  X(PQconninfoFree)              \
  X(PQconnectdbParams)           \
  X(PQconnectionNeedsPassword)   \
  X(PQstatus)                    \
  X(PQerrorMessage)              \
  X(PQfinish)                    \
  X(PQhost)                      \
  X(PQdb)                        \
  X(PQuser)                      \
  X(PQsetNoticeProcessor)        \
  X(PQprepare)                   \
  X(PQexecPrepared)              \
  X(PQexecParams)                \
  X(PQresultStatus)              \
  X(PQresultErrorField)          \
  X(PQntuples)                   \
  X(PQgetvalue)                  \
  X(PQgetlength)                 \
  X(PQgetisnull)                 \
  X(PQcmdTuples)                 \
  X(PQclear)                     \
  X(PQfreemem)

struct Libpq {
#define KONTO_LIBPQ_MEMBER(name) decltype(&::name) name = nullptr;
  KONTO_LIBPQ_FUNCTIONS(KONTO_LIBPQ_MEMBER)
#undef KONTO_LIBPQ_MEMBER
};

// The loaded table, or nullptr when libpq cannot be loaded. The library
// stays loaded for the rest of the process.
const Libpq* loadLibpq() {
  static const Libpq* const loaded = []() -> const Libpq* {
    void* const library = ::dlopen(KONTO_LIBPQ_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      return nullptr;
    }
    static Libpq table;
    bool complete = true;
#define KONTO_LIBPQ_LOAD(name)                                               \
  table.name = reinterpret_cast<decltype(&::name)>(::dlsym(library, #name)); \
  complete = complete && table.name != nullptr;
    KONTO_LIBPQ_FUNCTIONS(KONTO_LIBPQ_LOAD)
#undef KONTO_LIBPQ_LOAD
    return complete ? &table : nullptr;
  }();
  return loaded;
}

// Set by the first store that connects; every call below goes through it.
const Libpq* pq = nullptr;

// ---------------------------------------------------------------------------
// The schema. Amounts are kept twice: as `real` for whoever reads them with
// SQL, and as the float's 32-bit pattern, from which the program reads
// them, so that every value (NaN's payload, -0) comes back bit for bit.
// Names are bytes. A booking carries the key of the change that made it and
// the account's `seq`; accounts are removed when closed, their bookings
// stay.

constexpr const char* kCreateSchema[] = {
    "CREATE TABLE schema_version (version integer NOT NULL)",
    "CREATE TABLE accounts ("
    " seq bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
    " number integer NOT NULL,"
    " name bytea NOT NULL CHECK (length(name) <= 79 AND position('\\x0a'::bytea IN name) = 0),"
    " kind text NOT NULL CHECK (kind IN ('simple', 'extended')),"
    " balance real NOT NULL,"
    " credit_limit real NOT NULL,"
    " balance_bits bigint NOT NULL CHECK (balance_bits BETWEEN 0 AND 4294967295),"
    " credit_limit_bits bigint NOT NULL CHECK (credit_limit_bits BETWEEN 0 AND 4294967295))",
    "CREATE INDEX accounts_by_number ON accounts (number, seq)",
    "CREATE TABLE bookings ("
    " id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
    " time timestamptz NOT NULL DEFAULT now(),"
    " booking_key bigint NOT NULL UNIQUE CHECK (booking_key > 0),"
    " account_seq bigint NOT NULL,"
    " number integer NOT NULL,"
    " kind text NOT NULL CHECK (kind IN ('open', 'close', 'deposit', 'withdrawal')),"
    " amount real NOT NULL,"
    " balance_after real NOT NULL,"
    " amount_bits bigint NOT NULL CHECK (amount_bits BETWEEN 0 AND 4294967295),"
    " balance_after_bits bigint NOT NULL CHECK (balance_after_bits BETWEEN 0 AND 4294967295))",
    // A desk may read and change the accounts, but only read and add
    // bookings: the record of the bookings is the server's to keep. The
    // identity columns draw their numbers without rights on the sequences.
    "GRANT SELECT ON schema_version TO schalter",
    "GRANT SELECT, INSERT, UPDATE, DELETE ON accounts TO schalter",
    "GRANT SELECT, INSERT ON bookings TO schalter",
};

constexpr const char* kInsertVersion = "INSERT INTO schema_version (version) VALUES ($1)";
// Tables, views and the like of anyone, outside the system's schemas.
constexpr const char* kCountTables =
    "SELECT count(*), count(*) FILTER (WHERE c.relname = 'schema_version')"
    " FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
    " WHERE c.relkind IN ('r', 'p', 'v', 'm', 'f')"
    " AND n.nspname <> 'information_schema' AND n.nspname NOT LIKE 'pg\\_%'";
constexpr const char* kRoleExists = "SELECT count(*) FROM pg_catalog.pg_roles WHERE rolname = $1";
constexpr const char* kReadVersion = "SELECT version FROM schema_version";

// PostgreSQL's type ids of the parameters.
constexpr Oid kInt4 = 23;
constexpr Oid kInt8 = 20;
constexpr Oid kBytea = 17;
constexpr Oid kText = 25;
constexpr Oid kFloat4 = 700;

enum Statement {
  kBegin,
  kCommit,
  kRollback,
  kOpen,
  kClose,
  kFindOldest,
  kRead,
  kLock,
  kBook,
  kProbe,
  kStatementCount
};

struct StatementText {
  const char* name;
  const char* sql;
  int parameters;
  Oid types[8];
};

// Opening and closing are one statement each, and so one transaction with
// its booking. A deposit or withdrawal locks the row, is computed here, and
// writes the balance and the booking in one statement before the commit.
// The probe inserts a booking with the key of a change whose outcome is
// unknown, in a transaction that is always rolled back: it inserts nothing
// when that booking is there, and waits for the old transaction's end
// when it is still under way, as a unique index makes a second insert of
// the same key wait.
constexpr StatementText kStatements[kStatementCount] = {
    {"begin", "BEGIN", 0, {}},
    {"commit", "COMMIT", 0, {}},
    {"rollback", "ROLLBACK", 0, {}},
    {"open",
     "WITH opened AS (INSERT INTO accounts (number, name, kind, balance, credit_limit,"
     " balance_bits, credit_limit_bits) VALUES ($1, $2, $3, $4, $5, $6, $7) RETURNING seq)"
     " INSERT INTO bookings (booking_key, account_seq, number, kind, amount, balance_after,"
     " amount_bits, balance_after_bits) SELECT $8, seq, $1, 'open', $4, $4, $6, $6 FROM opened",
     8,
     {kInt4, kBytea, kText, kFloat4, kFloat4, kInt8, kInt8, kInt8}},
    {"close",
     "WITH closed AS (DELETE FROM accounts WHERE seq ="
     " (SELECT seq FROM accounts WHERE number = $1 ORDER BY seq LIMIT 1)"
     " RETURNING seq, number, balance, balance_bits)"
     " INSERT INTO bookings (booking_key, account_seq, number, kind, amount, balance_after,"
     " amount_bits, balance_after_bits) SELECT $2, seq, number, 'close', balance, 0,"
     " balance_bits, 0 FROM closed",
     2,
     {kInt4, kInt8}},
    {"find_oldest", "SELECT seq FROM accounts WHERE number = $1 ORDER BY seq LIMIT 1", 1, {kInt4}},
    {"read",
     "SELECT number, name, balance_bits, credit_limit_bits FROM accounts WHERE seq = $1",
     1,
     {kInt8}},
    {"lock",
     "SELECT number, name, balance_bits, credit_limit_bits FROM accounts WHERE seq = $1"
     " FOR UPDATE",
     1,
     {kInt8}},
    {"book",
     "WITH changed AS (UPDATE accounts SET balance = $2, balance_bits = $3 WHERE seq = $1"
     " RETURNING number) INSERT INTO bookings (booking_key, account_seq, number, kind, amount,"
     " balance_after, amount_bits, balance_after_bits) SELECT $4, $1, number, $5, $6, $2, $7, $3"
     " FROM changed",
     7,
     {kInt8, kFloat4, kInt8, kInt8, kText, kFloat4, kInt8}},
    {"probe",
     "INSERT INTO bookings (booking_key, account_seq, number, kind, amount, balance_after,"
     " amount_bits, balance_after_bits) VALUES ($1, $2, $3, $4, $5, $6, $7, $8)"
     " ON CONFLICT (booking_key) DO NOTHING",
     8,
     {kInt8, kInt8, kInt4, kText, kFloat4, kFloat4, kInt8, kInt8}},
};

constexpr std::string_view kKindText[] = {"simple", "extended"};

// ---------------------------------------------------------------------------
// Values in libpq's binary format: integers and float patterns in network
// byte order, bytes as they are.

// The values bound to one statement, all in binary format.
class Parameters {
 public:
  Parameters& int4(std::int32_t value) { return fixed(static_cast<std::uint32_t>(value), 4); }
  Parameters& int8(std::int64_t value) { return fixed(static_cast<std::uint64_t>(value), 8); }
  Parameters& float4(float value) { return fixed(std::bit_cast<std::uint32_t>(value), 4); }
  // The bytes must outlive the statement's execution.
  Parameters& bytes(std::string_view value) {
    // A null pointer would be SQL's NULL.
    values[count] = value.empty() ? "" : value.data();
    lengths[count] = static_cast<int>(value.size());
    formats[count] = 1;
    ++count;
    return *this;
  }

  int size() const { return count; }
  const char* const* valueArray() const { return values; }
  const int* lengthArray() const { return lengths; }
  const int* formatArray() const { return formats; }

 private:
  static constexpr int kMost = 8;

  Parameters& fixed(std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) {
      storage[count][i] = static_cast<char>((value >> (8 * (width - 1 - i))) & 0xFF);
    }
    values[count] = storage[count];
    lengths[count] = width;
    formats[count] = 1;
    ++count;
    return *this;
  }

  char storage[kMost][8] = {};
  const char* values[kMost] = {};
  int lengths[kMost] = {};
  int formats[kMost] = {};
  int count = 0;
};

std::uint64_t fromNetworkOrder(const char* bytes, int width) {
  std::uint64_t value = 0;
  for (int i = 0; i < width; ++i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  }
  return value;
}

// One line of libpq's message, its line breaks and tabs made blanks.
std::string flattened(const char* message) {
  std::string text;
  bool blank = false;
  for (const char* c = message != nullptr ? message : ""; *c != '\0'; ++c) {
    if (*c == '\n' || *c == '\t' || *c == ' ') {
      blank = !text.empty();
      continue;
    }
    if (blank) {
      text += ' ';
      blank = false;
    }
    text += *c;
  }
  return text;
}

void dropNotice(void*, const char*) {}

// Random 63-bit keys, never 0.
std::int64_t newKey() {
  static std::random_device device;
  static std::mt19937_64 generator(
      (static_cast<std::uint64_t>(device()) << 32) ^ static_cast<std::uint64_t>(device()) ^
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  for (;;) {
    const auto key = static_cast<std::int64_t>(generator() >> 1);
    if (key != 0) {
      return key;
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------

namespace {

// The answer to one statement: what it came to, and libpq's result.
class Reply {
 public:
  enum class Kind {
    kOk,
    // The connection is gone, or going: the server said FATAL, or no
    // answer came. libpq's connection status is not asked, as over a Unix
    // socket it still said CONNECTION_OK after the server was gone.
    kBroken,
    // The server refused the statement and the connection stands.
    kRejected,
  };

  Reply() = default;
  Reply(pg_conn* conn, PGresult* answer) : result(answer) {
    const ExecStatusType status =
        result != nullptr ? pq->PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
      kind = Kind::kOk;
      return;
    }
    const char* state =
        result != nullptr ? pq->PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const char* severity =
        result != nullptr ? pq->PQresultErrorField(result, PG_DIAG_SEVERITY_NONLOCALIZED) : nullptr;
    if (state == nullptr || *state == '\0' || std::strncmp(state, "08", 2) == 0 ||
        (severity != nullptr &&
         (std::strcmp(severity, "FATAL") == 0 || std::strcmp(severity, "PANIC") == 0))) {
      kind = Kind::kBroken;
    } else {
      kind = Kind::kRejected;
      sqlState = state;
    }
    const char* primary =
        result != nullptr ? pq->PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    if (primary != nullptr && state != nullptr && *state != '\0') {
      why = "Server: " + flattened(primary) + ", SQLSTATE " + state;
    } else {
      why = "libpq: " + flattened(pq->PQerrorMessage(conn));
    }
  }
  ~Reply() { clear(); }
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  Reply& operator=(Reply&& other) noexcept {
    clear();
    result = std::exchange(other.result, nullptr);
    kind = other.kind;
    sqlState = std::move(other.sqlState);
    why = std::move(other.why);
    return *this;
  }

  bool ok() const { return kind == Kind::kOk; }
  bool broken() const { return kind == Kind::kBroken; }
  bool rejected() const { return kind == Kind::kRejected; }
  const std::string& state() const { return sqlState; }
  // What went wrong, in the words of the server or of libpq.
  const std::string& reason() const { return why; }

  int rows() const { return pq->PQntuples(result); }
  // The rows that an INSERT, UPDATE or DELETE touched.
  bool touchedOne() const { return std::strcmp(pq->PQcmdTuples(result), "1") == 0; }
  bool touchedNone() const { return std::strcmp(pq->PQcmdTuples(result), "0") == 0; }

  // Binary values; false when the column does not hold one of that width.
  bool int4At(int row, int column, std::int32_t& value) const {
    std::uint64_t bits = 0;
    const bool fits = fixedAt(row, column, 4, bits);
    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
    return fits;
  }
  bool int8At(int row, int column, std::int64_t& value) const {
    std::uint64_t bits = 0;
    const bool fits = fixedAt(row, column, 8, bits);
    value = static_cast<std::int64_t>(bits);
    return fits;
  }
  bool floatBitsAt(int row, int column, float& value) const {
    std::int64_t bits = 0;
    return int8At(row, column, bits) && amountFromBits(bits, value);
  }
  std::string_view bytesAt(int row, int column) const {
    return {pq->PQgetvalue(result, row, column),
            static_cast<std::size_t>(pq->PQgetlength(result, row, column))};
  }

 private:
  bool fixedAt(int row, int column, int width, std::uint64_t& value) const {
    if (pq->PQgetisnull(result, row, column) != 0 ||
        pq->PQgetlength(result, row, column) != width) {
      return false;
    }
    value = fromNetworkOrder(pq->PQgetvalue(result, row, column), width);
    return true;
  }

  void clear() {
    if (result != nullptr) {
      pq->PQclear(result);
      result = nullptr;
    }
  }

  PGresult* result = nullptr;
  Kind kind = Kind::kBroken;
  std::string sqlState;
  std::string why;
};

// Runs a prepared statement, its results in binary format.
Reply execute(pg_conn* conn, Statement statement, const Parameters& parameters = {}) {
  return Reply(conn, pq->PQexecPrepared(conn, kStatements[statement].name, parameters.size(),
                                        parameters.valueArray(), parameters.lengthArray(),
                                        parameters.formatArray(), 1));
}

// Runs a statement of the set-up, prepared unnamed, its values bound.
Reply executeOnce(pg_conn* conn, const char* sql, const Parameters& parameters = {},
                  const Oid* types = nullptr) {
  return Reply(conn, pq->PQexecParams(conn, sql, parameters.size(), types, parameters.valueArray(),
                                      parameters.lengthArray(), parameters.formatArray(), 1));
}

// An account's row (number, name, balance bits, credit-limit bits) into
// `account`. False when it holds what no account can.
bool accountFrom(const Reply& reply, Account& account) {
  std::int32_t number = 0;
  float balance = 0.0f;
  float creditLimit = 0.0f;
  const std::string_view name = reply.bytesAt(0, 1);
  if (!reply.int4At(0, 0, number) || !reply.floatBitsAt(0, 2, balance) ||
      !reply.floatBitsAt(0, 3, creditLimit) || !isAccountName(name)) {
    return false;
  }
  account = Account(name, number, balance, creditLimit);
  return true;
}

constexpr std::string_view kDamagedAccount =
    "die Datenbank ist beschaedigt (ein Konto mit ungueltigen Werten)";

}  // namespace

// ---------------------------------------------------------------------------

enum class ServerStore::Transaction {
  kCommitted,
  kRefused,
  kMissing,
  // The connection broke before anything of the change reached the server
  // but a BEGIN or a read: it did not happen, and may be made again.
  kUntouched,
  // The connection broke after the change's write or its commit was sent:
  // the outcome is unknown until its key is looked up.
  kBroken,
  // The server refused the change, which was rolled back.
  kRejected,
};

enum class Booking { kOpen, kClose, kDeposit, kWithdrawal };
constexpr std::string_view kBookingText[] = {"open", "close", "deposit", "withdrawal"};

struct ServerStore::Change {
  Booking kind = Booking::kOpen;
  std::int64_t key = 0;
  // The account: for a deposit or withdrawal its identity, and the account
  // as the change leaves it.
  std::int64_t seq = 0;
  std::int32_t number = 0;
  float amount = 0.0f;
  Account* account = nullptr;
  // An opening: the new account and its kind.
  const Account* opened = nullptr;
  AccountKind openedKind = AccountKind::kSimple;
  // What broke or what the server said.
  std::string why;
};

bool ServerStore::available() {
  return true;
}

ServerStore::~ServerStore() {
  disconnect();
}

void ServerStore::disconnect() {
  if (conn != nullptr) {
    pq->PQfinish(conn);
    conn = nullptr;
  }
}

std::string ServerStore::server() const {
  return "(Rechner \"" + host + "\", Datenbank \"" + database + "\")";
}

bool ServerStore::failStart(std::string why) {
  reason = host.empty() && database.empty()
               ? "Der Kontoserver kann nicht benutzt werden: "
               : "Der Kontoserver " + server() + " kann nicht benutzt werden: ";
  reason += why;
  reason += '.';
  disconnect();
  return false;
}

bool ServerStore::failInit(std::string why) {
  reason = "Die Datenbank \"" + database + "\" auf \"" + host +
           "\" kann nicht eingerichtet werden: " + why + ".";
  disconnect();
  return false;
}

// Loads libpq, checks the connection text and connects once. On failure
// `reason` is the German reason, without the leading words.
bool ServerStore::begin(std::string_view connection) {
  connectionText = connection;
  host.clear();
  database.clear();
  if (pq == nullptr) {
    pq = loadLibpq();
    if (pq == nullptr) {
      reason = "die Bibliothek libpq fehlt (Debian-Paket libpq5)";
      return false;
    }
  }
  // libpq's words about a text it cannot take may quote part of it, a
  // password too, so they are not passed on.
  char* error = nullptr;
  PQconninfoOption* options = pq->PQconninfoParse(connectionText.c_str(), &error);
  if (error != nullptr) {
    pq->PQfreemem(error);
  }
  if (options == nullptr) {
    reason =
        "die Verbindungsangabe ist ungueltig (erwartet: Schluessel=Wert ... oder "
        "postgresql://...)";
    return false;
  }
  pq->PQconninfoFree(options);
  if (!connectOnce()) {
    reason = conn != nullptr && pq->PQconnectionNeedsPassword(conn) != 0
                 ? "der Server verlangt ein Passwort (in ~/.pgpass oder der Datei, die "
                   "PGPASSFILE nennt)"
                 : "keine Verbindung (libpq: " +
                       flattened(conn != nullptr ? pq->PQerrorMessage(conn) : "out of memory") +
                       ")";
    return false;
  }
  return true;
}

bool ServerStore::connectOnce() {
  disconnect();
  // The program's own defaults, which the given text may override: a try
  // that gives up, and a peer that has gone found out, within seconds
  // (TCP only). The name shows in pg_stat_activity.
  const char* const keywords[] = {"connect_timeout",
                                  "keepalives_idle",
                                  "keepalives_interval",
                                  "keepalives_count",
                                  "fallback_application_name",
                                  "dbname",
                                  nullptr};
  const char* const values[] = {"5",    "10", "5", "3", "kontoverwaltung", connectionText.c_str(),
                                nullptr};
  conn = pq->PQconnectdbParams(keywords, values, 1);
  if (conn == nullptr) {
    return false;
  }
  const char* const connectedHost = pq->PQhost(conn);
  const char* const connectedDatabase = pq->PQdb(conn);
  if (connectedHost != nullptr && *connectedHost != '\0') {
    host = connectedHost;
  }
  if (connectedDatabase != nullptr && *connectedDatabase != '\0') {
    database = connectedDatabase;
  }
  if (pq->PQstatus(conn) != CONNECTION_OK) {
    return false;
  }
  // Notices and warnings of the server are not the clerk's business.
  pq->PQsetNoticeProcessor(conn, dropNotice, nullptr);
  return true;
}

bool ServerStore::prepareStatements() {
  for (const StatementText& s : kStatements) {
    const Reply reply(conn, pq->PQprepare(conn, s.name, s.sql, s.parameters, s.types));
    if (!reply.ok()) {
      reason = reply.reason();
      return false;
    }
  }
  return true;
}

bool ServerStore::connect(std::string_view connection) {
  stopped = false;
  if (!begin(connection)) {
    return failStart(reason);
  }
  if (!checkSchema()) {
    return false;
  }
  if (!prepareStatements()) {
    return failStart("die Datenbank ist beschaedigt (" + reason + ")");
  }
  return true;
}

bool ServerStore::checkSchema() {
  const Reply reply = executeOnce(conn, kReadVersion);
  if (reply.broken()) {
    return failStart("keine Verbindung (" + reply.reason() + ")");
  }
  if (reply.state() == "42P01") {
    return failStart(
        "die Datenbank ist nicht fuer die Kontoverwaltung eingerichtet (das tut "
        "kontoverwaltung --server VERBINDUNG --init)");
  }
  if (reply.state() == "42501") {
    const char* user = pq->PQuser(conn);
    return failStart(std::string("der Benutzer \"") + (user != nullptr ? user : "") +
                     "\" hat nicht die Rechte eines Schalters (er gehoert nicht zur Rolle " +
                     std::string(kDeskRole) + ")");
  }
  if (!reply.ok()) {
    return failStart("die Datenbank ist beschaedigt (" + reply.reason() + ")");
  }
  std::int32_t version = 0;
  if (reply.rows() != 1 || !reply.int4At(0, 0, version) || version < 1) {
    return failStart("die Datenbank ist beschaedigt (ihre Schemaversion fehlt)");
  }
  if (version > kSchemaVersion) {
    return failStart("sie stammt von einer neueren Version des Programms (Version " +
                     std::to_string(version) + " der Datenbank, dieses Programm kennt " +
                     std::to_string(kSchemaVersion) + ")");
  }
  return true;
}

bool ServerStore::initialize(std::string_view connection, std::string& report) {
  if (!begin(connection)) {
    return host.empty() && database.empty() ? failStart(reason) : failInit(reason);
  }
  if (!createSchema(report)) {
    executeOnce(conn, "ROLLBACK");
    return failInit(reason);
  }
  disconnect();
  return true;
}

// In one transaction, so that a database is set up whole or not at all.
// Leaves the reason in `reason` when it fails.
bool ServerStore::createSchema(std::string& report) {
  const auto refused = [this](const Reply& reply) {
    reason = "der Server hat abgelehnt (" + reply.reason() + ")";
    return false;
  };
  if (const Reply reply = executeOnce(conn, "BEGIN"); !reply.ok()) {
    return refused(reply);
  }
  const Reply tables = executeOnce(conn, kCountTables);
  std::int64_t count = 0;
  std::int64_t ours = 0;
  if (!tables.ok() || !tables.int8At(0, 0, count) || !tables.int8At(0, 1, ours)) {
    return refused(tables);
  }
  if (ours > 0) {
    reason = "sie ist schon eingerichtet";
    return false;
  }
  if (count > 0) {
    reason = "sie enthaelt schon Tabellen (" + std::to_string(count) +
             "); eingerichtet wird nur eine leere Datenbank";
    return false;
  }
  // Roles belong to the whole cluster: the desks' role is made once, for
  // every database of the cluster. Another set-up may make it at the same
  // moment; then this one takes that role.
  Parameters role;
  role.bytes(kDeskRole);
  const Reply exists = executeOnce(conn, kRoleExists, role, &kText);
  std::int64_t roles = 0;
  if (!exists.ok() || !exists.int8At(0, 0, roles)) {
    return refused(exists);
  }
  bool made = false;
  if (roles == 0) {
    if (const Reply reply = executeOnce(conn, "SAVEPOINT desk_role"); !reply.ok()) {
      return refused(reply);
    }
    const Reply create = executeOnce(conn, "CREATE ROLE schalter NOLOGIN");
    if (create.ok()) {
      made = true;
    } else if (create.state() == "42710" || create.state() == "23505") {
      if (const Reply reply = executeOnce(conn, "ROLLBACK TO SAVEPOINT desk_role"); !reply.ok()) {
        return refused(reply);
      }
    } else if (create.state() == "42501") {
      const char* user = pq->PQuser(conn);
      reason = std::string("der Benutzer \"") + (user != nullptr ? user : "") +
               "\" darf die Rolle schalter nicht anlegen; das tut ein Administrator mit: "
               "CREATE ROLE schalter NOLOGIN";
      return false;
    } else {
      return refused(create);
    }
  }
  for (const char* sql : kCreateSchema) {
    if (const Reply reply = executeOnce(conn, sql); !reply.ok()) {
      return refused(reply);
    }
  }
  Parameters version;
  version.int4(kSchemaVersion);
  if (const Reply reply = executeOnce(conn, kInsertVersion, version, &kInt4); !reply.ok()) {
    return refused(reply);
  }
  if (const Reply reply = executeOnce(conn, "COMMIT"); !reply.ok()) {
    return refused(reply);
  }
  report = "Die Datenbank \"" + database + "\" auf \"" + host +
           "\" ist fuer die Kontoverwaltung eingerichtet:\n"
           "  Tabellen accounts (die Konten) und bookings (die Buchungen), Index "
           "accounts_by_number,\n"
           "  Tabelle schema_version (Version " +
           std::to_string(kSchemaVersion) +
           ").\n"
           "  Rolle schalter (NOLOGIN): " +
           (made ? std::string("neu angelegt") : std::string("gab es schon")) +
           ".\n"
           "  Rechte der Rolle schalter: accounts lesen, einfuegen, aendern und loeschen;\n"
           "  bookings nur lesen und einfuegen; schema_version lesen.\n"
           "Eine Anmeldung fuer einen Schalter legt ein Administrator an, zum Beispiel:\n"
           "  CREATE ROLE schalter3 LOGIN PASSWORD '...' IN ROLE schalter;\n";
  return true;
}

// ---------------------------------------------------------------------------
// Changes.

ServerStore::Outcome ServerStore::stop(const std::string& why) {
  stopped = true;
  reason = why;
  disconnect();
  return Outcome::kStopped;
}

// Tries to connect again until `deadline`, saying so on standard error.
bool ServerStore::reconnect(Deadline deadline, const std::string& why) {
  disconnect();
  writeStandardError("kontoverwaltung: Die Verbindung zum Kontoserver " + server() +
                     " ist abgebrochen (" + why + "); neuer Versuch.\n");
  std::chrono::milliseconds pause{100};
  for (;;) {
    if (connectOnce() && prepareStatements()) {
      writeStandardError("kontoverwaltung: Die Verbindung zum Kontoserver ist wieder da.\n");
      return true;
    }
    disconnect();
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(2000));
  }
}

// Runs `ask`, a read outside any transaction, and asks again on a new
// connection while the connection breaks. False once the store stopped.
template <typename Ask, typename Reply>
bool ServerStore::askAgainIfBroken(Ask&& ask, Reply& reply) {
  if (stopped) {
    return false;
  }
  const Deadline deadline = std::chrono::steady_clock::now() + reconnectTime;
  for (;;) {
    reply = ask();
    if (reply.ok()) {
      return true;
    }
    if (reply.rejected()) {
      stop("Der Kontoserver " + server() + " hat eine Abfrage abgelehnt (" + reply.reason() +
           "). Das Programm endet.");
      return false;
    }
    if (!reconnect(deadline, reply.reason())) {
      stop("Der Kontoserver " + server() + " ist nicht mehr zu erreichen. Das Programm endet.");
      return false;
    }
  }
}

ServerStore::Outcome ServerStore::findOldest(std::int32_t number, std::int64_t& seq) {
  Parameters p;
  p.int4(number);
  Reply reply;
  if (!askAgainIfBroken([&] { return execute(conn, kFindOldest, p); }, reply)) {
    return Outcome::kStopped;
  }
  if (reply.rows() == 0) {
    return Outcome::kMissing;
  }
  if (!reply.int8At(0, 0, seq)) {
    return stop("Der Kontoserver " + server() +
                " gab eine unerwartete Antwort. Das Programm endet.");
  }
  return Outcome::kDone;
}

ServerStore::Outcome ServerStore::read(std::int64_t seq, Account& account) {
  Parameters p;
  p.int8(seq);
  Reply reply;
  if (!askAgainIfBroken([&] { return execute(conn, kRead, p); }, reply)) {
    return Outcome::kStopped;
  }
  if (reply.rows() == 0) {
    return Outcome::kMissing;
  }
  if (!accountFrom(reply, account)) {
    return stop("Der Kontoserver " + server() + ": " + std::string(kDamagedAccount) +
                ". Das Programm endet.");
  }
  return Outcome::kDone;
}

ServerStore::Outcome ServerStore::open(const Account& account, AccountKind kind) {
  Change change;
  change.kind = Booking::kOpen;
  change.number = account.getNumber();
  change.amount = account.getBalance();
  change.opened = &account;
  change.openedKind = kind;
  return run(change);
}

ServerStore::Outcome ServerStore::closeOldest(std::int32_t number) {
  Change change;
  change.kind = Booking::kClose;
  change.number = number;
  return run(change);
}

ServerStore::Outcome ServerStore::deposit(std::int64_t seq, float amount, Account& account) {
  Change change;
  change.kind = Booking::kDeposit;
  change.seq = seq;
  change.amount = amount;
  change.account = &account;
  return run(change);
}

ServerStore::Outcome ServerStore::withdraw(std::int64_t seq, float amount, Account& account) {
  Change change;
  change.kind = Booking::kWithdrawal;
  change.seq = seq;
  change.amount = amount;
  change.account = &account;
  return run(change);
}

// Makes the change, connecting again when the connection breaks: a change
// that had not reached the server is made anew; one whose outcome is
// unknown is looked up by its key.
ServerStore::Outcome ServerStore::run(Change& change) {
  if (stopped) {
    return Outcome::kStopped;
  }
  change.key = newKey();
  const Deadline deadline = std::chrono::steady_clock::now() + reconnectTime;
  for (;;) {
    switch (attempt(change)) {
      case Transaction::kCommitted:
        return Outcome::kDone;
      case Transaction::kRefused:
        return Outcome::kRefused;
      case Transaction::kMissing:
        return Outcome::kMissing;
      case Transaction::kRejected:
        return stop("Der Kontoserver " + server() +
                    " hat die Aenderung abgelehnt, sie ist nicht ausgefuehrt (" + change.why +
                    "). Das Programm endet.");
      case Transaction::kUntouched:
        if (!reconnect(deadline, change.why)) {
          return stop("Der Kontoserver " + server() +
                      " ist nicht mehr zu erreichen; die letzte Aenderung ist nicht "
                      "ausgefuehrt. Das Programm endet.");
        }
        continue;
      case Transaction::kBroken:
        break;
    }
    for (;;) {
      if (!reconnect(deadline, change.why)) {
        return stop("Der Kontoserver " + server() +
                    " ist nicht mehr zu erreichen. Ob die letzte Aenderung ausgefuehrt wurde, "
                    "ist unbekannt: sie traegt den Buchungsschluessel " +
                    std::to_string(change.key) + " (bookings.booking_key). Das Programm endet.");
      }
      bool found = false;
      const int answer = lookUp(change, found);
      if (answer == 0) {
        return found ? Outcome::kDone : Outcome::kLost;
      }
      if (answer < 0) {
        return stop("Der Kontoserver " + server() +
                    " hat die Suche nach der letzten Aenderung abgelehnt (" + change.why +
                    "); ob sie ausgefuehrt wurde, ist unbekannt: sie traegt den "
                    "Buchungsschluessel " +
                    std::to_string(change.key) + ". Das Programm endet.");
      }
    }
  }
}

ServerStore::Transaction ServerStore::attempt(Change& change) {
  const auto failed = [&change](const Reply& reply, Transaction broken) {
    change.why = reply.reason();
    return reply.broken() ? broken : Transaction::kRejected;
  };
  switch (change.kind) {
    case Booking::kOpen: {
      const Account& a = *change.opened;
      Parameters p;
      p.int4(a.getNumber())
          .bytes(a.getName())
          .bytes(kKindText[static_cast<int>(change.openedKind)])
          .float4(a.getBalance())
          .float4(a.getCreditLimit())
          .int8(bitsOf(a.getBalance()))
          .int8(bitsOf(a.getCreditLimit()))
          .int8(change.key);
      const Reply reply = execute(conn, kOpen, p);
      if (!reply.ok()) {
        return failed(reply, Transaction::kBroken);
      }
      return Transaction::kCommitted;
    }
    case Booking::kClose:
      // The oldest at the moment of the statement; when another desk closed
      // it meanwhile, the statement closes nothing and is made again on the
      // accounts as they are then.
      for (;;) {
        Parameters p;
        p.int4(change.number).int8(change.key);
        const Reply reply = execute(conn, kClose, p);
        if (!reply.ok()) {
          return failed(reply, Transaction::kBroken);
        }
        if (reply.touchedOne()) {
          return Transaction::kCommitted;
        }
        Parameters q;
        q.int4(change.number);
        const Reply left = execute(conn, kFindOldest, q);
        if (!left.ok()) {
          return failed(left, Transaction::kUntouched);
        }
        if (left.rows() == 0) {
          return Transaction::kMissing;
        }
      }
    case Booking::kDeposit:
    case Booking::kWithdrawal:
      return attemptBalance(change);
  }
  return Transaction::kRejected;
}

ServerStore::Transaction ServerStore::attemptBalance(Change& change) {
  const auto failed = [this, &change](const Reply& reply, Transaction broken) {
    change.why = reply.reason();
    if (reply.broken()) {
      return broken;
    }
    execute(conn, kRollback);
    return Transaction::kRejected;
  };
  if (const Reply reply = execute(conn, kBegin); !reply.ok()) {
    return failed(reply, Transaction::kUntouched);
  }
  Parameters lock;
  lock.int8(change.seq);
  const Reply row = execute(conn, kLock, lock);
  if (!row.ok()) {
    return failed(row, Transaction::kUntouched);
  }
  if (row.rows() == 0) {
    execute(conn, kRollback);
    return Transaction::kMissing;
  }
  Account& account = *change.account;
  if (!accountFrom(row, account)) {
    execute(conn, kRollback);
    change.why = kDamagedAccount;
    return Transaction::kRejected;
  }
  change.number = account.getNumber();
  if (change.kind == Booking::kDeposit) {
    account.deposit(change.amount);
  } else if (!account.withdraw(change.amount)) {
    execute(conn, kRollback);
    return Transaction::kRefused;
  }
  Parameters p;
  p.int8(change.seq)
      .float4(account.getBalance())
      .int8(bitsOf(account.getBalance()))
      .int8(change.key)
      .bytes(kBookingText[static_cast<int>(change.kind)])
      .float4(change.amount)
      .int8(bitsOf(change.amount));
  const Reply booked = execute(conn, kBook, p);
  if (!booked.ok()) {
    return failed(booked, Transaction::kBroken);
  }
  if (!booked.touchedOne()) {
    execute(conn, kRollback);
    change.why = "das gesperrte Konto liess sich nicht aendern";
    return Transaction::kRejected;
  }
  const Reply committed = execute(conn, kCommit);
  if (!committed.ok()) {
    return failed(committed, Transaction::kBroken);
  }
  return Transaction::kCommitted;
}

// Looks up the key of a change whose outcome is unknown, in a transaction
// that is rolled back: first the row lock of a changed account, so that an
// old transaction still under way on it ends first, then the probe, which
// waits likewise for an old booking with the key and finds it when it
// committed. Returns 0 with `found` set, 1 when the connection broke
// again, -1 when the server refused the lookup (the reason in change.why).
int ServerStore::lookUp(Change& change, bool& found) {
  const auto failed = [this, &change](const Reply& reply) {
    change.why = reply.reason();
    if (reply.broken()) {
      return 1;
    }
    execute(conn, kRollback);
    return -1;
  };
  if (const Reply reply = execute(conn, kBegin); !reply.ok()) {
    return failed(reply);
  }
  if (change.kind == Booking::kDeposit || change.kind == Booking::kWithdrawal) {
    Parameters lock;
    lock.int8(change.seq);
    if (const Reply reply = execute(conn, kLock, lock); !reply.ok()) {
      return failed(reply);
    }
  }
  const float balance = change.account != nullptr ? change.account->getBalance() : change.amount;
  Parameters p;
  p.int8(change.key)
      .int8(change.seq)
      .int4(change.number)
      .bytes(kBookingText[static_cast<int>(change.kind)])
      .float4(change.amount)
      .float4(balance)
      .int8(bitsOf(change.amount))
      .int8(bitsOf(balance));
  const Reply probe = execute(conn, kProbe, p);
  if (!probe.ok()) {
    return failed(probe);
  }
  found = probe.touchedNone();
  // The outcome is known; a rollback that fails leaves nothing behind, as
  // the server ends a transaction whose connection is gone.
  execute(conn, kRollback);
  return 0;
}

}  // namespace konto
