#include "db/migrations.h"

namespace pelto::db {

Status migrate(Connection&) { return {}; }

}  // namespace pelto::db
