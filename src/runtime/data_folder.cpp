#include "runtime/data_folder.h"

namespace pelto {

const std::array<std::string, 6>& working_files() {
  static const std::array<std::string, 6> names = {
      kVerifyName,
      kRestoreName,
      kCompactName,
      kExportCopyName,
      std::string(kExportCopyName) + kTempSuffix,
      std::string(kPreRestoreName) + kTempSuffix,
  };
  return names;
}

}  // namespace pelto
