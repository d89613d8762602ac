#pragma once

#include "store/data_file.h"
#include "ui/desktop.h"

class QWidget;

namespace fumidori {

// Prepares the backup folder and the data file. When either cannot be created or opened, tells the
// user which file and why, and returns false: the program then ends without showing its window.
bool prepare_data_file(const DataFile& data, Desktop& desktop);

class DataLock;

// The folder whose data the program opens when started in `folder`: that folder, or the one on
// this PC its data was moved to. Empty, after a box, when the data went to another PC or cannot be
// found: no new empty file is made in its place.
QString data_folder_for(const QString& folder, Desktop& desktop);

// The box about a data file on a network drive, in a sync folder or on a removable drive, with
// its move to this PC. Returns the folder the data was moved to (the program starts again from
// there), or empty to go on. On a network drive the file is then held for each whole operation.
QString check_data_place(DataFile& data, Desktop& desktop);

// Starts the program again with `folder` as its folder; false after a box when it could not.
bool start_again_from(const QString& folder, Desktop& desktop);

// Takes the data folder's lock and prepares the data file. When another program holds it, the
// data file is opened read-only (`data` is then not writable); a lock from another PC is asked
// about first. False, after a box, when the program cannot start.
bool open_data_folder(DataFile& data, DataLock& lock, Desktop& desktop);

// The question about a lock held by a program on another PC: true when the teacher chose to take
// it over (and confirmed it), false for read-only.
bool ask_to_take_over(QWidget* parent, Desktop& desktop, const DataLock& lock);

// The top bar's line while the data file is open read-only.
QString read_only_line(const DataLock& lock);

// The start-up copy waits for the window's first paint, so that on a machine of two cores the
// start does not share them with the copy: hold before prepare_data_file, then let the copies go
// once `window` has painted (or after two seconds at the most, should it not paint).
void hold_start_up_copy();
void release_copies_when_painted(QWidget& window);

}  // namespace fumidori
