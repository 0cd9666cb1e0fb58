// SPDX-License-Identifier: MIT
// The account file under every error that SQLite or the disk can give, as
// SQLite tests itself: a whole session of the program, in this process on
// string streams, with the Nth write, sync, read, lock, truncation, size
// query or allocation failing, for N from 1 until the session completes,
// and with the power cut at every sync. Whatever happens, the program
// confirms nothing that is not saved, takes no change after a failed one,
// and the next start finds every confirmed change and nothing half.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "account_file_support.h"
#include "console/console.h"
#include "fault_vfs.h"
#include "program/command_line.h"
#include "program/program.h"
#include "store/account_file.h"

namespace konto {
namespace {

using testing::bytesOf;
using testing::confirmedIn;
using testing::contentsOf;
using testing::FaultMalloc;
using testing::FaultVfs;
using testing::FileCall;
using testing::makeSession;
using testing::Session;
using testing::TemporaryFolder;

// More runs than any session here needs: a loop that does not end is a
// fault of its own.
constexpr int kMostRuns = 20000;

struct InProcessRun {
  int status = -1;
  std::string output;
  std::string failure;
};

// The clerk's run as the program makes it, on string streams; with a
// `path`, on that account file.
InProcessRun runIn(const std::string& typed, const std::string& path = "") {
  std::istringstream in(typed);
  std::ostringstream out;
  InProcessRun run;
  CommandLine line;
  line.hasFile = !path.empty();
  line.file = path;
  {
    Console console(in, out);
    run.status = runClerk(console, line, run.failure);
  }
  run.output = out.str();
  return run;
}

std::string typedSession(const Session& session) {
  std::string typed = session.start;
  for (const auto& change : session.changes) {
    typed += change.typed;
  }
  return typed + session.end + "3\n";
}

const std::string kProgram = "kontoverwaltung: ";
const std::string kRefused = "\" kann nicht benutzt werden: ";
const std::string kNotSaved = "Die Aenderung konnte nicht in der Kontodatei \"";
const std::string kOnlyWithLog = "\" ist vollstaendig nur zusammen mit \"";

// What must hold after a run that met a fault: it completed as in memory,
// or it stopped with one of the program's messages, having shown exactly
// what the run in memory shows up to there. Then a start without faults
// finds the confirmed changes, perhaps the one under way whole, and
// nothing else. Returns how many changes the run confirmed.
std::size_t expectSound(const Session& session, const std::string& path, const InProcessRun& run,
                        const std::string& inMemory) {
  const std::size_t confirmed = confirmedIn(run.output);
  if (run.status == 0) {
    EXPECT_EQ(run.failure, "");
    EXPECT_TRUE(run.output == inMemory) << "a completed run shows what the run in memory shows";
    EXPECT_FALSE(std::filesystem::exists(path + "-wal")) << "a completed run left its log";
  } else {
    EXPECT_EQ(run.status, kStatusFileFailed);
    EXPECT_TRUE(run.output == inMemory.substr(0, run.output.size()))
        << "the run showed what the run in memory does not:\n"
        << run.output.substr(run.output.size() > 300 ? run.output.size() - 300 : 0);
    const bool refused = run.failure.find(kRefused) != std::string::npos;
    const bool notSaved = run.failure.find(kNotSaved) != std::string::npos;
    const bool onlyWithLog = run.failure.find(kOnlyWithLog) != std::string::npos;
    EXPECT_TRUE(run.failure.starts_with(kProgram) && run.failure.ends_with("\n") &&
                (refused || notSaved || onlyWithLog))
        << run.failure;
    if (refused) {
      EXPECT_EQ(run.output, "");
    }
    if (onlyWithLog) {
      EXPECT_EQ(confirmed, session.changes.size());
      EXPECT_TRUE(std::filesystem::exists(path + "-wal"));
    }
    if (notSaved) {
      EXPECT_LT(confirmed, session.changes.size());
    }
  }
  const InProcessRun next = runIn("3\n", path);
  EXPECT_EQ(next.status, 0) << next.failure;
  EXPECT_EQ(next.failure, "");
  const auto contents = contentsOf(path);
  EXPECT_EQ(contents.integrity, "ok");
  const std::size_t held = contents.bookings.size();
  EXPECT_GE(held, confirmed);
  EXPECT_LE(held, confirmed + (run.status == 0 ? 0 : 1));
  if (held < session.states.size()) {
    EXPECT_EQ(contents.accounts, session.states[held]);
  }
  for (std::size_t i = 0; i < held && i < session.changes.size(); ++i) {
    EXPECT_EQ(contents.bookings[i], session.changes[i].booking) << "booking " << i;
  }
  return confirmed;
}

// One fault to inject: a call of the disk failing with a code, or an
// allocation of SQLite's failing.
struct Fault {
  const char* what;
  FileCall call;
  int code;
};
constexpr int kAllocation = 0;

// Every call that can fail, with the codes a system gives for it, and the
// allocations.
const Fault kFaults[] = {
    {"write", FileCall::kWrite, SQLITE_IOERR_WRITE},
    {"write", FileCall::kWrite, SQLITE_FULL},
    {"sync", FileCall::kSync, SQLITE_IOERR_FSYNC},
    {"read", FileCall::kRead, SQLITE_IOERR_READ},
    {"lock", FileCall::kLock, SQLITE_IOERR_LOCK},
    {"truncate", FileCall::kTruncate, SQLITE_IOERR_TRUNCATE},
    {"file size", FileCall::kFileSize, SQLITE_IOERR_FSTAT},
    {"allocation", FileCall::kWrite, kAllocation},
};

// The reason that a failed change gives for the code.
std::string reasonFor(int code) {
  switch (code) {
    case kAllocation:
      return "zu wenig Arbeitsspeicher";
    case SQLITE_FULL:
      return "der Datentraeger ist voll";
    case SQLITE_IOERR_WRITE:
      return "ein Schreibfehler";
    default:
      return "ein Ein-/Ausgabefehler";
  }
}

// Both ways of failing, SQLite's for as long as the object lives; the
// allocator first, as it restarts the library.
class Faults {
 public:
  // Makes the `nth` of `fault`'s calls fail.
  void arm(const Fault& fault, int nth) {
    if (fault.code == kAllocation) {
      memory.failAllocation(nth);
    } else {
      vfs.failCall(fault.call, nth, fault.code);
    }
  }
  // Ends the fault; whether it struck.
  bool disarm() {
    const bool struck = vfs.struck() || memory.struck();
    vfs.clear();
    memory.clear();
    return struck;
  }

