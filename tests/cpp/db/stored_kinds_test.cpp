#include "db/stored_kinds.h"

#include <string>

#include <gtest/gtest.h>

#include "db/migrations.h"

namespace pelto::db {
namespace {

// A wallet with one address, one coin on it and one payment, all at ordinary values.
constexpr const char* kRows =
    "INSERT INTO wallets (id, name, custody_type, source_type) VALUES ('w', 'Savings', 'cold_storage', 'descriptor');"
    "INSERT INTO addresses (id, wallet_id, address, keychain, address_index) VALUES ('a', 'w', 'bc1qa', 'external', 0);"
    "INSERT INTO utxos (id, wallet_id, address_id, txid, vout, amount_sats) VALUES ('c', 'w', 'a', 'tx', 0, 1000);"
    "INSERT INTO transactions (id, wallet_id, txid, fee_sats, direction, amount_sats) VALUES "
    "('t', 'w', 'tx', 141, 'incoming', 1000);";

// The check's verdict on those rows changed by `sql`, run without enforcing references.
std::string verdict(const std::string& sql) {
  auto conn = Connection::open(":memory:");
  EXPECT_TRUE(conn.ok() && migrate(**conn).ok());
  auto changed = (*conn)->exec(std::string(kRows) + sql);
  EXPECT_TRUE(changed.ok()) << changed.error();
  auto status = check_stored_kinds(**conn);
  return status.ok() ? "ok" : status.error();
}

TEST(StoredKinds, EachRuleHoldsToItsBounds) {
  struct Case {
    const char* name;
    std::string sql;
    std::string verdict;
  } cases[] = {
      {"ordinary rows", "", "ok"},
      {"a coin of 21 million BTC", "UPDATE utxos SET amount_sats = 2100000000000000", "ok"},
      {"a coin of one sat more", "UPDATE utxos SET amount_sats = 2100000000000001",
       "utxos.amount_sats holds 2100000000000001, outside 0 to 2100000000000000"},
      {"a coin of nothing", "UPDATE utxos SET amount_sats = 0", "ok"},
      {"a coin below zero", "UPDATE utxos SET amount_sats = -1", "utxos.amount_sats holds -1, outside 0 to 2100000000000000"},
      {"a payment of 21 million BTC", "UPDATE transactions SET amount_sats = -2100000000000000", "ok"},
      {"a payment of one sat more", "UPDATE transactions SET amount_sats = -2100000000000001",
       "transactions.amount_sats holds -2100000000000001, outside -2100000000000000 to 2100000000000000"},
      {"no fee known", "UPDATE transactions SET fee_sats = NULL", "ok"},
      {"a manual balance as typed", "UPDATE wallets SET manual_balance_sats = -9223372036854775808", "ok"},
      {"the last derivation index", "UPDATE addresses SET address_index = 2147483647", "ok"},
      {"the first hardened index", "UPDATE addresses SET address_index = 2147483648",
       "addresses.address_index holds 2147483648, outside 0 to 2147483647"},
      {"an address without index", "UPDATE addresses SET address_index = NULL", "ok"},
      {"text in every script", "UPDATE wallets SET notes = 'Ünïcödé € 𝄞 ' || char(0) || ' end'", "ok"},
      {"a truncated sequence", "UPDATE wallets SET notes = CAST(X'E282' AS TEXT)", "wallets.notes holds text that is not UTF-8"},
      {"an overlong encoding", "UPDATE addresses SET address = CAST(X'C0AF' AS TEXT)",
       "addresses.address holds text that is not UTF-8"},
      {"a coin without address", "UPDATE utxos SET address_id = NULL", "ok"},
      {"a coin whose address row is gone", "UPDATE utxos SET address_id = 'gone'", "utxos.address_id names no row of addresses"},
      {"a payment of no wallet", "UPDATE transactions SET wallet_id = 'gone'", "transactions.wallet_id names no row of wallets"},
      {"a blob for an amount", "UPDATE utxos SET amount_sats = X'00'", "utxos.amount_sats holds a value of storage class blob"},
  };
  for (const auto& c : cases) EXPECT_EQ(verdict(c.sql), c.verdict) << c.name;
}

}  // namespace
}  // namespace pelto::db
