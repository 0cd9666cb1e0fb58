// SPDX-License-Identifier: MIT
#include "fault_vfs.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace konto::testing {

namespace {

// Puts a counting layer between SQLite and the system's VFS. A file opened through it gets our
// method table, which forwards to the system's file stored right behind ours; the operations with
// a FileCall kind first ask fails(). While a power cut is armed, writes still go straight through
// but leave undo records, which a sync drops and the cut plays back. Everything hangs off one
// global state, so a FaultVfs must outlive its files. The allocator faults are separate, with
// globals of their own and a swap of SQLite's memory methods.
constexpr const char* kVfsName = "konto-faults";
constexpr int kNoFault = 0;

// What a sync would make lasting: a write or a truncation, and what the
// file held there before.
struct Undo {
  sqlite3_int64 offset;
  // The bytes that the write replaced, up to the file's old end; for a
  // truncation those it cut off.
  std::string before;
  // The file's size before.
  sqlite3_int64 size;
  // How many bytes the write wrote, 0 for a truncation.
  int written;
};

struct FaultFile {
  // Must stay the first member: SQLite knows only this part, and every method casts its pointer
  // back to FaultFile.
  sqlite3_file base;
  // Writes since the last sync, oldest first.
  std::vector<Undo>* pending;
  // The memory behind this struct belongs to the system's file; szOsFile, set in the constructor,
  // makes SQLite allocate room for both.
  sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};
static_assert(sizeof(FaultFile) % 8 == 0, "the system's file follows ours, aligned");

struct State {
  sqlite3_vfs* real = nullptr;
  // SQLite keeps a pointer to this while it is registered, so it must not move or be freed before
  // it is unregistered.
  sqlite3_vfs vfs{};
  int calls[kFileCallKinds] = {};
  FileCall failKind = FileCall::kWrite;
  int failAt = kNoFault;
  int failCode = SQLITE_OK;
  int cutAt = kNoFault;
  bool tear = false;
  bool struck = false;
  bool cut = false;
  std::vector<FaultFile*> open;
};

State* state = nullptr;

// Counts the call and says whether it fails, with which code.
bool fails(FileCall kind, int& code) {
  // Calls after the cut fail uncounted, so the counts stay as they were when the power went.
  if (state->cut) {
    code = SQLITE_IOERR;
    return true;
  }
  // Counted before the comparison, so the first call is number 1; once past failAt the count no
  // longer matches, and the fault strikes only once.
  const int n = ++state->calls[static_cast<int>(kind)];
  if (state->failAt != kNoFault && kind == state->failKind && n == state->failAt) {
    state->struck = true;
    code = state->failCode;
    return true;
  }
  return false;
}

sqlite3_file* realOf(sqlite3_file* file) {
  return reinterpret_cast<FaultFile*>(file)->real();
}

// Every write and truncation since the file's last sync undone, newest
// first.
void undoAll(FaultFile* file) {
  sqlite3_file* real = file->real();
  std::vector<Undo>& pending = *file->pending;
  // The order matters where writes overlap. A file of 100 bytes gets 50 more at 100, then 10 at
  // 120: undoing the second restores 10 bytes and size 150, undoing the first cuts back to 100.
  for (auto at = pending.rbegin(); at != pending.rend(); ++at) {
    if (!at->before.empty()) {
      real->pMethods->xWrite(real, at->before.data(), static_cast<int>(at->before.size()),
                             at->offset);
    }
    // Removes what a write had added at the end. For an undone truncation the write above has
    // already restored this size.
    real->pMethods->xTruncate(real, at->size);
  }
  pending.clear();
}

// The file's last write torn: its first half reached the disk, the second
// did not.
void tearLast(FaultFile* file) {
  std::vector<Undo>& pending = *file->pending;
  // A truncation (written is 0) or a single byte has no half to lose.
  if (pending.empty() || pending.back().written < 2) {
    return;
  }
  sqlite3_file* real = file->real();
  const Undo& last = pending.back();
  const int kept = last.written / 2;
  const auto knownBefore = static_cast<int>(last.before.size());
  // The second half gets its old bytes back, as far as the old file reached into it. With 4096
  // written over 4096 known bytes, bytes 2048 to 4095 are restored.
  if (kept < knownBefore) {
    real->pMethods->xWrite(real, last.before.data() + kept, knownBefore - kept, last.offset + kept);
  }
  // The write had grown the file. With 4096 bytes at offset 4096 of a file of 5000, the first half
  // ends at 6144, which becomes the size; had the file held 7000, it would keep 7000.
  if (last.offset + last.written > last.size) {
    real->pMethods->xTruncate(real, std::max(last.size, last.offset + kept));
  }
  pending.clear();
}

// Without a tear, nothing since each file's last sync reached the disk;
// with one, everything did but for the torn half of the last write to the
// file being synced.
void cutPower(FaultFile* syncing) {
  if (state->tear) {
    tearLast(syncing);
  } else {
    for (FaultFile* file : state->open) {
      undoAll(file);
    }
  }
  state->cut = true;
  state->struck = true;
}

// The bytes at [offset, offset + amount) that the file holds now, as far
// as it reaches, and its size.
void remember(FaultFile* file, sqlite3_int64 offset, sqlite3_int64 amount, int written) {
  // Without an armed cut no record is needed, which spares each write a size query and a read.
  if (state->cutAt == kNoFault) {
    return;
  }
  sqlite3_file* real = file->real();
  sqlite3_int64 size = 0;
  real->pMethods->xFileSize(real, &size);
  Undo entry{offset, {}, size, written};
  // For 50 bytes at offset 80 of a file of 100 this is 20; a write starting at or past the end
  // replaces nothing.
  const sqlite3_int64 known = std::min(amount, std::max<sqlite3_int64>(0, size - offset));
  if (known > 0) {
    entry.before.resize(static_cast<std::size_t>(known));
    // Goes to the system's file directly, so the bookkeeping neither counts as a read nor meets a
    // fault.
    real->pMethods->xRead(real, entry.before.data(), static_cast<int>(known), offset);
  }
  file->pending->push_back(std::move(entry));
}

// Works after a cut too, so that SQLite can still let go of its files. Leaving the open list keeps
// cutPower() and clear() from touching a closed file.
int faultClose(sqlite3_file* file) {
  auto* ours = reinterpret_cast<FaultFile*>(file);
  const int code = ours->real()->pMethods->xClose(ours->real());
  state->open.erase(std::remove(state->open.begin(), state->open.end(), ours), state->open.end());
  delete ours->pending;
  ours->pending = nullptr;
  return code;
}

int faultRead(sqlite3_file* file, void* to, int amount, sqlite3_int64 offset) {
  int code = SQLITE_OK;
  if (fails(FileCall::kRead, code)) {
    return code;
  }
  return realOf(file)->pMethods->xRead(realOf(file), to, amount, offset);
}

int faultWrite(sqlite3_file* file, const void* from, int amount, sqlite3_int64 offset) {
  int code = SQLITE_OK;
  if (fails(FileCall::kWrite, code)) {
    return code;
  }
  // Has to come before the write, which overwrites the bytes to be saved.
  remember(reinterpret_cast<FaultFile*>(file), offset, amount, amount);
  return realOf(file)->pMethods->xWrite(realOf(file), from, amount, offset);
}

int faultTruncate(sqlite3_file* file, sqlite3_int64 size) {
  int code = SQLITE_OK;
  if (fails(FileCall::kTruncate, code)) {
    return code;
  }
  sqlite3_int64 now = 0;
  realOf(file)->pMethods->xFileSize(realOf(file), &now);
  // Cutting a file of 100 bytes to 60 records the 40 bytes from offset 60 on.
  if (now > size) {
    remember(reinterpret_cast<FaultFile*>(file), size, now - size, 0);
  }
  return realOf(file)->pMethods->xTruncate(realOf(file), size);
}

// Reaches no disk; see FaultVfs.
int faultSync(sqlite3_file* file, int) {
  int code = SQLITE_OK;
  if (fails(FileCall::kSync, code)) {
    return code;
  }
  auto* ours = reinterpret_cast<FaultFile*>(file);
  // fails() has already counted this sync, so the count is its own number, taken over all files
  // together.
  if (state->cutAt != kNoFault && state->calls[static_cast<int>(FileCall::kSync)] == state->cutAt) {
    cutPower(ours);
    return SQLITE_IOERR_FSYNC;
  }
  // This file's writes now count as lasting; those pending on other files can still be undone.
  ours->pending->clear();
  return SQLITE_OK;
}

int faultFileSize(sqlite3_file* file, sqlite3_int64* size) {
  int code = SQLITE_OK;
  if (fails(FileCall::kFileSize, code)) {
    return code;
  }
  return realOf(file)->pMethods->xFileSize(realOf(file), size);
}

int faultLock(sqlite3_file* file, int level) {
  int code = SQLITE_OK;
  if (fails(FileCall::kLock, code)) {
    return code;
  }
  return realOf(file)->pMethods->xLock(realOf(file), level);
}

// Neither counted nor failed, even after a cut, so locks can still be released.
int faultUnlock(sqlite3_file* file, int level) {
  return realOf(file)->pMethods->xUnlock(realOf(file), level);
}

int faultCheckReservedLock(sqlite3_file* file, int* reserved) {
  return realOf(file)->pMethods->xCheckReservedLock(realOf(file), reserved);
}

int faultFileControl(sqlite3_file* file, int op, void* argument) {
  if (state->cut) {
    return SQLITE_IOERR;
  }
  return realOf(file)->pMethods->xFileControl(realOf(file), op, argument);
}

int faultSectorSize(sqlite3_file* file) {
  return realOf(file)->pMethods->xSectorSize(realOf(file));
}

int faultDeviceCharacteristics(sqlite3_file* file) {
  return realOf(file)->pMethods->xDeviceCharacteristics(realOf(file));
}

// Shared memory is what a file in WAL mode uses without the exclusive
// lock (the tests' own readers); passed on as it is.
int faultShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** memory) {
  return realOf(file)->pMethods->xShmMap(realOf(file), region, size, extend, memory);
}

