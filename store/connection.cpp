/*
 * Wraps an SQLite handle and its prepared statements so that work on a database runs inside one
 * transaction, opened by the constructor and rolled back by the destructor unless commit() came
 * first. Failures surface as StoreError, whose code is turned into a message for the teacher.
 * Files from elsewhere are opened under restrictions, with a progress callback that ends a read at
 * a deadline or when a stop flag is set. That flag travels through a thread-local pointer, so an
 * OutsideStop has to be in place on the same thread before the Connection is opened.
 */
#include "store/connection.h"

#include <sqlite3.h>

#include <chrono>

#include "store/data_file.h"

namespace fumidori {

namespace {

// Falls back to the general text for `rc` when there is no handle, as after a failed open, or when
// its message is empty.
QString sqlite_message(sqlite3* db, int rc) {
  if (db != nullptr) {
    const char* msg = sqlite3_errmsg(db);
    if (msg != nullptr && *msg != '\0') return QString::fromUtf8(msg);
  }
  return QString::fromUtf8(sqlite3_errstr(rc));
}

// The stop flag of the read running on this thread, if any.
thread_local const std::atomic<bool>* t_outside_stop = nullptr;

}  // namespace

// Remembers the flag set before it, so nested scopes on one thread restore the outer one.
// Connections already opened keep their own copy of the pointer, so the flag must outlive them
// too.
OutsideStop::OutsideStop(const std::atomic<bool>* stop) : previous_(t_outside_stop) {
  t_outside_stop = stop;
}

OutsideStop::~OutsideStop() { t_outside_stop = previous_; }

// Lives on the heap because SQLite's progress handler holds its raw address for as long as the
// handler is set.
struct Connection::Limit {
  std::chrono::steady_clock::time_point deadline;
  const std::atomic<bool>* stop = nullptr;
};

namespace {

// A nonzero return makes SQLite abandon the running statement with SQLITE_INTERRUPT, which step()
// and execute() then throw as a StoreError.
int outside_progress(void* context) {
  const auto* limit = static_cast<const Connection::Limit*>(context);
  if (limit->stop != nullptr && limit->stop->load()) return 1;
  return std::chrono::steady_clock::now() > limit->deadline ? 1 : 0;
}

}  // namespace

StoreError::StoreError(const QString& message, int code)
    : std::runtime_error(message.toStdString()), message_(message), code_(code) {}

QString StoreError::reason() const { return store_failure_reason(code_); }

QString store_failure_reason(int code) {
  // The low byte of an extended code is its primary code: 517 (SQLITE_BUSY_SNAPSHOT) & 0xFF gives
  // 5, SQLITE_BUSY.
  switch (code & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return QStringLiteral(
          "ほかのプログラムがデータファイルを使っています。しばらく待ってから、もう一度お試しくださ"
          "い。");
    case SQLITE_FULL:
      return QStringLiteral(
          "ディスクの空き容量が足りません。不要なファイルを削除して空きを作ってから、もう一度お試し"
          "ください。");
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return QStringLiteral("ファイルに書き込む権限がありません。");
    case SQLITE_CANTOPEN:
      return QStringLiteral("ファイルまたはフォルダが見つからないか、開けません。");
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return QStringLiteral("このプログラムのデータファイルではないか、ファイルが壊れています。");
    case SQLITE_IOERR:
      return QStringLiteral(
          "ファイルの読み書きに失敗しました。USBメモリなどが外れていないか確かめてください。");
    case SQLITE_NOMEM:
      return QStringLiteral("メモリが足りません。ほかのプログラムを閉じてからお試しください。");
    case SQLITE_TOOBIG:
      return QStringLiteral("文章が長すぎます。");
    // Both the deadline and the stop flag end a read with this code.
    case SQLITE_INTERRUPT:
      return QStringLiteral(
          "ファイルの読み込みに時間がかかりすぎたため、途中で止めました。ファイルが壊れている"
          "か、このプログラムのデータファイルではないおそれがあります。");
    default:
      return QStringLiteral("データファイルを読み書きできませんでした。");
  }
}

// Clearing the source's pointer leaves its destructor nothing to finalize; otherwise the statement
// would be finalized twice.
Statement::Statement(Statement&& other) noexcept : db_(other.db_), stmt_(other.stmt_) {
  other.stmt_ = nullptr;
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

void Statement::check(int rc) const {
  if (rc != SQLITE_OK) throw StoreError(sqlite_message(db_, rc), rc);
}

Statement& Statement::bind(int index, std::int64_t value) {
  check(sqlite3_bind_int64(stmt_, index, value));
  return *this;
}

Statement& Statement::bind(int index, const QString& value) {
  const QByteArray utf8 = value.toUtf8();
  // SQLITE_TRANSIENT makes SQLite take its own copy, since `utf8` is gone when this returns.
  check(sqlite3_bind_text(stmt_, index, utf8.constData(), static_cast<int>(utf8.size()),
                          SQLITE_TRANSIENT));
  return *this;
}

Statement& Statement::bind_null(int index) {
  check(sqlite3_bind_null(stmt_, index));
  return *this;
}

bool Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throw StoreError(sqlite_message(db_, rc), sqlite3_extended_errcode(db_));
}

void Statement::run() {
  while (step()) {
  }
}

// The result of sqlite3_reset is ignored because it repeats the error step() has already thrown.
// Bindings survive a reset, so they are cleared apart; a parameter not bound again is then NULL,
// not the last row's value.
void Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

int Statement::column_count() const { return sqlite3_column_count(stmt_); }

bool Statement::is_null(int column) const {
  return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }

double Statement::real(int column) const { return sqlite3_column_double(stmt_, column); }

// The view points into SQLite's memory: it is valid only until the next step, reset or finalize,
// or a conversion of the same column. Use text() for a value to keep.
QByteArrayView Statement::utf8(int column) const {
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  return data == nullptr ? QByteArrayView()
                         : QByteArrayView(data, sqlite3_column_bytes(stmt_, column));
}

QString Statement::text(int column) const {
  // The text is fetched before the size, because fetching it may convert the value and change its
  // byte count.
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  const int size = sqlite3_column_bytes(stmt_, column);
  return data == nullptr ? QString() : QString::fromUtf8(data, size);
}

Connection::Connection(const QString& path, Mode mode) : Connection(path, mode, false) {}

Connection::Connection(const QString& path, Mode mode, bool exclusive) {
  const bool outside = mode == Mode::Outside || mode == Mode::OutsidePrivate;
  const int flags =
      mode == Mode::ReadOnly || mode == Mode::Outside
          ? SQLITE_OPEN_READONLY
          : (mode == Mode::OutsidePrivate ? SQLITE_OPEN_READWRITE
                                          : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE));
  const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db_, flags, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open usually still yields a handle, so message and code are read before it is
    // closed.
    const QString message = sqlite_message(db_, rc);
    const int code = db_ != nullptr ? sqlite3_extended_errcode(db_) : rc;
    sqlite3_close(db_);
    db_ = nullptr;
    throw StoreError(message, code);
  }
  sqlite3_extended_result_codes(db_, 1);
  // Another program (a file-sync client, say) may hold the file for a moment.
  sqlite3_busy_timeout(db_, 3000);
  // When this constructor throws, the destructor does not run, so the handle is closed by hand
  // below.
  try {
    if (outside) {
      // A file from elsewhere is hostile until checked: its schema may not change the file behind
      // SQLite's back, its views and triggers may call no function with side effects, and no read
      // runs for ever.
      sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
      sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
      limit_ = std::make_unique<Limit>();
      // Set once at opening, so the deadline covers all the connection's reads together, not each
      // statement.
      limit_->deadline =
          std::chrono::steady_clock::now() + std::chrono::milliseconds(OUTSIDE_READ_LIMIT_MS);
      limit_->stop = t_outside_stop;
      // Called about every 1000 virtual machine instructions, so a stop takes effect shortly after
      // the flag is set, not at once.
      sqlite3_progress_handler(db_, 1000, &outside_progress, limit_.get());
      execute(QStringLiteral("PRAGMA trusted_schema = OFF"));
      if (mode == Mode::Outside) execute(QStringLiteral("PRAGMA query_only = ON"));
    } else {
      execute(QStringLiteral("PRAGMA foreign_keys = ON"));
      // A replaced API key must not linger in the file's free pages.
      execute(QStringLiteral("PRAGMA secure_delete = ON"));
      // A network file system's locks are the weak point: once taken, the lock stays until the
      // operation ends instead of being let go and taken again at each step.
      if (exclusive && mode != Mode::ReadOnly) execute(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE"));
    }
    // IMMEDIATE takes the write lock now, so another writer shows up here, after the 3 s wait, and
    // not halfway through the changes. A plain BEGIN takes no lock until the first read.
    execute(mode == Mode::Write || mode == Mode::OutsidePrivate ? QStringLiteral("BEGIN IMMEDIATE")
                                                                : QStringLiteral("BEGIN"));
    in_transaction_ = true;
  } catch (...) {
    sqlite3_close(db_);
    db_ = nullptr;
    throw;
  }
}

