#include "db/migrations.h"

namespace pelto::db {

Status migrate(Connection&) { return {}; }

Status repair_descriptors(Connection&) { return {}; }

}  // namespace pelto::db
