/*
 * Builds and shows the start-up warning about where the data file lies, and carries out the move
 * when its button is pressed. show_location_notice gets the text from location_notice_text, stops
 * if there is none or if the stored key matches the present situation, then shows the box, saves
 * the tick and hands over to move_data. That asks for a folder, checks its place, lets the backup
 * queue finish and calls move_data_to. A returned folder means the data now lives there; an empty
 * string covers the other outcomes.
 */
#include "location/ui/location_notice.h"

#include <QDir>
#include <QStandardPaths>

#include "location/move_data.h"
#include "store/backup_queue.h"
#include "store/connection.h"
#include "store/database.h"

namespace fumidori {

namespace {

const QString MOVE_BUTTON = QStringLiteral("📦 このパソコンに移す");

// What "次から表示しない" was ticked for.
QString notice_key(const DataPlace& place, const QStringList& conflict_copies) {
  // OneDrive without conflict copies gives "2|OneDrive|". The kind is stored as its number, so
  // reordering PlaceKind would change what saved keys mean. A new conflict copy changes the key as
  // well, and the box comes back.
  return QString::number(static_cast<int>(place.kind)) + QLatin1Char('|') + place.where +
         QLatin1Char('|') + conflict_copies.join(QLatin1Char('/'));
}

bool hidden_for(const DataFile& data, const QString& key) {
  try {
    // The whole key must match; a change in the kind, the place or the list of copies is enough to
    // show the box again.
    return read_config(data, LOCATION_NOTICE_HIDDEN_KEY) == key;
  } catch (const StoreError&) {
    // A file that cannot be read now is told about all the same.
    return false;
  }
}

QString place_text(const DataPlace& place, bool writable) {
  // Empty when the file is not writable; the network and sync texts are worded so that they read
  // on without this sentence.
  const QString move =
      writable ? QStringLiteral("このパソコンだけで使うなら、「") + MOVE_BUTTON +
                     QStringLiteral("」でデータをこのパソコンのフォルダに移してください。")
               : QString();
  switch (place.kind) {
    case PlaceKind::Network:
      return QStringLiteral("このデータファイルはネットワーク上（") + place.where +
             QStringLiteral(
                 "）にあります。同時に２台以上で開くとファイルが壊れることがあります。\n\n") +
             move +
             QStringLiteral(
                 "ネットワーク上のまま使うときは、同時に開くのは１台だけにしてください"
                 "（ほかのパソコンで開いている間は、読み取り専用で開きます）。");
    case PlaceKind::SyncFolder:
      return QStringLiteral("このデータファイルはクラウドの同期フォルダ（") + place.where +
             QStringLiteral(
                 "）にあります。２台以上のパソコンで書き換えると、同期ソフトがファイルの"
                 "コピーを作ってデータが分かれたり、同期の途中のファイルが届いて壊れたり"
                 "することがあります。\n\n") +
             move +
             QStringLiteral(
                 "同期フォルダのまま使うときは、同時に開くのは１台だけにし、"
                 "別のパソコンで開く前に同期が終わったことを確かめてください。");
    case PlaceKind::Removable:
      return QStringLiteral("このデータファイルは取り外せるドライブ（") + place.where +
             QStringLiteral(
                 "）にあります。プログラムを使っている間にドライブを抜くと、"
                 "ファイルが壊れることがあります。\n\n") +
             QStringLiteral("ドライブを抜くのは、プログラムを閉じてからにしてください。") +
             (writable ? QStringLiteral("いつもこのパソコンで使うなら、「") + MOVE_BUTTON +
                             QStringLiteral("」でデータをこのパソコンに移すと安全です。")
                       : QString());
    // No text for this PC's own disk, so a box shown there can only be about conflict copies.
    case PlaceKind::Local:
      break;
  }
  return {};
}

QString copies_text(const QStringList& conflict_copies) {
  if (conflict_copies.isEmpty()) return {};
  return QStringLiteral("このフォルダには、同期ソフトが作ったデータファイルのコピーがあります（") +
         conflict_copies.join(QStringLiteral("、")) +
         QStringLiteral(
             "）。いまのデータファイルにない所見が入っていることがあります。"
             "マスタータブの「📥 ほかの先生のデータファイルから取り込む」で取り込めます。");
}

// The proposed folder on this PC: the user's documents folder + "/Fumidori", unless the documents
// folder is itself synced (OneDrive takes it over on many school PCs); then the home folder's.
QString proposed_folder(const PlaceOf& place_of) {
  const QString home = QDir::homePath();
  QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  // An unknown documents folder falls back to the home folder as well. The home folder's own place
  // is not tested here, but move_data tests whichever folder is chosen.
  if (documents.isEmpty() || place_of(documents).kind != PlaceKind::Local) documents = home;
  return documents + QStringLiteral("/Fumidori");
}

QString move_data(QWidget* parent, Desktop& desktop, const DataFile& data,
                  const PlaceOf& place_of) {
  const QString chosen = desktop.choose_folder_from(
      parent, QStringLiteral("データを移すフォルダを選んでください"), proposed_folder(place_of));
  // Nothing has been touched yet, so an empty choice simply ends the move.
  if (chosen.isEmpty()) return {};
  const QString folder = QDir::cleanPath(QDir(chosen).absolutePath());
  // Moving from one risky place to another helps nobody.
  if (const DataPlace there = place_of(folder); there.kind != PlaceKind::Local) {
    desktop.error(
        parent, QStringLiteral("データを移せませんでした"),
        QStringLiteral("選んだフォルダも") + place_words(there) +
            QStringLiteral("にあります。このパソコンのフォルダを選んでください。\n\n"
                           "元のデータファイルはそのまま使えます（何も変えていません）。"));
    return {};
  }
  // The start-up copy (held until the first paint) is written first, and goes with the data.
  BackupQueue::instance().release();
  // The wait has to come before move_data_to, which lists the backup folder once: a copy written
  // after that would stay behind.
  BackupQueue::instance().wait_idle();
  const MoveOutcome outcome = move_data_to(data, folder);
  if (!outcome.moved) {
    desktop.error(
        parent, QStringLiteral("データを移せませんでした"),
        QStringLiteral("データをこのパソコンに移せませんでした。\n") + outcome.failure +
            QStringLiteral("\n\n元のデータファイルはそのまま使えます（何も変えていません）。"));
    return {};
  }
  desktop.information(
      parent, QStringLiteral("データを移しました"),
      QStringLiteral("データを「") + QDir::toNativeSeparators(folder) +
          QStringLiteral("」に移しました。プログラムをこのフォルダから起動し直します。\n"
                         "元のファイルは「") +
          DATA_FILE_NAME + MOVED_SUFFIX +
          QStringLiteral("」という名前で残してあります（もう書き込まれません）。"));
  return folder;
}

}  // namespace

QString location_notice_text(const DataPlace& place, const QStringList& conflict_copies,
                             bool writable) {
  QStringList parts;
  if (const QString text = place_text(place, writable); !text.isEmpty()) parts << text;
  if (const QString text = copies_text(conflict_copies); !text.isEmpty()) parts << text;
  return parts.join(QStringLiteral("\n\n"));
}

QString show_location_notice(QWidget* parent, Desktop& desktop, const DataFile& data,
                             const DataPlace& place, const QStringList& conflict_copies,
                             bool writable, const PlaceOf& place_of) {
  const QString text = location_notice_text(place, conflict_copies, writable);
  // Tested before hidden_for, so the data file is not read when there is nothing to say.
  if (text.isEmpty()) return {};
  const QString key = notice_key(place, conflict_copies);
  if (hidden_for(data, key)) return {};

  Desktop::Choice choice;
  choice.title = QStringLiteral("データファイルの場所");
  choice.text = text;
  // The order of the buttons matters: the result is an index, 0 for going on and 1 for the move,
  // which the last line tests.
  choice.buttons = {QStringLiteral("続ける")};
  // A file another program holds is neither moved nor written from here; a file on this PC's own
  // disk has nowhere better to go.
  const bool can_move = writable && place.kind != PlaceKind::Local;
  if (can_move) choice.buttons << MOVE_BUTTON;
  if (writable) {
    choice.check_text = QStringLiteral("次から表示しない");
  }
  const int pressed = desktop.choose(parent, choice);
  // A read-only file was offered neither the tick nor the move, so the answer has no effect.
  if (!writable) return {};
  // Saved whichever button was pressed, and before the move, while the data file is still under
  // its own name. A failed save only warns; the move still goes ahead.
  if (choice.checked) {
    try {
      write_config(data, LOCATION_NOTICE_HIDDEN_KEY, key);
    } catch (const StoreError& e) {
      desktop.warning(
          parent, QStringLiteral("データファイルの場所"),
          store_error_text(QStringLiteral("「次から表示しない」を保存できませんでした。"), e));
    }
  }
  return can_move && pressed == 1 ? move_data(parent, desktop, data, place_of) : QString();
}

}  // namespace fumidori
