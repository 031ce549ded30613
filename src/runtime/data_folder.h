// The data folder's working files, which the start's clean-up and the erase remove (the folder's names are
// in util/data_folder_names.h).
#pragma once

#include <array>
#include <string>

#include "util/data_folder_names.h"

namespace pelto {

// The data folder's working files: each holds a whole database only while a restore, an export, the key
// screen or the pre-restore copy is at work, and none is wanted once that work is over or was cut short.
// The live database and its pre-restore copy are never among them.
const std::array<std::string, 6>& working_files();

}  // namespace pelto