namespace {

// A write to a file that is not writable is refused before it is opened, with the code SQLite
// itself would give; other modes are lowered to a read-only one.
Connection::Mode mode_for(const DataFile& data, Connection::Mode mode) {
  if (data.writable()) return mode;
  if (mode == Connection::Mode::Write) {
    throw StoreError(QStringLiteral("attempt to write a readonly database"), SQLITE_READONLY);
  }
  return data.read_only() ? Connection::Mode::Outside : Connection::Mode::ReadOnly;
}

}  // namespace

Connection::Connection(const DataFile& data, Mode mode)
    : Connection(data.path(), mode_for(data, mode), data.writable() && data.exclusive_locking()) {}

Connection::~Connection() {
  if (db_ == nullptr) return;
  // The rollback must not be stopped by the limit that ended the read.
  sqlite3_progress_handler(db_, 0, nullptr, nullptr);
  if (in_transaction_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  // Unlike sqlite3_close, this accepts statements not yet finalized and frees the handle after the
  // last of them.
  sqlite3_close_v2(db_);
}

// Compiles only the first statement in `sql`; text after it is ignored. execute() runs them all.
Statement Connection::prepare(const QString& sql) {
  sqlite3_stmt* stmt = nullptr;
  const QByteArray utf8 = sql.toUtf8();
  const int rc =
      sqlite3_prepare_v2(db_, utf8.constData(), static_cast<int>(utf8.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    throw StoreError(sqlite_message(db_, rc), sqlite3_extended_errcode(db_));
  }
  return Statement(db_, stmt);
}

void Connection::execute(const QString& sql) {
  char* error = nullptr;
  const int rc = sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &error);
  if (rc != SQLITE_OK) {
    QString message = error != nullptr ? QString::fromUtf8(error) : sqlite_message(db_, rc);
    sqlite3_free(error);
    throw StoreError(message, sqlite3_extended_errcode(db_));
  }
}

// If COMMIT throws, the flag stays set and the destructor rolls back. After a success no new
// transaction begins, so later statements each commit on their own.
void Connection::commit() {
  if (!in_transaction_) return;
  execute(QStringLiteral("COMMIT"));
  in_transaction_ = false;
}

std::int64_t Connection::last_insert_id() const { return sqlite3_last_insert_rowid(db_); }

int Connection::changes() const { return sqlite3_changes(db_); }

// The comparison is case-sensitive, and a view of that name does not count.
bool Connection::has_table(const QString& name) {
  Statement st =
      prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"));
  st.bind(1, name);
  return st.step();
}

QString store_error_text(const QString& what, const StoreError& error) {
  return what + QStringLiteral("\n\n") + error.reason() + QStringLiteral("\n詳細: ") +
         error.message();
}

}  // namespace fumidori
