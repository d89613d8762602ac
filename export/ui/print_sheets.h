// "🖨 印刷用PDF": a class's remarks of a term for paper. First a 個票 per student (the header,
// then every subject that has a remark, each in its frame), then the チェック用一覧 of one subject
// for the review round (one remark after another, with a wide right margin for the red pen).
#pragma once

#include <QString>
#include <QStringList>

#include "editing/frames.h"
#include "export/workbook.h"

namespace fumidori {

struct PrintResult {
  bool ok = false;
  QString error;  // why the file could not be written
  // Characters no installed font has, with whose text they are in ("3番 𠮷田 一郎「𠮷」"):
  // they print blank.
  QStringList missing;
};

// Written under a temporary name beside `path`, flushed and renamed into place only when whole,
// so a failure leaves an earlier file as it was.
PrintResult write_print_pdf(const QString& path, const QString& term,
                            const ExportClass& school_class, const QString& checked_subject,
                            const Frames& frames);

}  // namespace fumidori
