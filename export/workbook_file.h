// A workbook written with libxlsxwriter under a temporary name beside its target and moved into
// place only when it is whole, so a failure never leaves half a file nor destroys an earlier one.
#pragma once

#include <xlsxwriter.h>

#include <QString>

namespace fumidori {

class WorkbookFile {
 public:
  // Starts the workbook (rows written in order: libxlsxwriter's constant-memory mode); failure()
  // says why it could not be.
  explicit WorkbookFile(const QString& path);
  ~WorkbookFile();
  WorkbookFile(const WorkbookFile&) = delete;
  WorkbookFile& operator=(const WorkbookFile&) = delete;

  lxw_workbook* book() const { return book_; }
  const QString& failure() const { return failure_; }
  // Closes it, keeps it private to the teacher and moves it over the target; empty text on
  // success, else the teacher's reason (nothing is left behind).
  QString finish();
  // Leaves nothing behind.
  void abandon();

 private:
  QString path_;
  QString partial_;
  QString failure_;
  lxw_workbook* book_ = nullptr;
};

// libxlsxwriter's reason, as a detail line.
QString lxw_reason(lxw_error error);
// The sheets' title (14 pt, bold, dark blue) and their headings (white on dark blue, centred).
lxw_format* title_format(lxw_workbook* wb);
lxw_format* heading_format(lxw_workbook* wb);

}  // namespace fumidori
