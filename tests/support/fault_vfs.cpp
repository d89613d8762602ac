/*
 * Places a thin layer between SQLite and its default VFS. The constructor copies the default's
 * method table, swaps in its own open and registers the copy as default; each opened file then
 * carries the real file object behind the shim's own data. Calls are forwarded to that real file,
 * but writes and syncs are counted first and may end the process, and writes may also be refused
 * or delayed. Settings and tables are file-level globals, so only one FaultVfs may live at a time.
 */
#include "support/fault_vfs.h"

#include <sqlite3.h>

#include <QByteArray>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace fumidori::test {

namespace {

struct Fault {
  QByteArray write_fragment;
  int write_code = SQLITE_OK;
  // Counted for each open handle, not for each path: shim_open starts every handle at zero.
  long long allowed = 0;
  int kill_at = 0;
  int operations = 0;
  QByteArray slow_fragment;
  int slow_ms = 0;
};

Fault g_fault;
sqlite3_vfs g_vfs;
sqlite3_vfs* g_real = nullptr;
sqlite3_io_methods g_methods;

// base must stay first, because SQLite hands back a sqlite3_file* that the shim casts to ShimFile.
// The two flags are settled when the file is opened.
struct ShimFile {
  sqlite3_file base;
  sqlite3_file* real;
  bool write_faulty;
  bool slow;
  long long written;
};

sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<ShimFile*>(f)->real; }

// Runs before the real operation: with kill_at 3, two operations reach the disk and the third does
// not. If the count has already passed kill_at when it is set, the next operation ends the
// process.
void count_operation() {
  ++g_fault.operations;
  if (g_fault.kill_at > 0 && g_fault.operations >= g_fault.kill_at) {
#ifdef SIGKILL
    ::raise(SIGKILL);
#else
    std::_Exit(9);
#endif
  }
}

int shim_close(sqlite3_file* f) {
  const int rc = real(f)->pMethods ? real(f)->pMethods->xClose(real(f)) : SQLITE_OK;
  return rc;
}
int shim_read(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
  return real(f)->pMethods->xRead(real(f), buffer, amount, offset);
}
// A write is refused whole and does not use up the allowance. With 8192 allowed and writes of
// 4096, two pass (8192 is not above 8192) and the third fails at 12288. Rewriting the same page
// counts again.
int shim_write(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
  auto* shim = reinterpret_cast<ShimFile*>(f);
  count_operation();
  if (shim->write_faulty && g_fault.write_code != SQLITE_OK &&
      shim->written + amount > g_fault.allowed) {
    return g_fault.write_code;
  }
  shim->written += amount;
  if (shim->slow) std::this_thread::sleep_for(std::chrono::milliseconds(g_fault.slow_ms));
  return real(f)->pMethods->xWrite(real(f), buffer, amount, offset);
}
int shim_truncate(sqlite3_file* f, sqlite3_int64 size) {
  return real(f)->pMethods->xTruncate(real(f), size);
}
int shim_sync(sqlite3_file* f, int flags) {
  count_operation();
  return real(f)->pMethods->xSync(real(f), flags);
}
int shim_size(sqlite3_file* f, sqlite3_int64* size) {
  return real(f)->pMethods->xFileSize(real(f), size);
}
int shim_lock(sqlite3_file* f, int level) { return real(f)->pMethods->xLock(real(f), level); }
int shim_unlock(sqlite3_file* f, int level) { return real(f)->pMethods->xUnlock(real(f), level); }
int shim_check_reserved(sqlite3_file* f, int* out) {
  return real(f)->pMethods->xCheckReservedLock(real(f), out);
}
int shim_control(sqlite3_file* f, int op, void* arg) {
  return real(f)->pMethods->xFileControl(real(f), op, arg);
}
int shim_sector(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
int shim_characteristics(sqlite3_file* f) {
  return real(f)->pMethods->xDeviceCharacteristics(real(f));
}
int shim_shm_map(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
  return real(f)->pMethods->xShmMap(real(f), page, size, extend, out);
}
int shim_shm_lock(sqlite3_file* f, int offset, int n, int flags) {
  return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
}
void shim_shm_barrier(sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); }
int shim_shm_unmap(sqlite3_file* f, int remove) {
  return real(f)->pMethods->xShmUnmap(real(f), remove);
}

