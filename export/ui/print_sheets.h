// "🖨 印刷用PDF": a class's remarks of a term for paper. First a 個票 per student (the header,
// then every subject that has a remark, each in its frame), then the チェック用一覧 of one subject
// for the review round (one remark after another, with a wide right margin for the red pen).
#pragma once

#include <QPageLayout>
#include <QString>
#include <QStringList>
#include <functional>

#include "editing/frames.h"
#include "export/workbook.h"

class QPainter;
class QPdfWriter;

namespace fumidori {

struct PrintResult {
  bool ok = false;
  QString error;  // why the file could not be written
  // Characters no installed font has, with whose text they are in ("3番 𠮷田 一郎「𠮷」"):
  // they print blank.
  QStringList missing;
};

class Lettering;

// A PDF that `draw` paints through `lettering` (so its text can be found and copied), written under
// a temporary name beside `path`, flushed, readable by the teacher alone and renamed into place
// only when whole: a failure leaves an earlier file as it was.
PrintResult write_searchable_pdf(
    const QString& path, const QString& title, const QPageLayout& layout, int resolution,
    const std::function<void(QPdfWriter& writer, QPainter& painter, Lettering& lettering)>& draw);

// Written under a temporary name beside `path`, flushed and renamed into place only when whole,
// so a failure leaves an earlier file as it was.
PrintResult write_print_pdf(const QString& path, const QString& term,
                            const ExportClass& school_class, const QString& checked_subject,
                            const Frames& frames);

}  // namespace fumidori
