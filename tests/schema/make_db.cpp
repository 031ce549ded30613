// Opens (creating or upgrading) the database in a folder, as the application does at start:
//   pelto_make_db <folder>              to the current schema version
//   pelto_make_db <folder> <version>    a new file built by the first <version> schema steps only
#include <cstdio>
#include <string>

#include "db/migrations.h"
#include "db/pool.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <folder> [version]\n", argv[0]);
    return 2;
  }
  std::filesystem::path dir = argv[1];
  if (argc > 2) {
    std::filesystem::create_directories(dir);
    auto conn = pelto::db::Connection::open((dir / "pelto.db").string());
    if (!conn.ok()) return std::fprintf(stderr, "%s\n", conn.error().c_str()), 1;
    auto done = pelto::db::migrate(**conn, std::stoi(argv[2]));
    if (!done.ok()) return std::fprintf(stderr, "%s\n", done.error().c_str()), 1;
    return 0;
  }
  auto pool = pelto::db::open_database(dir);
  if (!pool.ok()) return std::fprintf(stderr, "%s\n", pool.error().c_str()), 1;
  return 0;
}
