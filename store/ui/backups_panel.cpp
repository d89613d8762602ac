// The backup row of the settings group: open the backup folder, restore a copy.
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "domain/domain.h"
#include "domain/first_of.h"
#include "store/backup_pruning.h"
#include "store/backup_queue.h"
#include "store/data_file.h"
#include "store/database.h"
#include "store/restore.h"
#include "store/ui/backups_panel.h"
#include "store/ui/outside_read.h"
#include "ui/desktop.h"
#include "ui/session.h"
#include "ui/unsaved_guard.h"

namespace fumidori {

BackupsPanel::BackupsPanel(Session& session, Desktop& desktop, UnsavedGuard& guard, QWidget* parent)
    : QWidget(parent), session_(session), desktop_(desktop), guard_(guard) {
  setObjectName(QStringLiteral("backups_panel"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* row = new QHBoxLayout;
  column->addLayout(row);
  row->setContentsMargins(0, 2, 0, 2);
  row->setSpacing(5);
  auto* btn_open =
      new QPushButton(QStringLiteral("🛡️ バックアップフォルダを開く"));
  connect(btn_open, &QPushButton::clicked, this, [this] {
    // A folder that cannot be opened: nothing to show.
    const QString folder = session_.data().backup_dir();
    if (QFileInfo(folder).isDir()) desktop_.open_path(folder);
  });
  auto* btn_restore = new QPushButton(QStringLiteral("🔄 過去のバックアップから復元"));
  session_.writes(btn_restore);
  connect(btn_restore, &QPushButton::clicked, this, [this] { restore_from_backup(); });
  row->addWidget(btn_open);
  row->addWidget(btn_restore);
  row->addSpacing(10);
  auto* btn_prune_backups =
      new QPushButton(QStringLiteral("🧹 古いバックアップを整理"));
  session_.writes(btn_prune_backups);
  btn_prune_backups->setObjectName(QStringLiteral("btn_prune_backups"));
  connect(btn_prune_backups, &QPushButton::clicked, this, [this] { prune_backups(); });
  row->addWidget(btn_prune_backups);
  lbl_backup_summary_ = new QLabel;
  lbl_backup_summary_->setObjectName(QStringLiteral("lbl_backup_summary"));
  row->addWidget(lbl_backup_summary_);
  row->addStretch(1);
  reading_ = new OutsideReadLine;
  column->addWidget(reading_);
  refresh_backup_summary();
}

void BackupsPanel::showEvent(QShowEvent* event) {
  // Copies are added at every save; the count is brought up to date whenever the tab is opened.
  refresh_backup_summary();
  QWidget::showEvent(event);
}

void BackupsPanel::refresh_backup_summary() {
  const QList<BackupCopy> copies = list_backups(session_.data());
  qint64 bytes = 0;
  for (const BackupCopy& copy : copies) bytes += copy.bytes;
  lbl_backup_summary_->setText(
      QStringLiteral("バックアップ: %1 件（%2）").arg(copies.size()).arg(size_text(bytes)));
}

void BackupsPanel::prune_backups() {
  // A copy being written is neither counted nor removed half-way.
  BackupQueue::instance().wait_idle();
  const QList<BackupCopy> removable =
      backups_to_prune(list_backups(session_.data()), QDateTime::currentDateTime());
  if (removable.isEmpty()) {
    desktop_.information(this, QStringLiteral("整理"),
                         QStringLiteral("整理できる古いバックアップはありません。"));
    return;
  }
  qint64 bytes = 0;
  for (const BackupCopy& copy : removable) bytes += copy.bytes;
  const QString question =
      QStringLiteral(
          "古いバックアップを整理します。\n\n"
          "残すもの: 最近14日間のコピーすべて、それより前は1日につき最後のコピー1つ、"
          "復元の前に作ったコピーすべて、いちばん新しいコピー。\n\n"
          "削除するもの: %1 件（%2 を空けます）\n実行してもよろしいですか？")
          .arg(removable.size())
          .arg(size_text(bytes));
  if (!desktop_.question(this, QStringLiteral("バックアップの整理"), question)) return;
  const PruneResult result = remove_backups(session_.data(), removable);
  refresh_backup_summary();
  const QString done = QStringLiteral("%1 件の古いバックアップを削除し、%2 を空けました。")
                           .arg(result.removed)
                           .arg(size_text(result.freed));
  if (!result.failed.isEmpty()) {
    // A read-only folder fails for thousands of files: the count, a few names and the reason.
    FirstOf named(5);
    named.add(result.failed);
    desktop_.warning(this, QStringLiteral("注意"),
                     done +
                         QStringLiteral("\n\n%1 件のファイルは削除できませんでした。\n")
                             .arg(result.failed.size()) +
                         result.reason + QStringLiteral("\n\n") + named.items().join(QLatin1Char('\n')));
    return;
  }
  desktop_.information(this, QStringLiteral("整理"), done);
}

void BackupsPanel::restore_from_backup() {
  const QString path =
      desktop_.open_file(this, QStringLiteral("復元したいバックアップファイルを選択"),
                         session_.data().backup_dir(), QStringLiteral("Database Files (*.db)"));
  if (path.isEmpty()) return;
  // Only a file the program can read replaces its data. The chosen file is read from a private
  // copy off the window's thread: a large or hostile file neither freezes the window nor gets a
  // file written beside it.
  auto prepared = std::make_shared<PreparedRestore>();
  const auto read = reading_->run(QStringLiteral("🔄 選択したファイルを確かめています…"),
                                  [prepared, path](const std::atomic<bool>& stop) {
                                    *prepared = prepare_restore(path, &stop);
                                  });
  if (read == OutsideReadLine::Result::Busy || read == OutsideReadLine::Result::Gone) return;
  if (read == OutsideReadLine::Result::Stopped) {
    desktop_.information(this, QStringLiteral("復元"),
                         QStringLiteral("ファイルの確認を止めました。データは変更していません。"));
    return;
  }
  if (!prepared->problem.isEmpty()) {
    desktop_.error(
        this, QStringLiteral("エラー"),
        QStringLiteral(
            "選択したファイルからは復元できません。データは変更していません。\n\n理由: ") +
            prepared->problem);
    return;
  }
  if (!desktop_.question(this, QStringLiteral("最終確認"),
                         QStringLiteral("現在のデータが選択したバックアップで上書きされます。\n実"
                                        "行してもよろしいですか？"))) {
    return;
  }
  if (!guard_.may_leave()) return;
  // The copies asked for before are written first: the copy below then holds the newest save, and
  // nothing writes into the folder while the file is replaced.
  BackupQueue::instance().wait_idle();
  // Nothing is replaced that could not be kept first.
  const BackupResult secured =
      create_automatic_backup(session_.data(), QStringLiteral("before_restore"));
  session_.announce_backup();
  if (!secured && !secured.failure.isEmpty()) {
    desktop_.error(this, QStringLiteral("エラー"),
                   QStringLiteral("今のデータをバックアップフォルダにコピーできなかったため、復元を"
                                  "中止しました。データは元のままです。\n\n理由: ") +
                       secured.failure);
    return;
  }
  if (const auto failure = replace_data_file(session_.data(), *prepared)) {
    desktop_.error(
        this, QStringLiteral("エラー"),
        QStringLiteral("復元できませんでした。データは元のままです。\n\n理由: ") + *failure);
    return;
  }
  // The old class and students are gone with the old file; every panel lets go of them.
  session_.announce_data_replaced();
  refresh_backup_summary();
  desktop_.information(this, QStringLiteral("成功"),
                       QStringLiteral("バックアップからの復元が完了しました！"));
}

}  // namespace fumidori
