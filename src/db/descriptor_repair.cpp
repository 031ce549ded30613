#include <string>
#include <utility>
#include <vector>

#include "bitcoin/wallet_descriptors.h"
#include "db/migrations.h"

namespace pelto::db {
namespace {

constexpr const char* kSelectCombined = "SELECT id, descriptor FROM wallets WHERE descriptor LIKE '%<%;%>%'";
constexpr const char* kStorePair = "UPDATE wallets SET descriptor = ?1, change_descriptor = ?2 WHERE id = ?3";

}  // namespace

// Wallets once stored a multipath descriptor as one text; each such row gets its receive and change halves.
// Every update commits by itself; a text that cannot be split stays as it is.
Status repair_descriptors(Connection& conn) {
  std::vector<std::pair<std::string, std::string>> rows;
  {
    auto select = PELTO_TRY(conn.prepare(kSelectCombined));
    while (PELTO_TRY(select.step())) rows.emplace_back(select.column_text(0), select.column_text(1));
  }
  for (const auto& [id, descriptor] : rows) {
    auto pair = bitcoin::parse_wallet_descriptor(descriptor);
    if (!pair.ok() || !pair->has_value()) continue;
    auto update = PELTO_TRY(conn.prepare(kStorePair));
    PELTO_CHECK(update.bind_all((*pair)->receive, (*pair)->change, id).run());
  }
  return {};
}

}  // namespace pelto::db