int shim_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* out_flags) {
  auto* shim = reinterpret_cast<ShimFile*>(f);
  // The real file object lies directly after the ShimFile, in the room the constructor added to
  // szOsFile.
  shim->real = reinterpret_cast<sqlite3_file*>(shim + 1);
  shim->written = 0;
  // Fragments are written with "/"; Windows paths reach the layer with "\\".
  const QByteArray path = name ? QByteArray(name).replace('\\', '/') : QByteArray();
  // The empty check matters because every path contains an empty fragment. SQLite's side files
  // match too, since "-journal" and "-wal" are appended to the database's name.
  shim->write_faulty = !g_fault.write_fragment.isEmpty() && path.contains(g_fault.write_fragment);
  shim->slow = !g_fault.slow_fragment.isEmpty() && path.contains(g_fault.slow_fragment);
  const int rc = g_real->xOpen(g_real, name, shim->real, flags, out_flags);
  // The real layer's methods decide the version; ours forward every one of them.
  f->pMethods = shim->real->pMethods ? &g_methods : nullptr;
  return rc;
}

}  // namespace

FaultVfs::FaultVfs() {
  sqlite3_initialize();
  // Looked up before registering, or g_real would be the shim itself and opening would recurse.
  g_real = sqlite3_vfs_find(nullptr);
  g_vfs = *g_real;
  g_vfs.zName = "fumidori-fault";
  g_vfs.szOsFile = static_cast<int>(sizeof(ShimFile)) + g_real->szOsFile;
  g_vfs.xOpen = shim_open;
  g_methods = sqlite3_io_methods{};
  // Version 2 includes the shared-memory methods that WAL needs, but not the memory-mapped fetch
  // of version 3, so reads go through xRead.
  g_methods.iVersion = 2;
  g_methods.xClose = shim_close;
  g_methods.xRead = shim_read;
  g_methods.xWrite = shim_write;
  g_methods.xTruncate = shim_truncate;
  g_methods.xSync = shim_sync;
  g_methods.xFileSize = shim_size;
  g_methods.xLock = shim_lock;
  g_methods.xUnlock = shim_unlock;
  g_methods.xCheckReservedLock = shim_check_reserved;
  g_methods.xFileControl = shim_control;
  g_methods.xSectorSize = shim_sector;
  g_methods.xDeviceCharacteristics = shim_characteristics;
  g_methods.xShmMap = shim_shm_map;
  g_methods.xShmLock = shim_shm_lock;
  g_methods.xShmBarrier = shim_shm_barrier;
  g_methods.xShmUnmap = shim_shm_unmap;
  g_fault = Fault{};
  sqlite3_vfs_register(&g_vfs, 1);
}

// Files still open keep the shim's methods, but the cleared settings no longer refuse writes or
// end the process.
FaultVfs::~FaultVfs() {
  sqlite3_vfs_unregister(&g_vfs);
  sqlite3_vfs_register(g_real, 1);
  g_fault = Fault{};
}

// Call before the files are opened, as paths are matched only then; the code and allowance are
// read again at each write.
void FaultVfs::fail_writes(const QString& fragment, int code, long long allowed_bytes) {
  g_fault.write_fragment = fragment.toUtf8();
  g_fault.write_code = code;
  g_fault.allowed = allowed_bytes;
}

void FaultVfs::kill_at(int n) { g_fault.kill_at = n; }

void FaultVfs::slow_writes(const QString& fragment, int ms) {
  g_fault.slow_fragment = fragment.toUtf8();
  g_fault.slow_ms = ms;
}

}  // namespace fumidori::test
