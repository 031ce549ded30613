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
  const std::string kCoin = "INSERT INTO utxos (id, wallet_id, txid, vout, amount_sats, spent) VALUES ";
  const std::string kTooMuch = "the unspent coins of one wallet add up to more than 2100000000000000 sats";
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
      {"the last output index", "UPDATE utxos SET vout = 4294967295", "ok"},
      {"an output index past 32 bits", "UPDATE utxos SET vout = 4294967296", "utxos.vout holds 4294967296, outside 0 to 4294967295"},
      {"an output index below zero", "UPDATE utxos SET vout = -1", "utxos.vout holds -1, outside 0 to 4294967295"},
      // A wallet's unspent coins together, as its balance adds them up.
      {"a wallet holding 21 million BTC", kCoin + "('d', 'w', 'tx2', 0, 2099999999999000, 0)", "ok"},
      {"a wallet holding one sat more", kCoin + "('d', 'w', 'tx2', 0, 2099999999999001, 0)", kTooMuch},
      {"the sat more spent", kCoin + "('d', 'w', 'tx2', 0, 2099999999999001, 1)", "ok"},
      {"21 million BTC in each of two wallets",
       "INSERT INTO wallets (id, name, custody_type, source_type) VALUES ('v', 'Spare', 'other', 'descriptor');" +
           kCoin + "('d', 'v', 'tx2', 0, 2100000000000000, 0); UPDATE utxos SET amount_sats = 2100000000000000",
       "ok"},
      {"more coins of 21 million BTC than 64 bits can add up",
       "INSERT INTO utxos (id, wallet_id, txid, vout, amount_sats) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
       "SELECT i + 1 FROM n WHERE i < 4393) SELECT 'big' || i, 'w', 'tx2', i, 2100000000000000 FROM n",
       kTooMuch},
      // A deleted address row leaves its coins without one.
      {"a coin without address", "UPDATE utxos SET address_id = NULL", "ok"},
      {"a coin naming an address row that isn't there", "UPDATE utxos SET address_id = 'gone'",
       "utxos.address_id names no row of addresses"},
      {"a payment of no wallet", "UPDATE transactions SET wallet_id = 'gone'", "transactions.wallet_id names no row of wallets"},
      {"a blob for an amount", "UPDATE utxos SET amount_sats = X'00'", "utxos.amount_sats holds a value of storage class blob"},
  };
  for (const auto& c : cases) EXPECT_EQ(verdict(c.sql), c.verdict) << c.name;
}

}  // namespace
}  // namespace pelto::db