 private:
  FaultMalloc memory;
  FaultVfs vfs;
};

// Runs `attempt` with the 1st, 2nd, ... of `fault`'s calls failing, until
// one in which it did not strike: then the run had fewer such calls.
// `attempt` arms nothing itself; it disarms right after the program's run
// and returns whether the fault struck.
template <typename Attempt>
void stepThrough(Faults& faults, const Fault& fault, Attempt attempt) {
  int n = 1;
  for (; n < kMostRuns; ++n) {
    SCOPED_TRACE(
        std::string(fault.what) + " " + std::to_string(n) + " fails" +
        (fault.code == kAllocation ? "" : std::string(" with ") + sqlite3_errstr(fault.code)));
    faults.arm(fault, n);
    if (!attempt() || ::testing::Test::HasFailure()) {
      break;
    }
  }
  EXPECT_LT(n, kMostRuns);
}

TEST(AccountFileFaults, EveryFailingCallOrAllocationIsReportedAndLosesNothing) {
  const Session session = makeSession();
  const std::string typed = typedSession(session);
  const std::string inMemory = runIn(typed).output;
  Faults faults;
  for (const Fault& fault : kFaults) {
    stepThrough(faults, fault, [&] {
      TemporaryFolder folder;
      const std::string path = folder.file("konten.db");
      const InProcessRun run = runIn(typed, path);
      const bool struck = faults.disarm();
      expectSound(session, path, run, inMemory);
      if (run.status != 0 && run.failure.find(kNotSaved) != std::string::npos) {
        EXPECT_NE(run.failure.find(reasonFor(fault.code)), std::string::npos) << run.failure;
      }
      return struck;
    });
  }
}

// A start and an end on a file of the program's, its log beside it, with
// each of their calls failing: the start refuses the file and leaves it
// and its log as they were, or the end says that the file needs its log,
// or the run completes; the next start finds the file whole either way.
TEST(AccountFileFaults, AStartOrAnEndThatFailsLeavesTheFileWhole) {
  const Session session = makeSession();
  TemporaryFolder made;
  const std::string base = made.file("konten.db");
  ASSERT_EQ(runIn(typedSession(session), base).status, 0);
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(base.c_str(), &db), SQLITE_OK);
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    ASSERT_EQ(sqlite3_exec(db,
                           "PRAGMA locking_mode = EXCLUSIVE;"
                           "UPDATE bookings SET time = '2026-12-24 12:00:00' WHERE id = 1",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  const std::string baseBytes = bytesOf(base);
  const std::string baseLog = bytesOf(base + "-wal");
  ASSERT_NE(baseLog, "(missing)");
  const std::string inMemory = runIn("3\n").output;
  Faults faults;
  for (const Fault& fault : kFaults) {
    stepThrough(faults, fault, [&] {
      TemporaryFolder folder;
      const std::string path = folder.file("konten.db");
      std::filesystem::copy_file(base, path);
      std::filesystem::copy_file(base + "-wal", path + "-wal");
      const InProcessRun run = runIn("3\n", path);
      const bool struck = faults.disarm();
      if (run.status == 0) {
        EXPECT_TRUE(run.output == inMemory);
        EXPECT_FALSE(std::filesystem::exists(path + "-wal")) << "a completed run left its log";
      } else if (run.failure.find(kRefused) != std::string::npos) {
        EXPECT_EQ(run.output, "");
        EXPECT_TRUE(bytesOf(path) == baseBytes) << "a refused file was changed";
        EXPECT_TRUE(bytesOf(path + "-wal") == baseLog) << "a refused file's log was changed";
      } else {
        // On Windows the end converts the log's name in memory that an
        // allocation may not get, too.
        EXPECT_NE(run.failure.find(kOnlyWithLog), std::string::npos) << run.failure;
        EXPECT_TRUE(run.output == inMemory);
      }
      const InProcessRun next = runIn("3\n", path);
      EXPECT_EQ(next.status, 0) << next.failure;
      const auto contents = contentsOf(path);
      EXPECT_EQ(contents.integrity, "ok");
      EXPECT_EQ(contents.accounts, session.states.back());
      EXPECT_EQ(contents.bookings.size(), session.changes.size());
      return struck;
    });
  }
}

// The check of a file and its log with each of its calls failing: it
// reports what it could not read, or cannot check the file at all, and
// changes nothing either way.
TEST(AccountFileFaults, TheCheckChangesNothingWhateverFails) {
  const Session session = makeSession();
  TemporaryFolder made;
  const std::string base = made.file("konten.db");
  ASSERT_EQ(runIn(typedSession(session), base).status, 0);
  const std::string baseBytes = bytesOf(base);
  Faults faults;
  for (const Fault& fault : kFaults) {
    stepThrough(faults, fault, [&] {
      AccountFile file;
      std::string report;
      const bool sound = file.verify(base, report);
      const bool struck = faults.disarm();
      if (!struck) {
        EXPECT_TRUE(sound) << report << file.failure();
      }
      if (report.empty()) {
        EXPECT_FALSE(sound);
        EXPECT_TRUE(file.failure().starts_with("Die Kontodatei \"" + base +
                                               "\" kann nicht geprueft werden: "))
            << file.failure();
      } else {
        EXPECT_TRUE(report.ends_with(sound ? "Die Kontodatei ist in Ordnung.\n"
                                           : "Die Kontodatei ist NICHT in Ordnung.\n"))
            << report;
      }
      EXPECT_TRUE(bytesOf(base) == baseBytes) << "the check changed the file";
      EXPECT_FALSE(std::filesystem::exists(base + "-wal"));
      return struck;
    });
  }
}

// The power cut at each sync of the session, every write since the sync
// before lost or the last one torn: the file opens, passes SQLite's
// integrity check, and holds every change that was confirmed before.
TEST(AccountFileFaults, APowerCutAtAnySyncKeepsEveryConfirmedChange) {
  const Session session = makeSession();
  const std::string typed = typedSession(session);
  const std::string inMemory = runIn(typed).output;
  for (const bool tear : {false, true}) {
    int n = 1;
    for (; n < kMostRuns; ++n) {
      SCOPED_TRACE("power cut at sync " + std::to_string(n) + (tear ? ", the last page torn" : ""));
      TemporaryFolder folder;
      const std::string path = folder.file("konten.db");
      FaultVfs vfs;
      vfs.cutPowerAtSync(n, tear);
      const InProcessRun run = runIn(typed, path);
      const bool cut = vfs.struck();
      vfs.clear();
      if (cut) {
        EXPECT_EQ(run.status, kStatusFileFailed);
      }
      expectSound(session, path, run, inMemory);
      if (!cut || ::testing::Test::HasFailure()) {
        break;
      }
    }
    EXPECT_LT(n, kMostRuns);
  }
}

}  // namespace
}  // namespace konto
