// SPDX-License-Identifier: MIT
// The account file under what only a POSIX system lets a test do: the
// program killed at random moments, a disk that fills up, a file the
// program may not write, the file taken away during the run, and a second
// program while the first one runs.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "account_file_support.h"
#include "live_program.h"
#include "program_run.h"
#include "screen_texts.h"

namespace konto {
namespace {

using testing::bytesOf;
using testing::confirmedIn;
using testing::contentsOf;
using testing::FileContents;
using testing::kInUse;
using testing::makeSession;
using testing::refusalOf;
using testing::runWithErrors;
using testing::Session;
using testing::stored;
using testing::StoredAccount;
using testing::TemporaryFolder;

using Clock = std::chrono::steady_clock;
using testing::LiveProgram;

// Killed at random moments, the program leaves a file that opens, passes
// SQLite's integrity check, and holds the session's first changes: at
// least every one whose confirmation was shown, and at most the one that
// was under way. KONTO_KILL_RUNS asks for more runs than the 60 here.
TEST(AccountFileKills, AKillLeavesEveryConfirmedChangeAndNothingHalf) {
  const Session session = makeSession();
  const char* runsWanted = std::getenv("KONTO_KILL_RUNS");
  const int runs = runsWanted != nullptr ? std::atoi(runsWanted) : 60;
  const unsigned seed =
      static_cast<unsigned>(std::chrono::system_clock::now().time_since_epoch().count() & 0xFFFFFF);
  std::mt19937 random(seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::uniform_int_distribution<std::size_t> pickChange(0, session.changes.size() - 1);
  std::uniform_int_distribution<int> pickDelay(0, 400);
  std::vector<std::size_t> heldAfterKill;
  for (int run = 0; run < runs; ++run) {
    const std::size_t killAt = pickChange(random);
    const int delayMicroseconds = pickDelay(random);
    SCOPED_TRACE("kill in change " + std::to_string(killAt) + " after " +
                 std::to_string(delayMicroseconds) + " us");
    TemporaryFolder folder;
    const std::string path = folder.file("konten.db");
    std::size_t confirmed = 0;
    {
      LiveProgram program(folder, {"--file", path});
      program.write(session.start);
      for (std::size_t i = 0; i < killAt; ++i) {
        program.write(session.changes[i].typed);
        ASSERT_TRUE(program.readUntil([i](const std::string& shown) {
          return confirmedIn(shown) > i;
        })) << "change "
            << i << " was not confirmed: " << program.errors();
      }
      program.write(session.changes[killAt].typed);
      // Spun rather than slept: a sleep this short oversleeps.
      const auto killTime = Clock::now() + std::chrono::microseconds(delayMicroseconds);
      while (Clock::now() < killTime) {
      }
      program.kill();
      confirmed = confirmedIn(program.shown());
    }
    // The next start takes up the log that the killed program left.
    const auto next = runWithErrors(folder, "3\n", {"--file", path});
    EXPECT_EQ(next.run.exitStatus, 0);
    EXPECT_EQ(next.errors, "");
    const FileContents contents = contentsOf(path);
    EXPECT_EQ(contents.integrity, "ok");
    const std::size_t held = contents.bookings.size();
    EXPECT_GE(held, confirmed);
    EXPECT_LE(held, std::min(confirmed + 1, session.changes.size()));
    ASSERT_LE(held, session.changes.size());
    EXPECT_EQ(contents.accounts, session.states[held]);
    for (std::size_t i = 0; i < held; ++i) {
      EXPECT_EQ(contents.bookings[i], session.changes[i].booking) << "booking " << i;
    }
    heldAfterKill.push_back(held == killAt + 1 ? 1 : 0);
    if (::testing::Test::HasFailure()) {
      break;
    }
  }
  // The moments are spread so that some kills come before the change is
  // saved and some after.
  std::printf("kills: %zu, of them after the change under way was saved: %zu\n",
              heldAfterKill.size(),
              static_cast<std::size_t>(
                  std::count(heldAfterKill.begin(), heldAfterKill.end(), std::size_t{1})));
}

// A whole session on the file ends as it does in memory, with status 0.
TEST(AccountFileKills, TheSessionRunsThroughWithoutAKill) {
  const Session session = makeSession();
  std::string typed = session.start;
  for (const auto& c : session.changes) {
    typed += c.typed;
  }
  typed += session.end + "3\n";
  TemporaryFolder folder;
  const std::string path = folder.file("konten.db");
  const auto onFile = runWithErrors(folder, typed, {"-f", path});
  const auto inMemory = testing::runProgram(typed);
  EXPECT_EQ(onFile.run.exitStatus, 0);
  EXPECT_EQ(onFile.errors, "");
  EXPECT_TRUE(onFile.run.output == inMemory.output);
  EXPECT_EQ(confirmedIn(onFile.run.output), session.changes.size());
  EXPECT_EQ(contentsOf(path).accounts, session.states.back());
}

const std::string kSaveFailed = "Die Aenderung konnte nicht in der Kontodatei \"";

// The openings of `count` simple accounts, from the main menu back to it.
std::string openings(int first, int count) {
  std::string typed = "1\n1\n";
  for (int i = first; i < first + count; ++i) {
    typed += "1\nKunde mit einem etwas laengeren Namen " + std::to_string(i) + "\n" +
             std::to_string(i) + "\n";
  }
  return typed + "3\n3\n";
}

// When the file may grow no further, the change under way is not confirmed,
// the program says why and ends with status 1, and the file holds every
// change confirmed before.
TEST(AccountFileFaults, AFullDiskStopsTheRunAndKeepsWhatWasConfirmed) {
  TemporaryFolder folder;
  const std::string path = folder.file("konten.db");
  ASSERT_EQ(runWithErrors(folder, openings(0, 5) + "3\n", {"-f", path}).run.exitStatus, 0);
  const auto old = std::signal(SIGXFSZ, SIG_IGN);
  const auto full = runWithErrors(folder, openings(5, 2000) + "3\n", {"-f", path},
                                  {"prlimit", "--fsize=120000", "--"});
  std::signal(SIGXFSZ, old);
  EXPECT_EQ(full.run.exitStatus, 1);
  // The system refuses the write beyond the limit as too big a file.
  EXPECT_EQ(full.errors, "kontoverwaltung: " + kSaveFailed + path +
                             "\" gespeichert werden: ein Schreibfehler (der Datentraeger ist voll, "
                             "oder die Datei darf nicht weiter wachsen) (SQLite: disk I/O error). "
                             "Das Programm endet.\n");
  const std::size_t confirmed = confirmedIn(full.run.output);
  EXPECT_GT(confirmed, 0u);
  EXPECT_LT(confirmed, 2000u);
  EXPECT_FALSE(full.run.output.ends_with(screen::kTypeMenu));
  const auto contents = contentsOf(path);
  EXPECT_EQ(contents.integrity, "ok");
  EXPECT_EQ(contents.accounts.size(), 5 + confirmed);
  // Without the limit the program goes on from there.
  const auto after = runWithErrors(folder, openings(9000, 1) + "3\n", {"-f", path});
  EXPECT_EQ(after.run.exitStatus, 0);
  EXPECT_EQ(contentsOf(path).accounts.size(), 5 + confirmed + 1);
}

// File modes do not stop root, so the program then runs as nobody.
std::vector<std::string> asUnprivilegedUser() {
  if (::geteuid() != 0) {
    return {};
  }
  return {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
}

TEST(AccountFileFaults, AFileThatMayNotBeWrittenIsLeftAsItWas) {
  struct Case {
    const char* what;
    std::filesystem::perms file;
    std::filesystem::perms folder;
    std::string reason;
  };
  using std::filesystem::perms;
  const perms readable =
      perms::owner_read | perms::owner_write | perms::group_read | perms::others_read;
  const perms open = perms::all;
  const perms closed = readable | perms::owner_exec | perms::group_exec | perms::others_exec;
  const Case cases[] = {
      {"a read-only file", readable, open, "die Datei darf nicht geschrieben werden."},
      // Where the log cannot be made beside it, the file cannot be kept.
      {"a folder that may not be written", open, closed,
       "die Datei darf nicht geschrieben werden (SQLite: attempt to write a readonly database)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TemporaryFolder folder;
    const std::string path = folder.file("konten.db");
    ASSERT_EQ(runWithErrors(folder, openings(0, 3) + "3\n", {"-f", path}).run.exitStatus, 0);
    std::filesystem::permissions(path, c.file);
    std::filesystem::permissions(folder.path(), c.folder);
    const std::string bytes = bytesOf(path);
    const auto run =
        runWithErrors(folder, openings(3, 1) + "3\n", {"-f", path}, asUnprivilegedUser());
    std::filesystem::permissions(folder.path(), open);
    EXPECT_EQ(run.run.exitStatus, 1);
    EXPECT_EQ(run.run.output, "");
    EXPECT_TRUE(run.errors.starts_with(refusalOf(path, c.reason))) << run.errors;
    EXPECT_TRUE(bytesOf(path) == bytes) << "the file was changed";
    EXPECT_EQ(contentsOf(path).accounts.size(), 3u);
  }
}

// A file removed or renamed during the run would never be found again:
// the next change stops the run, whichever change it is.
TEST(AccountFileFaults, AFileTakenAwayStopsTheNextChange) {
  const struct {
    const char* what;
    std::string typed;
  } changes[] = {
      {"an opening", "1\nBert\n2\n3\n3\n3\n"},
      {"a closing", "3\n2\n1\n"},
      {"a deposit", "3\n3\n2\n1\n2\n10\n"},
  };
  for (const auto& change : changes) {
    for (const bool renamed : {false, true}) {
      SCOPED_TRACE(std::string(change.what) + (renamed ? ", renamed" : ", removed"));
      TemporaryFolder folder;
      const std::string path = folder.file("konten.db");
      LiveProgram program(folder, {"--file", path});
      program.write("1\n1\n1\nAnna\n1\n");
      ASSERT_TRUE(program.readUntil([](const std::string& s) { return confirmedIn(s) == 1; }));
      if (renamed) {
        std::filesystem::rename(path, folder.file("anders.db"));
      } else {
        std::filesystem::remove(path);
      }
      program.write(change.typed);
      EXPECT_EQ(program.finish(), 1);
      EXPECT_EQ(confirmedIn(program.shown()), 1u);
      EXPECT_EQ(program.errors(), "kontoverwaltung: " + kSaveFailed + path +
                                      "\" gespeichert werden: die Datei wurde entfernt oder "
                                      "umbenannt (SQLite: attempt to write a readonly database). "
                                      "Das Programm endet.\n");
    }
  }
}

// A small file system of the test's own: a tmpfs in a mount namespace of
// this process (which ends with it), so that a disk really fills up. Needs
// root; skips without.
class SmallDisk {
 public:
  explicit SmallDisk(const TemporaryFolder& folder) : mountPoint(folder.path() / "klein") {
    if (::geteuid() != 0) {
      return;
    }
    std::filesystem::create_directory(mountPoint);
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=4m") != 0) {
      ADD_FAILURE() << "cannot mount a tmpfs: " << std::strerror(errno);
      return;
    }
    mounted = true;
  }
  ~SmallDisk() {
    if (mounted) {
      ::umount2(mountPoint.c_str(), MNT_DETACH);
    }
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool ready() const { return mounted; }
  std::string file(const std::string& name) const { return (mountPoint / name).string(); }

  // Takes all the room that is left.
  void fill() {
    std::FILE* filler = std::fopen(file("fuellung").c_str(), "wb");
    ASSERT_NE(filler, nullptr);
    const std::string block(4096, 'f');
    while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() &&
           std::fflush(filler) == 0) {
    }
    std::fclose(filler);
  }
  void makeRoom() { std::filesystem::remove(file("fuellung")); }

 private:
  std::filesystem::path mountPoint;
  bool mounted = false;
};

// The disk fills up while the program runs: before the end, which must
// then move the log into the file, or before a change. The program says
// what the file needs, a start on the still full disk is refused without
// a byte written, and once there is room again every confirmed change is
// there.
TEST(AccountFileFaults, AFullDiskAtTheEndOrInAChangeLosesNothing) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "a file system of the test's own (tmpfs) needs root";
  }
  constexpr int opened = 60;
  for (const bool inAChange : {false, true}) {
    SCOPED_TRACE(inAChange ? "full before a change" : "full before the end");
    TemporaryFolder folder;
    SmallDisk disk(folder);
    ASSERT_TRUE(disk.ready());
    const std::string path = disk.file("konten.db");
    {
      LiveProgram program(folder, {"--file", path});
      std::string typed = "1\n1\n";
      for (int i = 0; i < opened; ++i) {
        typed += "1\nKunde mit einem langen Namen, damit die Seiten sich fuellen " +
                 std::to_string(i) + "\n" + std::to_string(i) + "\n";
      }
      program.write(typed);
      ASSERT_TRUE(program.readUntil([](const std::string& s) { return confirmedIn(s) == opened; }));
      disk.fill();
      program.write(inAChange ? "1\nSpaet\n99\n3\n3\n3\n" : "3\n3\n3\n");
      EXPECT_EQ(program.finish(), 1);
      EXPECT_EQ(confirmedIn(program.shown()), static_cast<std::size_t>(opened));
      EXPECT_EQ(program.errors(),
                inAChange ? "kontoverwaltung: " + kSaveFailed + path +
                                "\" gespeichert werden: der Datentraeger ist voll (SQLite: "
                                "database or disk is full). Das Programm endet.\n"
                          : "kontoverwaltung: Die Kontodatei \"" + path +
                                "\" ist vollstaendig nur zusammen mit \"" + path +
                                "-wal\" (der Datentraeger ist voll; SQLite: database or disk is "
                                "full); der naechste Start fuehrt beide zusammen.\n");
    }
    ASSERT_TRUE(std::filesystem::exists(path + "-wal"));
    const std::string bytes = bytesOf(path);
    const std::string log = bytesOf(path + "-wal");
    const auto full = runWithErrors(folder, openings(9000, 1) + "3\n", {"-f", path});
    EXPECT_EQ(full.run.exitStatus, 1);
    EXPECT_EQ(full.run.output, "");
    EXPECT_EQ(full.errors, refusalOf(path, "der Datentraeger ist voll.\n"));
    EXPECT_TRUE(bytesOf(path) == bytes) << "the file was changed";
    EXPECT_TRUE(bytesOf(path + "-wal") == log) << "the log was changed";
    disk.makeRoom();
    const auto after = runWithErrors(folder, "3\n", {"-f", path});
    EXPECT_EQ(after.run.exitStatus, 0);
    EXPECT_EQ(after.errors, "");
    EXPECT_FALSE(std::filesystem::exists(path + "-wal"));
    const auto contents = contentsOf(path);
    EXPECT_EQ(contents.integrity, "ok");
    EXPECT_EQ(contents.accounts.size(), static_cast<std::size_t>(opened));
    EXPECT_EQ(contents.bookings.size(), static_cast<std::size_t>(opened));
  }
}

// A second program on a file in use is turned away at once; the first one
// goes on unharmed.
TEST(AccountFileFaults, ASecondProgramIsTurnedAwayAtOnce) {
  TemporaryFolder folder;
  const std::string path = folder.file("konten.db");
  LiveProgram first(folder, {"--file", path});
  first.write("1\n1\n1\nAnna\n1\n");
  ASSERT_TRUE(first.readUntil([](const std::string& s) { return confirmedIn(s) == 1; }));
  const auto second = runWithErrors(folder, openings(2, 1) + "3\n", {"--file", path});
  EXPECT_EQ(second.run.exitStatus, 1);
  EXPECT_EQ(second.run.output, "");
  EXPECT_EQ(second.errors, refusalOf(path, kInUse));
  EXPECT_LT(second.run.took.count(), 2.0);
  first.write("1\nBert\n2\n3\n3\n3\n");
  EXPECT_EQ(first.finish(), 0);
  EXPECT_EQ(first.errors(), "");
  EXPECT_EQ(contentsOf(path).accounts,
            (std::vector{stored(1, "Anna", 0.0f, 100.0f), stored(2, "Bert", 0.0f, 100.0f)}));
}

}  // namespace
}  // namespace konto