int faultShmLock(sqlite3_file* file, int offset, int count, int flags) {
  return realOf(file)->pMethods->xShmLock(realOf(file), offset, count, flags);
}

void faultShmBarrier(sqlite3_file* file) {
  realOf(file)->pMethods->xShmBarrier(realOf(file));
}

int faultShmUnmap(sqlite3_file* file, int deleteFlag) {
  return realOf(file)->pMethods->xShmUnmap(realOf(file), deleteFlag);
}

// Memory-mapped reads stay off (SQLite's default), so every read is one
// that can fail.
int faultFetch(sqlite3_file*, sqlite3_int64, int, void** memory) {
  *memory = nullptr;
  // A null pointer with SQLITE_OK tells SQLite that there is no mapping, and it falls back to
  // xRead.
  return SQLITE_OK;
}

int faultUnfetch(sqlite3_file*, sqlite3_int64, void*) {
  return SQLITE_OK;
}

// Filled by position, so the order must be that of sqlite3_io_methods. Version 3 is the one that
// includes the shared-memory and fetch methods.
const sqlite3_io_methods kMethods = {
    3,
    faultClose,
    faultRead,
    faultWrite,
    faultTruncate,
    faultSync,
    faultFileSize,
    faultLock,
    faultUnlock,
    faultCheckReservedLock,
    faultFileControl,
    faultSectorSize,
    faultDeviceCharacteristics,
    faultShmMap,
    faultShmLock,
    faultShmBarrier,
    faultShmUnmap,
    faultFetch,
    faultUnfetch,
};

int faultOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  auto* ours = reinterpret_cast<FaultFile*>(file);
  // Set before any return: SQLite calls xClose after a failed open unless this is null.
  ours->base.pMethods = nullptr;
  if (state->cut) {
    return SQLITE_CANTOPEN;
  }
  const int code = state->real->xOpen(state->real, name, ours->real(), flags, outFlags);
  // The methods decide, not the code: a failed open may still leave a file that needs closing, and
  // then faultClose() must be reachable.
  if (ours->real()->pMethods == nullptr) {
    return code;
  }
  ours->pending = new std::vector<Undo>();
  ours->base.pMethods = &kMethods;
  state->open.push_back(ours);
  return code;
}

int faultDelete(sqlite3_vfs*, const char* name, int syncFolder) {
  if (state->cut) {
    return SQLITE_IOERR_DELETE;
  }
  return state->real->xDelete(state->real, name, syncFolder);
}

// The allocator's state: SQLite's own methods, and the fault.
sqlite3_mem_methods savedMemory{};
int allocations = 0;
int failAllocationAt = kNoFault;
bool allocationStruck = false;

bool allocationFails() {
  // Allocations are counted only while a fault is armed, since the first condition cuts the second
  // short.
  if (failAllocationAt != kNoFault && ++allocations == failAllocationAt) {
    allocationStruck = true;
    return true;
  }
  return false;
}

