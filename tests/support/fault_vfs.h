// A wrapper around SQLite's default file system layer that makes chosen files fail the way real
// disks fail (full, broken), for tests of what the teacher is told and what stays stored.
#pragma once

#include <QString>

namespace fumidori::test {

class FaultVfs {
 public:
  // Becomes SQLite's default layer for every connection opened while it lives.
  FaultVfs();
  ~FaultVfs();
  FaultVfs(const FaultVfs&) = delete;
  FaultVfs& operator=(const FaultVfs&) = delete;

  // Writes to files whose path contains `fragment` fail with `code` (SQLITE_FULL,
  // SQLITE_IOERR_WRITE) once `allowed_bytes` have been written to them.
  void fail_writes(const QString& fragment, int code, long long allowed_bytes = 0);
  // The process kills itself (SIGKILL) at its n-th write or sync of any file, counting from 1.
  void kill_at(int n);
  // Each write to a file whose path contains `fragment` takes `ms` milliseconds longer (a slow
  // disk, a network folder). Set before the writes begin, on any thread.
  void slow_writes(const QString& fragment, int ms);
};

}  // namespace fumidori::test
