#include "db/migrations.h"

namespace pelto::db {

// Called by open_database after the migrations.
Status repair_descriptors(Connection&) { return {}; }

}  // namespace pelto::db
