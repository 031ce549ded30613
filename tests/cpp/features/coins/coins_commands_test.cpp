// The coin commands through the dispatcher over a real database: the list and its filters, the user's
// writes, the size distribution and tax readiness.
#include <gtest/gtest.h>

#include <climits>

#include "support/wallet_db.h"

namespace pelto::testing {
namespace {

// Builds rows straight into the database with SQL instead of through commands, so a test can set
// columns that no command writes, such as spent, unseen_since or an out-of-range amount.
class Coins : public WalletDb {
 protected:
  // The wallet's name repeats its id, and archived is stored as 1 or 0.
  void add_wallet(const std::string& id, bool archived = false) {
    exec("INSERT INTO wallets (id, name, custody_type, source_type, archived) VALUES ('" + id + "', '" + id +
         "', 'cold_storage', 'descriptor', " + (archived ? "1" : "0") + ")");
  }
  // `extra` sets further columns, e.g. ", is_frozen = 1".
  void add_coin(const std::string& id, const std::string& wallet, int64_t amount, const std::string& extra = "") {
    // Every coin gets txid "tx-" plus its id, vout 0 and 3 confirmations, so an error that names a
    // coin reads like "tx-x:0".
    exec("INSERT INTO utxos (id, wallet_id, txid, vout, amount_sats, confirmations) VALUES ('" + id + "', '" + wallet +
         "', 'tx-" + id + "', 0, " + std::to_string(amount) + ", 3)");
    // The extra text begins with ", ", which substr(2) drops: ", is_frozen = 1, label = 'x'"
    // becomes "SET is_frozen = 1, label = 'x'".
    if (!extra.empty()) exec("UPDATE utxos SET " + extra.substr(2) + " WHERE id = '" + id + "'");
  }
  // Keeps the order in which the command answered, so comparing with an expected list checks the
  // ordering as well as the membership.
  std::vector<std::string> ids(const Json& coins) {
    std::vector<std::string> out;
    for (const auto& c : coins) out.push_back(c["id"].get<std::string>());
    return out;
  }
  // Lists with spent and archived coins included so that any row can be found, and answers null
  // when no coin has that id.
  Json coin(const std::string& id) {
    Json all = ok("list_utxos", {{"filter", {{"include_spent", true}, {"include_archived", true}}}});
    for (const auto& c : all)
      if (c["id"] == id) return c;
    return nullptr;
  }
};

// Expected lists are in descending amount order. With no filter, a3 and a4 are left out as spent
// and o1 is left out as archived, leaving a2 (9000, frozen), b1 (3000), a1 (500), b2 (100).
TEST_F(Coins, ListFiltersInTheDatabaseAndAnswersLargestFirst) {
  add_wallet("a");
  add_wallet("b");
  add_wallet("old", true);
  add_coin("a1", "a", 500, ", label = 'abc'");
  add_coin("a2", "a", 9000, ", is_frozen = 1, label = '50% off'");
  add_coin("a3", "a", 700, ", spent = 1");
  add_coin("a4", "a", 800, ", spent = 1, unseen_since = '2026-01-01T00:00:00.000Z', label = 'kept'");
  add_coin("b1", "b", 3000, ", label = ''");
  add_coin("b2", "b", 100);
  add_coin("o1", "old", 20000, ", label = 'ABC 500'");
  // Traced from the data: the amount range includes both ends (500 and 3000 pass), and min above
  // max gives an empty list, not an error. In label_contains, "%" and "_" act as wildcards, so
  // "a_c" matches "abc", and ASCII case is ignored. Empty text matches a1, a2 and b1 (label '')
  // but not b2, whose label was never set. An unknown key such as limit changes nothing.
  struct Case {
    const char* name;
    Json filter;
    std::vector<std::string> want;
  } cases[] = {
      {"no filter: unspent coins of active wallets, frozen included", nullptr, {"a2", "b1", "a1", "b2"}},
      {"include_spent lists known-spent and kept coins", {{"include_spent", true}}, {"a2", "b1", "a4", "a3", "a1", "b2"}},
      {"one wallet", {{"wallet_id", "b"}}, {"b1", "b2"}},
      {"amount range", {{"min_amount_sats", 500}, {"max_amount_sats", 3000}}, {"b1", "a1"}},
      {"min above max", {{"min_amount_sats", 5000}, {"max_amount_sats", 10}}, {}},
      {"unfrozen only", {{"is_frozen", false}}, {"b1", "a1", "b2"}},
      {"frozen only", {{"is_frozen", true}}, {"a2"}},
      {"null fields set no condition", {{"is_frozen", nullptr}, {"wallet_id", nullptr}}, {"a2", "b1", "a1", "b2"}},
      {"a percent sign is a wildcard", {{"label_contains", "50%"}}, {"a2"}},
      {"an underscore is a wildcard", {{"label_contains", "a_c"}}, {"a1"}},
      {"ASCII letters match regardless of case", {{"label_contains", "ABC"}}, {"a1"}},
      {"empty text matches every label, even an empty one", {{"label_contains", ""}}, {"a2", "b1", "a1"}},
      {"archived wallet left out", {{"wallet_id", "old"}}, {}},
      {"archived wallet asked for", {{"wallet_id", "old"}, {"include_archived", true}}, {"o1"}},
      {"archived coins join the rest", {{"include_archived", true}, {"label_contains", "abc"}}, {"o1", "a1"}},
      {"unknown keys are ignored", {{"limit", 1}, {"wallet_id", "a"}}, {"a2", "a1"}},
  };
  for (const auto& c : cases) {
    Json args = Json::object();
    // A null filter leaves the key out entirely, so the command runs with no filter argument at
    // all.
    if (!c.filter.is_null()) args["filter"] = c.filter;
    EXPECT_EQ(ids(ok("list_utxos", args)), c.want) << c.name;
  }
  // b2 never had these columns set, yet each one comes back as an explicit null rather than being
  // left out of the coin.
  Json reserved = coin("b2");
  for (const char* key : {"block_time", "privacy_risk_score", "spent_txid", "spent_at"}) {
    ASSERT_TRUE(reserved.contains(key)) << key;
    EXPECT_TRUE(reserved[key].is_null()) << key;
  }
}

// Because the pool is taken, a call that got as far as the database would fail with
// kNoDatabaseText. The first two errors therefore prove that the filter was rejected while the
// arguments were parsed.
TEST_F(Coins, FilterOfTheWrongShapeFailsBeforeAnyDatabaseWork) {
  state_.take_pool();  // a database failure would show if the command got that far
  // A fractional number is refused for the integer field instead of being rounded, and the message
  // names the argument, the command and the mismatch.
  EXPECT_EQ(err("list_utxos", {{"filter", {{"min_amount_sats", 1.5}}}}),
            "invalid args `filter` for command `list_utxos`: invalid type: floating point `1.5`, expected i64");
  EXPECT_EQ(err("list_utxos", {{"filter", {{"is_frozen", "yes"}}}}),
            "invalid args `filter` for command `list_utxos`: invalid type: a string, expected a boolean");
  // With no filter the arguments parse, so the call reaches the missing database.
  EXPECT_EQ(err("list_utxos"), kNoDatabaseText);
}

TEST_F(Coins, FreezeAndLabelWriteOnlyTheirOwnColumn) {
  add_wallet("a");
  add_coin("c", "a", 1234, ", block_height = 99, is_change = 1, acquisition_note = 'n'");
  Json before = coin("c");
  // Compares every key of the current row with the last snapshot and then moves the snapshot
  // forward, so each call reports only what the latest command changed.
  auto changed = [&] {
    Json now = coin("c");
    std::vector<std::string> keys;
    for (auto it = now.begin(); it != now.end(); ++it)
      if (before[it.key()] != it.value()) keys.push_back(it.key());
    before = now;
    return keys;
  };
  using Keys = std::vector<std::string>;
  // The freeze command answers null on success.
  EXPECT_TRUE(ok("freeze_utxo", {{"id", "c"}, {"frozen", true}}).is_null());
  EXPECT_EQ(changed(), Keys{"is_frozen"});
  EXPECT_EQ(before["is_frozen"], true);
  ok("freeze_utxo", {{"id", "c"}, {"frozen", false}});
  EXPECT_EQ(changed(), Keys{"is_frozen"});
  EXPECT_EQ(before["is_frozen"], false);
  ok("label_utxo", {{"id", "c"}, {"label", "  rent 50%  "}});
  EXPECT_EQ(changed(), Keys{"label"});
  EXPECT_EQ(before["label"], "  rent 50%  ");  // stored as received
  // An empty label is stored as an empty string, which is not the same as null.
  ok("label_utxo", {{"id", "c"}, {"label", ""}});
  EXPECT_EQ(coin("c")["label"], "");
  // Leaving the label out clears it to null.
  ok("label_utxo", {{"id", "c"}});
  EXPECT_TRUE(coin("c")["label"].is_null());

  // An id that matches no coin changes nothing and is no failure.
  EXPECT_TRUE(ok("freeze_utxo", {{"id", "nope"}, {"frozen", true}}).is_null());
  EXPECT_TRUE(ok("label_utxo", {{"id", "nope"}, {"label", "x"}}).is_null());
  // A missing frozen key is an argument error that names the key. It is not treated as false.
  EXPECT_EQ(err("freeze_utxo", {{"id", "c"}}), "invalid args `frozen` for command `freeze_utxo`: command freeze_utxo missing required key frozen");
}

// Traced from the cases: the note and the date are trimmed, a blank date counts as absent, and a
// cost of zero is kept. Sending a note alone clears both the cost and the date. The note length is
// checked before the cost, and a missing date is reported before a negative cost.
TEST_F(Coins, CostBasisRules) {
  add_wallet("a");
  add_coin("c", "a", 1000);
  // Both notes are 500 characters long, but wide500 is 1000 bytes; the limit counts characters, so
  // both are stored.
  const std::string note500(500, 'n');
  std::string wide500;
  for (int i = 0; i < 500; ++i) wide500 += "\xc3\xa9";  // é, two bytes each
  // Error rows leave cost, date and note as null, and only the expected message is checked for
  // them.
  struct Case {
    const char* name;
    Json args;           // besides the id
    std::string error;   // empty: stored
    Json cost, date, note;  // what is stored afterwards
  } cases[] = {
      {"cost and date, no note: the old note goes", {{"costFiat", 1250.5}, {"acquiredAt", "2024-03-01"}}, "", 1250.5,
       "2024-03-01", nullptr},
      {"a zero cost is a lot (a gift)", {{"costFiat", 0}, {"acquiredAt", "2024-02-29"}, {"note", " gift "}}, "", 0.0,
       "2024-02-29", "gift"},
      {"blanks around the date are dropped", {{"costFiat", 10}, {"acquiredAt", " 2023-12-31\t"}}, "", 10.0, "2023-12-31",
       nullptr},
      {"note alone clears the basis", {{"note", "mined"}}, "", nullptr, nullptr, "mined"},
      {"a blank date without a cost clears the basis", {{"acquiredAt", "   "}, {"note", nullptr}}, "", nullptr, nullptr,
       nullptr},
      {"note of 500 characters after trimming", {{"note", " " + note500}}, "", nullptr, nullptr, note500},
      {"characters are counted, not bytes", {{"note", wide500}}, "", nullptr, nullptr, wide500},
      {"note of 501 characters", {{"note", note500 + "x"}, {"costFiat", -1}}, "note is too long (500 characters max)"},
      {"negative cost", {{"costFiat", -1}, {"acquiredAt", "2024-01-01"}},
       "cost basis must be a number that is zero or more"},
      {"negative cost without a date", {{"costFiat", -1}}, "add the date you acquired this coin along with its cost"},
      {"cost with a blank date", {{"costFiat", 5}, {"acquiredAt", "  "}},
       "add the date you acquired this coin along with its cost"},
      {"date without a cost", {{"acquiredAt", "2024-01-01"}}, "add the cost basis along with the acquired date"},
      {"no such month", {{"costFiat", 5}, {"acquiredAt", "2024-13-01"}}, "acquired date must look like YYYY-MM-DD"},
      {"no leap day that year", {{"costFiat", 5}, {"acquiredAt", "2023-02-29"}}, "acquired date must look like YYYY-MM-DD"},
      {"something after the day", {{"costFiat", 5}, {"acquiredAt", "2024-01-01T00:00"}},
       "acquired date must look like YYYY-MM-DD"},
      {"not a date at all", {{"costFiat", 5}, {"acquiredAt", "yesterday"}}, "acquired date must look like YYYY-MM-DD"},
  };
  for (const auto& c : cases) {
    // Each case starts from the same stored basis with note "old". A failing case can then prove
    // that nothing was written, and a passing case shows which fields were replaced or cleared.
    ok("set_utxo_basis", {{"id", "c"}, {"costFiat", 1}, {"acquiredAt", "2020-01-01"}, {"note", "old"}});
    Json args = c.args;
    args["id"] = "c";
    if (c.error.empty()) {
      EXPECT_TRUE(ok("set_utxo_basis", args).is_null()) << c.name;
      Json stored = coin("c");
      EXPECT_EQ(stored["acquisition_cost_fiat"], c.cost) << c.name;
      EXPECT_EQ(stored["acquisition_date"], c.date) << c.name;
      EXPECT_EQ(stored["acquisition_note"], c.note) << c.name;
    } else {
      EXPECT_EQ(err("set_utxo_basis", args), c.error) << c.name;
      EXPECT_EQ(coin("c")["acquisition_note"], "old") << c.name << ": nothing written";
    }
  }
  // With valid arguments, an id that matches no coin is an error here, unlike freeze and label.
  EXPECT_EQ(err("set_utxo_basis", {{"id", "gone"}, {"costFiat", 1}, {"acquiredAt", "2024-01-01"}}),
            "that coin is no longer in this wallet (sync may have removed it)");
  // Checks on the arguments run before the coin lookup, so the pairing error comes first even for
  // an id that matches no coin.
  EXPECT_EQ(err("set_utxo_basis", {{"id", "gone"}, {"acquiredAt", "2024-01-01"}}),
            "add the cost basis along with the acquired date");
  // A numeric string is not converted to a number; rfind(..., 0) == 0 only checks that the message
  // begins with this prefix.
  EXPECT_EQ(err("set_utxo_basis", {{"id", "c"}, {"costFiat", "12"}}).rfind("invalid args `costFiat`", 0), 0u);
}

TEST_F(Coins, DistributionBucketsAtTheirBoundaries) {
  // With no coins the answer still lists all five buckets at zero, and the average is 0 rather
  // than a division by zero.
  Json empty = ok("utxo_distribution");
  EXPECT_EQ(empty.dump(),
            R"({"by_size":[{"bucket":"dust","count":0,"total_sats":0},{"bucket":"small","count":0,"total_sats":0},)"
            R"({"bucket":"medium","count":0,"total_sats":0},{"bucket":"large","count":0,"total_sats":0},)"
            R"({"bucket":"whale","count":0,"total_sats":0}],"total_utxos":0,"total_sats":0,"dust_count":0,)"
            R"("average_amount_sats":0})");
  add_wallet("a");
  add_wallet("old", true);
  int n = 0;
  // Boundary amounts. Dust takes -5 and 9,999 (sum 9,994). Small takes 10,000 and 99,999 (sum
  // 109,999). Medium takes 100,000. Large takes 9,999,999, and whale takes 10,000,000.
  for (int64_t amount : {-5, 9'999, 10'000, 99'999, 100'000, 9'999'999, 10'000'000}) {
    const int i = n++;
    // Only the third coin, i == 2 with 10,000 sats, is frozen.
    add_coin("c" + std::to_string(i), "a", amount, i + 1 == 3 ? ", is_frozen = 1" : "");
  }
  // The spent coin and the coin of the archived wallet must both be left out of the totals below.
  add_coin("spent", "a", 50, ", spent = 1");
  add_coin("o", "old", 7);
  // This command takes camelCase walletId, while the list filter uses wallet_id.
  Json d = ok("utxo_distribution", {{"walletId", "a"}});
  // by_size is read by position, so the buckets must come back in the order dust, small, medium,
  // large, whale.
  auto bucket = [&](int i) { return std::make_pair(d["by_size"][i]["count"].get<int64_t>(), d["by_size"][i]["total_sats"].get<int64_t>()); };
  EXPECT_EQ(bucket(0), std::make_pair(int64_t{2}, int64_t{9'994}));
  EXPECT_EQ(bucket(1), std::make_pair(int64_t{2}, int64_t{109'999}));  // the frozen coin counts
  EXPECT_EQ(bucket(2), std::make_pair(int64_t{1}, int64_t{100'000}));
  EXPECT_EQ(bucket(3), std::make_pair(int64_t{1}, int64_t{9'999'999}));
  EXPECT_EQ(bucket(4), std::make_pair(int64_t{1}, int64_t{10'000'000}));
  EXPECT_EQ(d["total_utxos"], 7);
  // -5 + 9,999 + 10,000 + 99,999 + 100,000 + 9,999,999 + 10,000,000 = 20,219,992.
  EXPECT_EQ(d["total_sats"], 20'219'992);
  EXPECT_EQ(d["dust_count"], 2);
  // Integer division: 20,219,992 / 7 = 2,888,570, and the remainder of 2 is dropped.
  EXPECT_EQ(d["average_amount_sats"], 20'219'992 / 7);

  // An archived wallet reports nothing unless includeArchived is set, and an unknown wallet gives
  // zero rather than an error.
  EXPECT_EQ(ok("utxo_distribution", {{"walletId", "old"}})["total_utxos"], 0);
  EXPECT_EQ(ok("utxo_distribution", {{"walletId", "old"}, {"includeArchived", true}})["total_utxos"], 1);
  EXPECT_EQ(ok("utxo_distribution", {{"walletId", "nobody"}})["total_utxos"], 0);
  // The 7 coins of "a" plus the archived coin make 8; the spent coin is still left out.
  EXPECT_EQ(ok("utxo_distribution", {{"includeArchived", true}})["total_utxos"], 8);

  add_wallet("t");
  // n continues from 7, so the new ids t7, t8 and t9 cannot clash with c0 to c6.
  for (int64_t amount : {1, 1, 2}) add_coin("t" + std::to_string(n++), "t", amount);
  EXPECT_EQ(ok("utxo_distribution", {{"walletId", "t"}})["average_amount_sats"], 1);  // 4 / 3 truncated
}

// LLONG_MAX + 1 overflows int64. Either coin can be the one that tips the sum over, so the message
// may name either outpoint.
TEST_F(Coins, ASumThatWouldOverflowFailsNamingTheCoin) {
  add_wallet("a");
  add_coin("x", "a", LLONG_MAX);
  add_coin("y", "a", 1);
  const std::string message = err("utxo_distribution");
  EXPECT_TRUE(message.find("tx-x:0") != std::string::npos || message.find("tx-y:0") != std::string::npos) << message;
  // LLONG_MIN plus -1 goes below the int64 range, which the sum must also report.
  exec("UPDATE utxos SET amount_sats = " + std::to_string(LLONG_MIN) + " WHERE id = 'y'");
  exec("UPDATE utxos SET amount_sats = -1 WHERE id = 'x'");
  EXPECT_NE(err("utxo_distribution").find(":0 holds"), std::string::npos);  // downward too
}

// An empty set is not ready. Among the coins below, p1 and p2 count as having a basis (a cost of
// zero counts, and so does a frozen coin). n, which has only a note, is missing, and the spent and
// archived coins are not counted.
TEST_F(Coins, TaxReadinessCountsUnspentCoinsOfActiveWallets) {
  auto readiness = [&] { return ok("get_tax_readiness").dump(); };
  EXPECT_EQ(readiness(), R"({"ready":false,"total_utxos":0,"with_basis":0,"missing":0})");
  add_wallet("a");
  add_wallet("old", true);
  add_coin("p1", "a", 10, ", acquisition_cost_fiat = 1, acquisition_date = '2024-01-01'");
  add_coin("p2", "a", 10, ", is_frozen = 1, acquisition_cost_fiat = 0, acquisition_date = '2024-01-01'");
  add_coin("n", "a", 10, ", acquisition_note = 'only a note'");
  add_coin("spent", "a", 10, ", spent = 1");
  add_coin("o", "old", 10);
  EXPECT_EQ(readiness(), R"({"ready":false,"total_utxos":3,"with_basis":2,"missing":1})");
  ok("set_utxo_basis", {{"id", "n"}, {"costFiat", 3}, {"acquiredAt", "2024-05-05"}});
  EXPECT_EQ(readiness(), R"({"ready":true,"total_utxos":3,"with_basis":3,"missing":0})");
}

}  // namespace
}  // namespace pelto::testing