void* faultMalloc(int size) {
  return allocationFails() ? nullptr : savedMemory.xMalloc(size);
}

// On a failure the old block is left untouched and still belongs to the caller.
void* faultRealloc(void* memory, int size) {
  return allocationFails() ? nullptr : savedMemory.xRealloc(memory, size);
}

}  // namespace

FaultVfs::FaultVfs() {
  EXPECT_EQ(state, nullptr) << "one FaultVfs at a time";
  state = new State();
  // Must run before our own registration, which changes the default that this returns.
  state->real = sqlite3_vfs_find(nullptr);
  // Methods not replaced below stay the system's own and work on this copy.
  state->vfs = *state->real;
  state->vfs.pNext = nullptr;
  state->vfs.zName = kVfsName;
  state->vfs.szOsFile = static_cast<int>(sizeof(FaultFile)) + state->real->szOsFile;
  state->vfs.xOpen = faultOpen;
  state->vfs.xDelete = faultDelete;
  EXPECT_EQ(sqlite3_vfs_register(&state->vfs, 1), SQLITE_OK);
}

FaultVfs::~FaultVfs() {
  EXPECT_TRUE(state->open.empty()) << "a file is still open";
  sqlite3_vfs_unregister(&state->vfs);
  // Registering it again makes it the default once more.
  sqlite3_vfs_register(state->real, 1);
  delete state;
  state = nullptr;
}

void FaultVfs::failCall(FileCall kind, int nth, int code) {
  clear();
  state->failKind = kind;
  state->failAt = nth;
  state->failCode = code;
}

void FaultVfs::cutPowerAtSync(int nth, bool tear) {
  // Comes first, as it also disarms an earlier fault and restarts the count that `nth` refers to.
  clear();
  state->cutAt = nth;
  state->tear = tear;
}

void FaultVfs::clear() {
  std::fill(std::begin(state->calls), std::end(state->calls), 0);
  state->failAt = kNoFault;
  state->cutAt = kNoFault;
  state->struck = false;
  state->cut = false;
  // What was written so far can no longer be undone by a later cut.
  for (FaultFile* file : state->open) {
    file->pending->clear();
  }
}

// Stays false when `nth` lies beyond the last call made, which tells a loop over `nth` that it is
// through.
bool FaultVfs::struck() const {
  return state->struck;
}

int FaultVfs::calls(FileCall kind) const {
  return state->calls[static_cast<int>(kind)];
}

FaultMalloc::FaultMalloc() {
  // SQLite accepts a new allocator only while it is shut down.
  sqlite3_shutdown();
  EXPECT_EQ(sqlite3_config(SQLITE_CONFIG_GETMALLOC, &savedMemory), SQLITE_OK);
  // Only the two allocating methods are replaced; blocks come from the saved allocator, so its own
  // xFree can release them.
  sqlite3_mem_methods methods = savedMemory;
  methods.xMalloc = faultMalloc;
  methods.xRealloc = faultRealloc;
  EXPECT_EQ(sqlite3_config(SQLITE_CONFIG_MALLOC, &methods), SQLITE_OK);
  EXPECT_EQ(sqlite3_initialize(), SQLITE_OK);
  clear();
}

FaultMalloc::~FaultMalloc() {
  sqlite3_shutdown();
  sqlite3_config(SQLITE_CONFIG_MALLOC, &savedMemory);
  sqlite3_initialize();
}

void FaultMalloc::failAllocation(int nth) {
  clear();
  failAllocationAt = nth;
}

void FaultMalloc::clear() {
  allocations = 0;
  failAllocationAt = kNoFault;
  allocationStruck = false;
}

bool FaultMalloc::struck() const {
  return allocationStruck;
}

}  // namespace konto::testing
