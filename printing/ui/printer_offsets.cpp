/*
 * Keeps each printer's measured offset in an INI file that is opened afresh for each read and
 * write, with both axes bounded in both directions, so an edited file cannot move a page by more
 * than 50 mm.
 */
#include "printing/ui/printer_offsets.h"

#include <QSettings>
#include <QStandardPaths>
#include <cmath>

namespace fumidori {

namespace {

// A printer's name may hold any character; the settings' keys are kept simple.
QString key_of(const QString& printer) {
  // Hex leaves no slash that would open a nested settings group: "A/B" becomes printers/412f42.
  return QStringLiteral("printers/") + QString::fromLatin1(printer.toUtf8().toHex());
}

// A measured offset is a few millimetres at most.
double bounded(double mm) { return std::isfinite(mm) ? std::clamp(mm, -50.0, 50.0) : 0.0; }

}  // namespace

PrinterOffsets::PrinterOffsets(const QString& file)
    : file_(file.isEmpty()
                ? QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
                      QStringLiteral("/printer_offsets.ini")
                : file) {}

QPointF PrinterOffsets::landed(const QString& printer) const {
  QSettings settings(file_, QSettings::IniFormat);
  const QString key = key_of(printer);
  // A missing key or text that is no number reads as 0, which means no correction.
  return {bounded(settings.value(key + QStringLiteral("/x"), 0.0).toDouble()),
          bounded(settings.value(key + QStringLiteral("/y"), 0.0).toDouble())};
}

void PrinterOffsets::set_landed(const QString& printer, const QPointF& landed_mm) {
  QSettings settings(file_, QSettings::IniFormat);
  const QString key = key_of(printer);
  // The readable name is only for someone opening the file; landed() finds a printer by its hex
  // key.
  settings.setValue(key + QStringLiteral("/name"), printer);
  settings.setValue(key + QStringLiteral("/x"), bounded(landed_mm.x()));
  settings.setValue(key + QStringLiteral("/y"), bounded(landed_mm.y()));
  settings.sync();
}

}  // namespace fumidori
