#pragma once
// A disk that fills, for tests of writers on a working database: a SQLite VFS that wraps the
// default one and answers SQLITE_FULL, as the default one does when the disk is full (ENOSPC), to
// any write that would take the named files it opened (the database, its journal and its
// write-ahead log) past a byte budget. Unlike a page limit of the database, the journal and the
// log run out of room too, so a rollback or a DROP after the failure may fail as on a real disk.
// Deleting a file gives its bytes back. Files without a name (temporary files) are not counted.
//
//   tltest::fulldisk::ScopedFullDisk disk;         // the default VFS from now on (no budget yet)
//   conn = tl::svOpenDB(path);                     // opened through it
//   disk.Allow(64 * 1024);                         // 64 KB more than the files hold now
//   ... the writer fails ...
//   disk.Unlimited();                              // room again
//   tl::svCloseDB(conn);                           // before disk goes
//
// Header-only: include it in one test file per binary that links SQLite. One at a time per
// process; connections opened through it must be closed before it goes.

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace tltest::fulldisk {

struct DiskState {
  sqlite3_vfs* base = nullptr;
  sqlite3_vfs vfs{};
  std::mutex lock;
  std::map<std::string, long long> sizes;  // every named file opened, by path, with its size
  long long budget = -1;                   // the most the counted files may hold; -1: no limit
  long long refusals = 0;                  // writes answered SQLITE_FULL

  long long TotalLocked() const {
    long long total = 0;
    for (const auto& [name, size] : sizes) total += size;
    return total;
  }
};

inline DiskState& State() {
  static DiskState state;
  return state;
}

struct CountedFile {
  sqlite3_file file;  // first: SQLite sees this
  sqlite3_file* real = nullptr;
  std::string name;   // empty: not counted
};

inline sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<CountedFile*>(f)->real; }

inline int Close(sqlite3_file* f) {
  CountedFile* c = reinterpret_cast<CountedFile*>(f);
  const int rc = c->real->pMethods ? c->real->pMethods->xClose(c->real) : SQLITE_OK;
  c->name.~basic_string();
  return rc;
}
inline int Read(sqlite3_file* f, void* buf, int amt, sqlite3_int64 off) {
  return Real(f)->pMethods->xRead(Real(f), buf, amt, off);
}
inline int Write(sqlite3_file* f, const void* buf, int amt, sqlite3_int64 off) {
  CountedFile* c = reinterpret_cast<CountedFile*>(f);
  DiskState& s = State();
  if (!c->name.empty()) {
    std::lock_guard<std::mutex> guard(s.lock);
    long long& size = s.sizes[c->name];
    const long long end = std::max<long long>(size, off + amt);
    if (s.budget >= 0 && end > size && s.TotalLocked() - size + end > s.budget) {
      ++s.refusals;
      return SQLITE_FULL;
    }
    const int rc = c->real->pMethods->xWrite(c->real, buf, amt, off);
    if (rc == SQLITE_OK) size = end;
    return rc;
  }
  return c->real->pMethods->xWrite(c->real, buf, amt, off);
}
inline int Truncate(sqlite3_file* f, sqlite3_int64 n) {
  CountedFile* c = reinterpret_cast<CountedFile*>(f);
  const int rc = c->real->pMethods->xTruncate(c->real, n);
  if (rc == SQLITE_OK && !c->name.empty()) {
    std::lock_guard<std::mutex> guard(State().lock);
    long long& size = State().sizes[c->name];
    size = std::min<long long>(size, n);
  }
  return rc;
}
inline int Sync(sqlite3_file* f, int flags) { return Real(f)->pMethods->xSync(Real(f), flags); }
inline int FileSize(sqlite3_file* f, sqlite3_int64* size) { return Real(f)->pMethods->xFileSize(Real(f), size); }
inline int Lock(sqlite3_file* f, int level) { return Real(f)->pMethods->xLock(Real(f), level); }
inline int Unlock(sqlite3_file* f, int level) { return Real(f)->pMethods->xUnlock(Real(f), level); }
inline int CheckReservedLock(sqlite3_file* f, int* out) { return Real(f)->pMethods->xCheckReservedLock(Real(f), out); }
inline int FileControl(sqlite3_file* f, int op, void* arg) {
  // A size hint would make the file larger without a write: refused past the budget as well.
  if (op == SQLITE_FCNTL_SIZE_HINT) {
    CountedFile* c = reinterpret_cast<CountedFile*>(f);
    DiskState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    const long long want = *static_cast<sqlite3_int64*>(arg);
    if (!c->name.empty() && s.budget >= 0) {
      const long long size = s.sizes[c->name];
      if (want > size && s.TotalLocked() - size + want > s.budget) {
        ++s.refusals;
        return SQLITE_FULL;
      }
    }
  }
  return Real(f)->pMethods->xFileControl(Real(f), op, arg);
}
inline int SectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
inline int DeviceCharacteristics(sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); }
inline int ShmMap(sqlite3_file* f, int pg, int pgsz, int extend, void volatile** pp) {
  return Real(f)->pMethods->xShmMap(Real(f), pg, pgsz, extend, pp);
}
inline int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
  return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
}
inline void ShmBarrier(sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); }
inline int ShmUnmap(sqlite3_file* f, int deleteFlag) { return Real(f)->pMethods->xShmUnmap(Real(f), deleteFlag); }
inline int Fetch(sqlite3_file* f, sqlite3_int64 off, int amt, void** pp) {
  return Real(f)->pMethods->xFetch(Real(f), off, amt, pp);
}
inline int Unfetch(sqlite3_file* f, sqlite3_int64 off, void* p) { return Real(f)->pMethods->xUnfetch(Real(f), off, p); }

