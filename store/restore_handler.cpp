// The backup row of the settings group: open the backup folder, restore a copy.
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/main_window.h"
#include "app/shared.h"
#include "editing/remarks.h"
#include "store/database.h"
#include "store/restore.h"

namespace fumidori {

void MainWindow::build_backup_row(QGroupBox* group) {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 2, 0, 2);
  row->setSpacing(5);
  auto* btn_open =
      new QPushButton(QStringLiteral("🛡️ バックアップフォルダを開く"));
  connect(btn_open, &QPushButton::clicked, this, [this] {
    // A folder that cannot be opened: nothing to show.
    const QString folder = QDir(BACKUP_DIR).absolutePath();
    if (QFileInfo(folder).isDir()) desktop().open_path(folder);
  });
  auto* btn_restore = new QPushButton(QStringLiteral("🔄 過去のバックアップから復元"));
  connect(btn_restore, &QPushButton::clicked, this, [this] { restore_from_backup(); });
  row->addWidget(btn_open);
  row->addWidget(btn_restore);
  row->addStretch(1);
  qobject_cast<QVBoxLayout*>(group->layout())->addLayout(row);
}

void MainWindow::restore_from_backup() {
  const QString path =
      desktop().open_file(this, QStringLiteral("復元したいバックアップファイルを選択"),
                          QDir(BACKUP_DIR).absolutePath(), QStringLiteral("Database Files (*.db)"));
  if (path.isEmpty()) return;
  // Only a file the program can read replaces its data.
  if (const auto problem = restore_problem(path)) {
    desktop().error(
        this, QStringLiteral("エラー"),
        QStringLiteral(
            "選択したファイルからは復元できません。データは変更していません。\n\n理由: ") +
            *problem);
    return;
  }
  if (!desktop().question(this, QStringLiteral("最終確認"),
                          QStringLiteral("現在のデータが選択したバックアップで上書きされます。\n実"
                                         "行してもよろしいですか？"))) {
    return;
  }
  if (!may_discard_unsaved_edit()) return;
  create_automatic_backup(QStringLiteral("before_restore"));
  if (const auto failure = replace_data_file(path)) {
    desktop().error(
        this, QStringLiteral("エラー"),
        QStringLiteral("復元できませんでした。データは元のままです。\n\n理由: ") + *failure);
    return;
  }
  // The old class and students are gone with the old file; the editor must not keep pointing at
  // them.
  current_class_id.reset();
  current_school_type.reset();
  current_students_data.clear();
  combo_student->clear();
  set_editor_text(QString());
  is_changed = false;
  refresh_live_checks();
  progressbar->setValue(0);
  lbl_progress->setText(progress_text(0, 0));
  reload_class_list();
  desktop().information(this, QStringLiteral("成功"),
                        QStringLiteral("バックアップからの復元が完了しました！"));
}

}  // namespace fumidori
