// The one way the program talks to its data file: a connection per operation, bound parameters
// only, foreign keys on, one commit at the end, and every SQLite failure thrown as StoreError.
#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;

namespace fumidori {

class DataFile;

class StoreError;
// "what" and then the reason and SQLite's detail line: the text of the box a failed store
// operation shows.
QString store_error_text(const QString& what, const StoreError& error);

class StoreError : public std::runtime_error {
 public:
  // `code` is SQLite's extended result code (SQLITE_FULL, SQLITE_BUSY, …).
  explicit StoreError(const QString& message, int code = 1);
  // SQLite's own message, for the detail line of the error boxes.
  QString message() const { return message_; }
  int code() const { return code_; }
  // What went wrong in words a teacher can act on, from the result code.
  QString reason() const;

 private:
  QString message_;
  int code_;
};

// The teacher's words for an SQLite result code: the file is in use, the disk is full, …
QString store_failure_reason(int code);

class Statement {
 public:
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  Statement(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  Statement& operator=(Statement&&) = delete;
  ~Statement();

  // Parameters are numbered from 1, as in SQLite.
  Statement& bind(int index, std::int64_t value);
  Statement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
  Statement& bind(int index, const QString& value);
  Statement& bind_null(int index);

  // Steps once: true when a row is ready, false when the statement is done.
  bool step();
  // Runs a statement that returns no rows.
  void run();
  void reset();

  int column_count() const;
  bool is_null(int column) const;
  std::int64_t integer(int column) const;
  double real(int column) const;
  QString text(int column) const;
  // The column's UTF-8 bytes, valid until the next step, reset or the end of the statement.
  QByteArrayView utf8(int column) const;

 private:
  void check(int rc) const;

  sqlite3* db_;
  sqlite3_stmt* stmt_;
};

// How long one connection to a file from outside may work before it is stopped: a file built to
// run for ever (an endless view, a huge table without indexes) gets a box instead of a frozen read.
inline constexpr int OUTSIDE_READ_LIMIT_MS = 8000;

// While one lives, every connection to a file from outside opened on this thread also stops when
// `stop` is set (the stop button of a read that runs off the window's thread).
class OutsideStop {
 public:
  explicit OutsideStop(const std::atomic<bool>* stop);
  ~OutsideStop();
  OutsideStop(const OutsideStop&) = delete;
  OutsideStop& operator=(const OutsideStop&) = delete;

 private:
  const std::atomic<bool>* previous_;
};

class Connection {
 public:
  // ReadWrite reads (its transaction takes a write lock only if it writes); Write takes the write
  // lock at once, so that a file busy in another program is waited for (busy time-out) instead of
  // failing at the first write; ReadOnly opens the file read-only.
  // Outside reads a file that came from elsewhere (another teacher's, a backup to restore, a year
  // copy): read-only, defensive (SQLITE_DBCONFIG_DEFENSIVE, trusted_schema off, query_only), and
  // stopped after OUTSIDE_READ_LIMIT_MS or at OutsideStop's flag (SQLITE_INTERRUPT).
  // OutsidePrivate is the same for a private copy that the program may change (no query_only,
  // foreign keys off so that nothing cascades).
  enum class Mode { ReadWrite, Write, ReadOnly, Outside, OutsidePrivate };

  // Opens (and, read-write, creates) the file and starts the operation's transaction.
  explicit Connection(const QString& path, Mode mode = Mode::ReadWrite);
  // The data file's connection; a read-only copy (DataFile::read_only_copy) is opened as Outside
  // whatever the mode, a data file that is not writable as ReadOnly, and asking either for Write
  // throws.
  explicit Connection(const DataFile& data, Mode mode = Mode::ReadWrite);
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  // Rolls back whatever was not committed.
  ~Connection();

  Statement prepare(const QString& sql);
  // Runs SQL text without parameters (schema statements only; values always go through
  // prepare/bind).
  void execute(const QString& sql);
  void commit();

  std::int64_t last_insert_id() const;
  // Rows changed by the last INSERT, UPDATE or DELETE.
  int changes() const;
  // Whether the file has the table: tables a later version added are made at their first write,
  // so an older data file may lack them.
  bool has_table(const QString& name);
  sqlite3* handle() const { return db_; }

  // The time limit and stop flag of an outside connection.
  struct Limit;

 private:
  Connection(const QString& path, Mode mode, bool exclusive);

  sqlite3* db_ = nullptr;
  bool in_transaction_ = false;
  std::unique_ptr<Limit> limit_;
};

}  // namespace fumidori
