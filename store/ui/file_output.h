// The round of every button that writes a file for the teacher and opens it: what goes into the
// file is read and the file written (a read that fails, or a writer's own reason, told in a box
// and nothing opened), then the box that says it is done, then the file opened in its program.
#pragma once

#include <QString>
#include <QWidget>
#include <utility>

#include "store/connection.h"
#include "ui/desktop.h"

namespace fumidori {

struct OutputTexts {
  // The first sentence when what goes into the file could not be read.
  QString unreadable;
  // The first sentence when the file could not be written.
  QString unwritten = QStringLiteral("Excelファイルを保存できませんでした。");
  // A workbook that goes to other teachers is not opened here.
  bool open_after = true;
};

// `write` reads and writes and returns the writer's result (anything with `ok` and `error`); it
// may throw StoreError. `done` makes the text of the closing box from that result.
template <typename Write, typename Done>
bool write_and_open(Desktop& desktop, QWidget* parent, const QString& path,
                    const OutputTexts& texts, Write&& write, Done&& done) {
  decltype(write()) result;
  try {
    result = std::forward<Write>(write)();
  } catch (const StoreError& e) {
    desktop.error(parent, QStringLiteral("エラー"), store_error_text(texts.unreadable, e));
    return false;
  }
  if (!result.ok) {
    desktop.error(parent, QStringLiteral("エラー"),
                  texts.unwritten + QStringLiteral("\n\n") + result.error);
    return false;
  }
  desktop.information(parent, QStringLiteral("完了"), std::forward<Done>(done)(result));
  if (texts.open_after) desktop.open_path(path);
  return true;
}

}  // namespace fumidori
