/*
 * Adds the filter's first extension when the file name has no dot past its first character:
 * "report" with a pdf filter becomes "report.pdf".
 */
#include "host/save_path.h"

#include <filesystem>

namespace pelto::shell {

std::string with_default_extension(const std::string& path, const FileFilter& filter) {
  if (filter.extensions.empty()) return path;
  std::string name = std::filesystem::path(path).filename().string();
  size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot != 0) return path;  // "x.pdf" has one; ".profile" does not
  return path + "." + filter.extensions.front();
}

}  // namespace pelto::shell
