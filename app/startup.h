#pragma once

#include "store/data_file.h"
#include "ui/desktop.h"

class QWidget;

namespace fumidori {

// Prepares the backup folder and the data file. When either cannot be created or opened, tells the
// user which file and why, and returns false: the program then ends without showing its window.
bool prepare_data_file(const DataFile& data, Desktop& desktop);

// The start-up copy waits for the window's first paint, so that on a machine of two cores the
// start does not share them with the copy: hold before prepare_data_file, then let the copies go
// once `window` has painted (or after two seconds at the most, should it not paint).
void hold_start_up_copy();
void release_copies_when_painted(QWidget& window);

}  // namespace fumidori
