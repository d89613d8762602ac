// The box at start for a data file in a risky place (a file server, a sync folder, a plugged-in
// drive) or with a sync client's conflict copies beside it, and its way to move the data to this
// PC.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "location/data_place.h"
#include "store/data_file.h"
#include "ui/desktop.h"

class QWidget;

namespace fumidori {

// The config row that keeps "次から表示しない": the place (and conflict copies) it was ticked for,
// so that the same file in another risky place warns again.
inline const QString LOCATION_NOTICE_HIDDEN_KEY = QStringLiteral("location_notice_hidden");

// What the box says; empty when there is nothing to say (this PC's disk, no conflict copies).
// Without `writable` the move is not offered.
QString location_notice_text(const DataPlace& place, const QStringList& conflict_copies,
                             bool writable);

// How the box finds the place of the folder it proposes and of the one chosen (tests pass their
// own).
using PlaceOf = std::function<DataPlace(const QString& folder)>;

// Shows the box once (unless the teacher asked not to see it again for this place). When the
// teacher moves the data, returns the new folder, from which the program is to start again; empty
// otherwise (go on here). The move goes only to a folder on this PC's own disk; the copies' queue
// writes what it holds first. The caller holds no open connection to the data file.
QString show_location_notice(QWidget* parent, Desktop& desktop, const DataFile& data,
                             const DataPlace& place, const QStringList& conflict_copies,
                             bool writable, const PlaceOf& place_of = data_place);

}  // namespace fumidori