inline const sqlite3_io_methods* Methods() {
  static const sqlite3_io_methods methods = {3,        &Close,    &Read,     &Write,     &Truncate,
                                             &Sync,    &FileSize, &Lock,     &Unlock,    &CheckReservedLock,
                                             &FileControl, &SectorSize, &DeviceCharacteristics, &ShmMap, &ShmLock,
                                             &ShmBarrier, &ShmUnmap, &Fetch,  &Unfetch};
  return &methods;
}

inline int Open(sqlite3_vfs* vfs, const char* name, sqlite3_file* f, int flags, int* outFlags) {
  DiskState& s = State();
  CountedFile* c = reinterpret_cast<CountedFile*>(f);
  c->file.pMethods = nullptr;
  c->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(f) + ((sizeof(CountedFile) + 7) & ~size_t{7}));
  std::memset(c->real, 0, static_cast<size_t>(s.base->szOsFile));
  const int rc = s.base->xOpen(s.base, name, c->real, flags, outFlags);
  if (!c->real->pMethods) return rc;
  new (&c->name) std::string((name && !(flags & SQLITE_OPEN_DELETEONCLOSE)) ? name : "");
  if (!c->name.empty()) {
    sqlite3_int64 size = 0;
    (void)c->real->pMethods->xFileSize(c->real, &size);
    std::lock_guard<std::mutex> guard(s.lock);
    s.sizes[c->name] = size;
  }
  c->file.pMethods = Methods();
  (void)vfs;
  return rc;
}
inline int Delete(sqlite3_vfs*, const char* name, int syncDir) {
  DiskState& s = State();
  const int rc = s.base->xDelete(s.base, name, syncDir);
  if (rc == SQLITE_OK && name) {
    std::lock_guard<std::mutex> guard(s.lock);
    s.sizes.erase(name);
  }
  return rc;
}
inline int Access(sqlite3_vfs*, const char* name, int flags, int* out) {
  return State().base->xAccess(State().base, name, flags, out);
}
inline int FullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
  return State().base->xFullPathname(State().base, name, n, out);
}
inline void* DlOpen(sqlite3_vfs*, const char* name) { return State().base->xDlOpen(State().base, name); }
inline void DlError(sqlite3_vfs*, int n, char* msg) { State().base->xDlError(State().base, n, msg); }
inline void (*DlSym(sqlite3_vfs*, void* h, const char* sym))(void) { return State().base->xDlSym(State().base, h, sym); }
inline void DlClose(sqlite3_vfs*, void* h) { State().base->xDlClose(State().base, h); }
inline int Randomness(sqlite3_vfs*, int n, char* out) { return State().base->xRandomness(State().base, n, out); }
inline int Sleep(sqlite3_vfs*, int us) { return State().base->xSleep(State().base, us); }
inline int CurrentTime(sqlite3_vfs*, double* t) { return State().base->xCurrentTime(State().base, t); }
inline int GetLastError(sqlite3_vfs*, int n, char* out) {
  return State().base->xGetLastError ? State().base->xGetLastError(State().base, n, out) : 0;
}
inline int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* t) {
  return State().base->xCurrentTimeInt64(State().base, t);
}

// Installs the counting VFS as the default one for its lifetime (connections opened meanwhile
// use it), without a budget until Allow.
class ScopedFullDisk {
 public:
  ScopedFullDisk() {
    DiskState& s = State();
    s.base = sqlite3_vfs_find(nullptr);
    s.sizes.clear();
    s.budget = -1;
    s.refusals = 0;
    sqlite3_vfs& v = s.vfs;
    v = sqlite3_vfs{};
    v.iVersion = 2;
    v.szOsFile = static_cast<int>(((sizeof(CountedFile) + 7) & ~size_t{7}) + static_cast<size_t>(s.base->szOsFile));
    v.mxPathname = s.base->mxPathname;
    v.zName = "tl-full-disk";
    v.xOpen = &Open;
    v.xDelete = &Delete;
    v.xAccess = &Access;
    v.xFullPathname = &FullPathname;
    v.xDlOpen = &DlOpen;
    v.xDlError = &DlError;
    v.xDlSym = &DlSym;
    v.xDlClose = &DlClose;
    v.xRandomness = &Randomness;
    v.xSleep = &Sleep;
    v.xCurrentTime = &CurrentTime;
    v.xGetLastError = &GetLastError;
    v.xCurrentTimeInt64 = &CurrentTimeInt64;
    sqlite3_vfs_register(&v, 1);
  }
  ~ScopedFullDisk() {
    DiskState& s = State();
    sqlite3_vfs_unregister(&s.vfs);
    sqlite3_vfs_register(s.base, 1);
  }
  ScopedFullDisk(const ScopedFullDisk&) = delete;
  ScopedFullDisk& operator=(const ScopedFullDisk&) = delete;

  // The files may grow by `bytes` more in all from now on.
  void Allow(long long bytes) {
    std::lock_guard<std::mutex> guard(State().lock);
    State().budget = State().TotalLocked() + bytes;
  }
  void Unlimited() {
    std::lock_guard<std::mutex> guard(State().lock);
    State().budget = -1;
  }
  // Writes refused so far: a test checks the disk did fill.
  long long Refusals() const {
    std::lock_guard<std::mutex> guard(State().lock);
    return State().refusals;
  }
};

}  // namespace tltest::fulldisk
