#pragma once

#include "store/data_file.h"
#include "ui/desktop.h"

namespace fumidori {

// Prepares the backup folder and the data file. When either cannot be created or opened, tells the
// user which file and why, and returns false: the program then ends without showing its window.
bool prepare_data_file(const DataFile& data, Desktop& desktop);

}  // namespace fumidori
