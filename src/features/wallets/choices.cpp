// The values the wallets table allows for a wallet's custody type, risk level and network, checked before
// anything is stored so that a refusal names the field and its choices (not the table's constraint text).
#include "features/wallets/wallet.h"

#include <algorithm>
#include <initializer_list>

#include "bitcoin/secret_screen.h"
#include "util/unicode.h"

namespace pelto {
namespace {

Status check_choice(std::string_view field, std::string_view value, std::initializer_list<std::string_view> allowed) {
  if (std::find(allowed.begin(), allowed.end(), value) != allowed.end()) return {};
  std::string list;
  for (std::string_view a : allowed) list += (list.empty() ? "" : ", ") + std::string(a);
  return fail(std::string(field) + " " + bitcoin::quote_input(value, "\"") + " is not one of " + list);
}

}  // namespace

Status check_custody_type(std::string_view value) {
  return check_choice("custody type", value,
                      {"cold_storage", "multisig_vault", "hot_wallet", "lightning", "mining", "exchange", "etf",
                       "retirement", "other"});
}

Status check_risk_level(std::string_view value) { return check_choice("risk level", value, {"low", "medium", "high"}); }

Status check_wallet_network(std::string_view value) {
  return check_choice("network", value, {"bitcoin", "testnet", "signet", "regtest"});
}

}  // namespace pelto
