// How far each printer of this PC moves what it prints, measured once with "🎯 位置合わせ". Kept on
// this PC per printer, never in the form file: the same form prints true on every printer.
#pragma once

#include <QPointF>
#include <QString>

namespace fumidori {

class PrinterOffsets {
 public:
  // The file they are kept in; empty: this PC's user settings folder.
  explicit PrinterOffsets(const QString& file = QString());

  // How far the printer's marks landed from where they belong, in mm (right and down positive);
  // zero for a printer never measured.
  QPointF landed(const QString& printer) const;
  void set_landed(const QString& printer, const QPointF& landed_mm);
  // What every field moves by on that printer: the other way.
  QPointF correction(const QString& printer) const { return -landed(printer); }

  const QString& file() const { return file_; }

 private:
  QString file_;
};

}  // namespace fumidori
