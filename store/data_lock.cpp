#include "store/data_lock.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>
#include <QRandomGenerator>
#include <QTimeZone>
#include <optional>

#include "platform/processes.h"

namespace fumidori {

namespace {

// A lock file is a few lines; anything larger is not one of ours.
constexpr qint64 MAX_LOCK_FILE = 4096;

QByteArray lock_contents(const LockHolder& holder) {
  QJsonObject object;
  object.insert(QStringLiteral("computer"), holder.computer);
  object.insert(QStringLiteral("user"), holder.user);
  object.insert(QStringLiteral("pid"), QString::number(holder.pid));
  object.insert(QStringLiteral("since"), holder.since.toUTC().toString(Qt::ISODate));
  object.insert(QStringLiteral("machine"), holder.machine);
  object.insert(QStringLiteral("boot"), holder.boot);
  object.insert(QStringLiteral("program"), holder.program);
  // Tells this lock from any other, also one of the same program taken the same second.
  object.insert(QStringLiteral("token"),
                QString::number(QRandomGenerator::system()->generate64(), 16));
  return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

// The holder a lock file names. A file that cannot be read as one (being written this moment,
// damaged) still stands for a holder: nobody is named, and its time is the file's.
std::optional<LockHolder> read_lock(const QString& path, QByteArray* bytes = nullptr) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    if (!file.exists()) return std::nullopt;
    return LockHolder{};
  }
  const QByteArray data = file.read(MAX_LOCK_FILE);
  if (bytes != nullptr) *bytes = data;
  LockHolder holder;
  const QJsonObject object = QJsonDocument::fromJson(data).object();
  holder.computer = object.value(QStringLiteral("computer")).toString().left(100);
  holder.user = object.value(QStringLiteral("user")).toString().left(100);
  holder.pid = object.value(QStringLiteral("pid")).toString().toLongLong();
  holder.since = QDateTime::fromString(object.value(QStringLiteral("since")).toString(), Qt::ISODate)
                     .toLocalTime();
  if (!holder.since.isValid()) holder.since = QFileInfo(path).lastModified();
  holder.machine = object.value(QStringLiteral("machine")).toString();
  holder.boot = object.value(QStringLiteral("boot")).toString();
  holder.program = object.value(QStringLiteral("program")).toString();
  return holder;
}

// Whether a holder on this PC has ended: the PC was started again since, or its program is gone.
bool ended_here(const LockHolder& holder) {
  const QString boot = QString::fromLatin1(QSysInfo::bootUniqueId());
  if (!holder.boot.isEmpty() && !boot.isEmpty() && holder.boot != boot) return true;
  const QString program = holder.program.isEmpty()
                              ? QFileInfo(QCoreApplication::applicationFilePath()).fileName()
                              : holder.program;
  return !program_running(holder.pid, program);
}

}  // namespace

QString holder_name(const LockHolder& holder) {
  if (!holder.computer.isEmpty() && !holder.user.isEmpty())
    return holder.computer + QStringLiteral("・") + holder.user;
  if (!holder.computer.isEmpty()) return holder.computer;
  if (!holder.user.isEmpty()) return holder.user;
  return QStringLiteral("ほかのプログラム");
}

QString holder_since(const LockHolder& holder, const QDateTime& now) {
  if (!holder.since.isValid()) return QString();
  const QString time = holder.since.toString(QStringLiteral("H:mm"));
  if (holder.since.date() == now.date()) return time;
  return QStringLiteral("%1月%2日 %3")
      .arg(holder.since.date().month())
      .arg(holder.since.date().day())
      .arg(time);
}

DataLock::DataLock(const QString& data_path) : path_(data_path + LOCK_FILE_SUFFIX) {}

DataLock::~DataLock() { release(); }

LockHolder DataLock::me() {
  LockHolder holder;
  holder.computer = QSysInfo::machineHostName();
  holder.user = signed_in_user();
  holder.pid = QCoreApplication::applicationPid();
  holder.since = QDateTime::currentDateTime();
  holder.machine = QString::fromLatin1(QSysInfo::machineUniqueId());
  holder.boot = QString::fromLatin1(QSysInfo::bootUniqueId());
  holder.program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
  return holder;
}

bool DataLock::on_this_pc(const LockHolder& holder) {
  const QString machine = QString::fromLatin1(QSysInfo::machineUniqueId());
  if (!holder.machine.isEmpty() && !machine.isEmpty()) return holder.machine == machine;
  return !holder.computer.isEmpty() &&
         holder.computer.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) == 0;
}

DataLock::State DataLock::create() {
  const LockHolder mine = me();
  const QByteArray contents = lock_contents(mine);
  QFile file(path_);
  // Made only if it is not there: the one step that two programs cannot both win, also on a
  // network drive.
  if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
    if (QFileInfo::exists(path_)) {
      holder_ = read_lock(path_).value_or(LockHolder{});
      return on_this_pc(holder_) ? State::InUseHere : State::InUseElsewhere;
    }
    failure_ = file.errorString();
    return State::Unavailable;
  }
  if (file.write(contents) != contents.size() || !file.flush()) {
    failure_ = file.errorString();
    file.close();
    file.remove();
    return State::Unavailable;
  }
  file.close();
  held_ = true;
  written_ = contents;
  holder_ = mine;
  return State::Held;
}

DataLock::State DataLock::take() {
  if (held_) return State::Held;
  failure_.clear();
  const State state = create();
  if (state != State::InUseHere || !ended_here(holder_)) return state;
  // Left by a program of this PC that has ended: nobody writes the file any more.
  QFile::remove(path_);
  return create();
}

DataLock::State DataLock::take_over() {
  if (held_) return State::Held;
  QFile::remove(path_);
  return take();
}

bool DataLock::still_held() {
  if (!held_) return false;
  QByteArray now;
  const auto holder = read_lock(path_, &now);
  if (holder && now == written_) return true;
  // A file that cannot be opened this moment (a network drive's hiccup) is not a lost lock.
  if (holder && now.isEmpty() && QFileInfo::exists(path_)) return true;
  held_ = false;
  holder_ = holder.value_or(LockHolder{});
  return false;
}

void DataLock::release() {
  if (!held_) return;
  held_ = false;
  // Another program may have taken it over meanwhile; its lock is not ours to remove.
  QByteArray now;
  if (read_lock(path_, &now).has_value() && now == written_) QFile::remove(path_);
}

}  // namespace fumidori
