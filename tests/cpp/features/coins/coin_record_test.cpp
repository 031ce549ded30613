// The coin record's row reader and JSON form, over a real database.
#include <gtest/gtest.h>

#include "features/coins/store.h"
#include "support/wallet_db.h"

namespace pelto::testing {
namespace {

// The 21 columns in record order; the same order gives the JSON key order and the column indexes
// that appear in the error messages.
constexpr const char* kColumns[] = {
    "id", "wallet_id", "address_id", "txid", "vout", "amount_sats", "confirmations", "block_height", "block_time",
    "is_change", "is_frozen", "label", "acquisition_cost_fiat", "acquisition_date", "acquisition_note",
    "privacy_risk_score", "spent", "spent_txid", "spent_at", "unseen_since", "created_at"};

class CoinRecord : public WalletDb {
 protected:
  void SetUp() override {
    WalletDb::SetUp();
    exec("INSERT INTO wallets (id, name, custody_type, source_type) VALUES ('w1', 'Cold', 'cold_storage', 'descriptor')");
    // is_frozen is stored as 7 and acquisition_cost_fiat as the integer 1250, and most nullable
    // columns are left NULL.
    exec("INSERT INTO utxos (id, wallet_id, txid, vout, amount_sats, confirmations, block_height, is_change, "
         "is_frozen, label, acquisition_cost_fiat, acquisition_date, acquisition_note, created_at) VALUES "
         "('c1', 'w1', 'aa', 3, 125000, 6, 800000, 0, 7, 'rent', 1250, '2024-03-01', 'gift', "
         "'2026-01-01T00:00:00.000Z')");
  }

  // A failure from the connection or from prepare returns early; otherwise the rows are read by
  // collect_utxo_rows.
  Result<std::vector<Utxo>> collect(const std::string& sql) {
    auto conn = state_.connection_from_state();
    if (!conn) return conn.take_error();
    auto stmt = PELTO_TRY((*conn)->prepare(sql));
    return collect_utxo_rows(stmt);
  }
  // A select of the 21 columns with one of them replaced by an expression.
  static std::string select_with(const std::string& column, const std::string& expression) {
    // "SELECT " is 7 characters, so a comma is added only before the second and later columns. For
    // example, select_with("vout", "1.5") gives "SELECT id, wallet_id, address_id, txid, 1.5 AS
    // vout, ..." and so on.
    std::string sql = "SELECT ";
    for (const char* c : kColumns) {
      if (sql.size() > 7) sql += ", ";
      sql += c == column ? expression + " AS " + column : std::string(c);
    }
    return sql + " FROM utxos";
  }
};

TEST_F(CoinRecord, ReadsColumnsByNameWhateverTheStatementSelects) {
  auto plain = collect("SELECT * FROM utxos");
  ASSERT_TRUE(plain.ok()) << plain.error();
  // Reversed order, extra columns from a join, an alias prefix: the same record.
  std::string reversed = "SELECT w.name AS wallet_name, w.archived";
  // The 21 coin columns are listed from index 20 down to 0, each with the "u." prefix, after the
  // two wallet columns.
  for (int i = 20; i >= 0; --i) reversed += std::string(", u.") + kColumns[i];
  auto joined = collect(reversed + " FROM utxos u JOIN wallets w ON w.id = u.wallet_id");
  ASSERT_TRUE(joined.ok()) << joined.error();
  ASSERT_EQ(plain->size(), 1u);
  ASSERT_EQ(joined->size(), 1u);
  // The two records are compared through their JSON forms.
  EXPECT_EQ(write_utxo((*plain)[0]), write_utxo((*joined)[0]));

  const Utxo& c = (*plain)[0];
  EXPECT_TRUE(c.is_frozen);  // any non-zero flag is true
  EXPECT_FALSE(c.is_change);
  EXPECT_EQ(c.acquisition_cost_fiat, 1250.0);  // an integer stored in the REAL column reads as its value
  EXPECT_TRUE(has_cost_basis(c));
}

TEST_F(CoinRecord, JsonHasTheTwentyOneKeysInRecordOrderWithNulls) {
  auto coins = collect("SELECT * FROM utxos");
  ASSERT_TRUE(coins.ok()) << coins.error();
  Json j = write_utxo((*coins)[0]);
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  // The keys must come out in exactly the order of kColumns.
  EXPECT_EQ(keys, std::vector<std::string>(std::begin(kColumns), std::end(kColumns)));
  EXPECT_EQ(j.dump(),
            R"({"id":"c1","wallet_id":"w1","address_id":null,"txid":"aa","vout":3,"amount_sats":125000,)"
            R"("confirmations":6,"block_height":800000,"block_time":null,"is_change":false,"is_frozen":true,)"
            R"("label":"rent","acquisition_cost_fiat":1250.0,"acquisition_date":"2024-03-01",)"
            R"("acquisition_note":"gift","privacy_risk_score":null,"spent":false,"spent_txid":null,)"
            R"("spent_at":null,"unseen_since":null,"created_at":"2026-01-01T00:00:00.000Z"})");
}

TEST_F(CoinRecord, ARowOfTheWrongShapeFailsNamingTheColumn) {
  struct Case {
    const char* name;
    std::string sql;
    std::string message;
  } cases[] = {
      {"missing column", "SELECT id, wallet_id FROM utxos", "Invalid column name: address_id"},
      {"null where required", select_with("amount_sats", "NULL"),
       "Invalid column type Null at index: 5, name: amount_sats"},
      {"fraction where an integer belongs", select_with("vout", "1.5"),
       "Invalid column type Real at index: 4, name: vout"},
      {"text where a flag belongs", select_with("spent", "'no'"), "Invalid column type Text at index: 16, name: spent"},
      {"number where text belongs", select_with("label", "42"), "Invalid column type Integer at index: 11, name: label"},
  };
  for (const auto& c : cases) {
    auto coins = collect(c.sql);
    ASSERT_FALSE(coins.ok()) << c.name;
    EXPECT_EQ(coins.error(), c.message) << c.name;
  }
}

TEST_F(CoinRecord, ADamagedStoredRowEndsTheListWithItsFailure) {
  // The text 'lots' is not numeric, so it stays text in amount_sats. ORDER BY id reads the good
  // row c1 first, yet the whole list still fails.
  exec("INSERT INTO utxos (id, wallet_id, txid, vout, amount_sats) VALUES ('c2', 'w1', 'bb', 0, 'lots')");
  auto coins = collect("SELECT * FROM utxos ORDER BY id");
  ASSERT_FALSE(coins.ok());
  EXPECT_NE(coins.error().find("name: amount_sats"), std::string::npos) << coins.error();
}

}  // namespace
}  // namespace pelto::testing
