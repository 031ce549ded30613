// The path a save dialog answers: the filter's extension is added when the typed name has none.
#pragma once

#include <string>

#include "host/host.h"

namespace pelto::shell {

std::string with_default_extension(const std::string& path, const FileFilter& filter);

}  // namespace pelto::shell
