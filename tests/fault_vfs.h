// SPDX-License-Identifier: MIT
#pragma once

// Faults for the account file's tests, as SQLite tests itself: a VFS over
// the system's own that fails one chosen call of a file operation or cuts
// the power at a chosen sync, and an allocator that fails one chosen
// allocation. Each is SQLite's for as long as its object lives; one of
// each at a time.

#include <sqlite3.h>

namespace konto::testing {

// The file operations that FaultVfs counts and can fail.
enum class FileCall { kWrite, kSync, kRead, kLock, kTruncate, kFileSize };
inline constexpr int kFileCallKinds = 6;

// Registered as SQLite's default VFS while it lives, so that the program's
// own code opens its files through it. Counts every call of each kind.
// Its syncs reach no disk: what a sync keeps matters only for a power cut,
// which this VFS plays itself, and a loop of thousands of runs stays fast.
class FaultVfs {
 public:
  FaultVfs();
  ~FaultVfs();
  FaultVfs(const FaultVfs&) = delete;
  FaultVfs& operator=(const FaultVfs&) = delete;

  // The `nth` call of `kind` from now (1: the next one) fails with `code`,
  // once; every other call goes to the system's VFS.
  void failCall(FileCall kind, int nth, int code);
  // At the `nth` sync from now, of any file, the power goes: every write
  // and truncation since each open file's last sync is undone, as the disk
  // never got it; or, with `tear`, all of them reached the disk but the
  // last write to the file being synced, of which only the first half did,
  // as a torn page. That sync and every call after it fail with an I/O
  // error, until clear().
  void cutPowerAtSync(int nth, bool tear);
  // No fault and no cut any more; the counts start again.
  void clear();

  // Whether the fault or the cut has happened.
  bool struck() const;
  int calls(FileCall kind) const;
};

// SQLite's allocator while it lives (installed between a shutdown and an
// initialize of the library, so made before any connection and before a
// FaultVfs): the `nth` allocation from failAllocation() on fails, once.
class FaultMalloc {
 public:
  FaultMalloc();
  ~FaultMalloc();
  FaultMalloc(const FaultMalloc&) = delete;
  FaultMalloc& operator=(const FaultMalloc&) = delete;

  void failAllocation(int nth);
  void clear();
  bool struck() const;
};

}  // namespace konto::testing
