// SPDX-License-Identifier: MIT
// The bare figure for the server store: libpq alone making the transactions
// that the program makes for a deposit, on the same server, from statements
// prepared once, with the values in binary format: the row locked, the new
// balance computed here, balance and booking written in one statement, the
// commit.
//   bare_libpq CONNECTION NUMBER COUNT     COUNT deposits of 1 on the oldest
//                                          account with NUMBER

#include <libpq-fe.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

PGconn* conn = nullptr;

// A command without rows reports PGRES_COMMAND_OK, a SELECT PGRES_TUPLES_OK even when it found
// nothing; callers that need a row therefore also check PQntuples. The result is not cleared here,
// so its values can still be read.
bool ok(PGresult* result) {
  const ExecStatusType status = PQresultStatus(result);
  const bool good = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
  if (!good) {
    std::fprintf(stderr, "%s", PQresultErrorMessage(result));
  }
  return good;
}

// Writes the highest byte first, the order of PostgreSQL's binary format: 258 with width 4 becomes
// 0, 0, 1, 2. With width 8, a 32-bit value gets four leading zero bytes.
void putBig(char* to, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) {
    to[i] = static_cast<char>((value >> (8 * (width - 1 - i))) & 0xFF);
  }
}

// The inverse of putBig. The cast to unsigned char keeps bytes from 0x80 up from being
// sign-extended into the higher bits.
std::uint64_t getBig(const char* from, int width) {
  std::uint64_t value = 0;
  for (int i = 0; i < width; ++i) {
    value = (value << 8) | static_cast<unsigned char>(from[i]);
  }
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s CONNECTION NUMBER COUNT\n", argv[0]);
    return 2;
  }
  conn = PQconnectdb(argv[1]);
  if (PQstatus(conn) != CONNECTION_OK) {
    std::fprintf(stderr, "%s", PQerrorMessage(conn));
    return 1;
  }
  const Oid int4 = 23, int8 = 20, text = 25, float4 = 700;
  const Oid findTypes[] = {int4};
  const Oid lockTypes[] = {int8};
  // The types follow $1 to $7 and fix the binary width of each value: 8 bytes for int8, 4 for
  // float4. In "book" the INSERT selects from the row the UPDATE returns, so no booking is written
  // when no account matched.
  const Oid bookTypes[] = {int8, float4, int8, int8, text, float4, int8};
  if (!ok(PQprepare(conn, "begin", "BEGIN", 0, nullptr)) ||
      !ok(PQprepare(conn, "commit", "COMMIT", 0, nullptr)) ||
      !ok(PQprepare(conn, "find", "SELECT seq FROM accounts WHERE number = $1 ORDER BY seq LIMIT 1",
                    1, findTypes)) ||
      !ok(PQprepare(conn, "lock",
                    "SELECT number, name, balance_bits, credit_limit_bits FROM accounts"
                    " WHERE seq = $1 FOR UPDATE",
                    1, lockTypes)) ||
      !ok(PQprepare(conn, "book",
                    "WITH changed AS (UPDATE accounts SET balance = $2, balance_bits = $3"
                    " WHERE seq = $1 RETURNING number) INSERT INTO bookings (booking_key,"
                    " account_seq, number, kind, amount, balance_after, amount_bits,"
                    " balance_after_bits) SELECT $4, $1, number, $5, $6, $2, $7, $3 FROM changed",
                    7, bookTypes))) {
    return 1;
  }
  char number[4];
  // The cast keeps the two's complement bits, so a negative number also arrives as the right int4.
  putBig(number, static_cast<std::uint32_t>(std::atoi(argv[2])), 4);
  const char* findValues[] = {number};
  const int fourBytes[] = {4};
  const int binary[] = {1, 1, 1, 1, 1, 1, 1};
  PGresult* found = PQexecPrepared(conn, "find", 1, findValues, fourBytes, binary, 1);
  if (!ok(found) || PQntuples(found) != 1) {
    return 1;
  }
  char seq[8];
  // The key is copied out because PQclear frees the memory that PQgetvalue points into.
  putBig(seq, getBig(PQgetvalue(found, 0, 0), 8), 8);
  PQclear(found);
  std::mt19937_64 keys(std::random_device{}());
  const int count = std::atoi(argv[3]);
  const float amount = 1.0f;
  for (int i = 0; i < count; ++i) {
    PGresult* begun = PQexecPrepared(conn, "begin", 0, nullptr, nullptr, nullptr, 1);
    if (!ok(begun)) {
      return 1;
    }
    PQclear(begun);
    const char* lockValues[] = {seq};
    const int eightBytes[] = {8};
    // FOR UPDATE holds the row until the commit, so no other transaction can change the balance
    // between this read and the write below.
    PGresult* row = PQexecPrepared(conn, "lock", 1, lockValues, eightBytes, binary, 1);
    if (!ok(row) || PQntuples(row) != 1) {
      return 1;
    }
    // Column 2 is balance_bits, whose low 32 bits are the float itself: 0x3F800000 is 1.0, and the
    // deposit makes it 2.0.
    const float balance =
        std::bit_cast<float>(static_cast<std::uint32_t>(getBig(PQgetvalue(row, 0, 2), 8))) + amount;
    PQclear(row);
    char newBalance[4], balanceBits[8], key[8], amountValue[4], amountBits[8];
    putBig(newBalance, std::bit_cast<std::uint32_t>(balance), 4);
    putBig(balanceBits, std::bit_cast<std::uint32_t>(balance), 8);
    // The shift clears the top bit, so the random key is never negative as an int8.
    putBig(key, keys() >> 1, 8);
    putBig(amountValue, std::bit_cast<std::uint32_t>(amount), 4);
    putBig(amountBits, std::bit_cast<std::uint32_t>(amount), 8);
    const char* bookValues[] = {seq,       newBalance,  balanceBits, key,
                                "deposit", amountValue, amountBits};
    // Binary text is its bare bytes without a terminator, hence 7 for "deposit".
    const int bookLengths[] = {8, 4, 8, 8, 7, 4, 8};
    PGresult* booked = PQexecPrepared(conn, "book", 7, bookValues, bookLengths, binary, 1);
    const bool good = ok(booked);
    PQclear(booked);
    // COMMIT is sent even after a failed booking; the server then rolls back, yet reports the
    // command as successful. That is why good is checked as well.
    PGresult* committed = PQexecPrepared(conn, "commit", 0, nullptr, nullptr, nullptr, 1);
    if (!good || !ok(committed)) {
      return 1;
    }
    PQclear(committed);
  }
  PQfinish(conn);
  return 0;
}
