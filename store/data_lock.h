// One writer at a time: a lock file beside the data file names the PC, the user and the time of
// the program that writes it. A second program finds it and opens the data read-only.
#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

namespace fumidori {

inline const QString LOCK_FILE_SUFFIX = QStringLiteral(".lock");

// Who holds a data folder's lock.
struct LockHolder {
  QString computer;
  QString user;
  qint64 pid = 0;
  QDateTime since;  // local time
  QString machine;  // the system's id of the PC, when it has one
  QString boot;     // the id of the PC's current start, when it has one
  QString program;  // the program's file name
};

// "PC名・ユーザー名", or whichever of the two is known.
QString holder_name(const LockHolder& holder);
// "12:03" today, "1月3日 12:03" another day.
QString holder_since(const LockHolder& holder, const QDateTime& now = QDateTime::currentDateTime());

class DataLock {
 public:
  // The lock of the data file at `data_path` (the lock file is that path with LOCK_FILE_SUFFIX).
  explicit DataLock(const QString& data_path);
  ~DataLock();
  DataLock(const DataLock&) = delete;
  DataLock& operator=(const DataLock&) = delete;

  enum class State {
    Held,           // this program holds it
    InUseHere,      // another program on this PC holds it and is running
    InUseElsewhere, // a program on another PC holds it: whether it still runs cannot be known
    Unavailable,    // no lock file can be made here (a folder that cannot be written)
  };

  // Takes the lock when nobody holds it, or when the program that held it on this PC has ended.
  State take();
  // Takes the lock from whoever holds it (the teacher made sure that program has ended).
  State take_over();
  // Removes the lock file if it is still this program's.
  void release();

  bool held() const { return held_; }
  // Whether the lock file is still this program's: false (and holder() says whose it is now) after
  // another program took it over.
  bool still_held();
  // Who holds it, after take() answered InUseHere or InUseElsewhere.
  const LockHolder& holder() const { return holder_; }
  // Why no lock file could be made, after Unavailable.
  const QString& failure() const { return failure_; }
  const QString& path() const { return path_; }

  // What this program writes into its lock file.
  static LockHolder me();
  // Whether `holder` is a program on this PC.
  static bool on_this_pc(const LockHolder& holder);

 private:
  State create();

  QString path_;
  bool held_ = false;
  LockHolder holder_;
  QByteArray written_;
  QString failure_;
};

}  // namespace fumidori
