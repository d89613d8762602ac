// "📂 CSV / Excel から名簿を一括登録": a whole roster into the master tab's class.
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>

#include "app/main_window.h"
#include "roster/roster.h"
#include "roster/roster_file.h"
#include "store/connection.h"
#include "store/files.h"

namespace fumidori {

namespace {

// Rosters are small; anything this large is not one.
constexpr qint64 MAX_ROSTER_FILE_BYTES = 64LL * 1024 * 1024;

}  // namespace

void MainWindow::import_students_from_file() {
  const int index = combo_master_class->currentIndex();
  if (index < 0 || index >= classes_data.size()) {
    desktop().warning(this, QStringLiteral("注意"),
                      QStringLiteral("対象クラスを選択してください。"));
    return;
  }
  const std::int64_t class_id = classes_data[index].id;
  const QString class_name = classes_data[index].class_name;

  const QString path = desktop().open_file(
      this, QStringLiteral("名簿ファイル（Excel/CSV）を選択してください"), QString(),
      QStringLiteral("Excel / CSV Files (*.xlsx *.csv);;Excel Files (*.xlsx);;CSV Files (*.csv)"));
  if (path.isEmpty()) return;

  const auto fail = [this](const QString& why) {
    desktop().error(this, QStringLiteral("エラー"), QStringLiteral("失敗しました:\n") + why);
  };
  // "ROSTER.CSV" is as much a roster as "roster.csv".
  const QString suffix = QFileInfo(path).suffix().toLower();
  const bool workbook = suffix == QLatin1String("xlsx");
  if (!workbook && suffix != QLatin1String("csv")) return;

  // Only a regular file: a pipe would hang the program and a device never ends.
  if (!QFileInfo(path).isFile()) {
    fail(QStringLiteral("名簿のファイルとして読み込めません（通常のファイルではありません）。"));
    return;
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    fail(file_failure_reason(file));
    return;
  }
  // Whatever size the file system reports, no more than the cap is ever read.
  const QByteArray bytes = file.read(MAX_ROSTER_FILE_BYTES + 1);
  file.close();
  if (bytes.size() > MAX_ROSTER_FILE_BYTES) {
    fail(QStringLiteral("ファイルが大きすぎます。名簿のファイルか確かめてください。"));
    return;
  }

  QList<RosterStudent> students;
  try {
    if (workbook) {
      students = roster_students(read_xlsx(bytes), true);
    } else {
      auto csv = read_csv_roster(bytes);
      if (!csv) {
        fail(
            QStringLiteral("文字コードを読み取れませんでした。UTF-8 か Shift_JIS "
                           "で保存したCSVファイルを選んでください。"));
        return;
      }
      students = std::move(*csv);
    }
  } catch (const RosterFileError& e) {
    fail(e.message());
    return;
  }
  if (students.isEmpty()) return;

  // Reloading the class replaces the editor's text.
  if (!may_discard_unsaved_edit()) return;
  try {
    insert_students(data_file_, class_id, students);
  } catch (const StoreError& e) {
    fail(QStringLiteral("名簿を登録できませんでした。") + e.reason() + QStringLiteral("\n詳細: ") +
         e.message());
    return;
  }
  on_class_change();
  load_management_tree();
  desktop().information(this, QStringLiteral("成功"),
                        QStringLiteral("「") + class_name + QStringLiteral("」に ") +
                            QString::number(students.size()) +
                            QStringLiteral(" 名を一括登録しました！"));
}

}  // namespace fumidori
