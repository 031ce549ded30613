// The wallet record, listing, editing and archiving, and balances, through the dispatcher on a real database.
#include <gtest/gtest.h>

#include "features/wallets/wallet.h"
#include "support/wallet_db.h"

namespace pelto {
namespace {

using testing::WalletDb;

// Builds the arguments for add_wallet: a manual bitcoin wallet whose custody and risk default to
// "exchange" and "medium", both among the values update_wallet accepts.
Json manual(const std::string& name, const std::string& custody = "exchange", const std::string& risk = "medium") {
  return Json{{"input",
               {{"name", name}, {"custody_type", custody}, {"risk_level", risk}, {"source_type", "manual"},
                {"network", "bitcoin"}}}};
}

// Adds helpers that make wallets, coins and snapshots on the fixture's database, so each test sets
// up exactly the rows its wallet rule needs; ok answers a command's result and err its error text.
class Wallets : public WalletDb {
 protected:
  int made_ = 0;  // wallets made so far in this test; gives each a later creation time

  // Creates the wallet through the dispatcher, then rewrites its creation time from the shared
  // counter: the third wallet of a test gets minute 13, so lists in creation order follow call
  // order.
  std::string add_manual(const std::string& name, std::optional<int64_t> balance = std::nullopt,
                         const std::string& custody = "exchange", const std::string& risk = "medium") {
    Json args = manual(name, custody, risk);
    // Left out when not given; the balance rule then counts such a manual wallet as 0.
    if (balance) args["input"]["manual_balance_sats"] = *balance;
    std::string id = ok("add_wallet", args)["id"];
    // Distinct creation times, so the creation order is certain.
    exec("UPDATE wallets SET created_at = '2022-01-01T00:" + std::to_string(10 + ++made_) + ":00.000Z' WHERE id = '" +
         id + "'");
    return id;
  }
  // A wallet of source type "descriptor" written directly, so balances can be tested apart from parsing.
  std::string add_chain_wallet(const std::string& name, const std::string& custody = "cold_storage",
                               const std::string& risk = "low") {
    // Shares made_ with add_manual, so after two manual wallets this one is "chain-3" created at
    // minute 13, keeping one creation order across both kinds.
    std::string id = "chain-" + std::to_string(++made_);
    // Written by SQL rather than add_wallet, so the descriptor text is never parsed and balances
    // come only from utxos and snapshots.
    exec("INSERT INTO wallets (id, name, custody_type, risk_level, source_type, descriptor, created_at) VALUES ('" +
         id + "', '" + name + "', '" + custody + "', '" + risk + "', 'descriptor', 'wpkh(x)', '2022-01-01T00:" +
         std::to_string(10 + made_) + ":00.000Z')");
    return id;
  }
  void add_coin(const std::string& wallet, int64_t sats, bool spent = false) {
    // Static, so it keeps counting across every test in the run; each coin gets its own utxo id
    // and txid, with vout always 0.
    static int n = 0;
    const std::string k = std::to_string(++n);
    exec("INSERT INTO utxos (id, wallet_id, txid, vout, amount_sats, spent) VALUES ('u" + k +
         "', '" + wallet + "', 'tx" + k + "', 0, " + std::to_string(sats) + ", " +
         (spent ? "1" : "0") + ")");
  }
  // Every snapshot has a utxo_count of 1 and the same as_of, which the snapshot list test compares
  // against.
  void add_snapshot(const std::string& wallet, int64_t sats) {
    exec("INSERT INTO wallet_snapshots (wallet_id, balance_sats, utxo_count, as_of) VALUES ('" + wallet + "', " +
         std::to_string(sats) + ", 1, '2024-05-01T10:00:00Z')");
  }
  // Setting last_synced_at is what stops a snapshot from being shown as the wallet's balance.
  void mark_synced(const std::string& wallet) {
    exec("UPDATE wallets SET last_synced_at = '2024-06-01T00:00:00.000Z' WHERE id = '" + wallet + "'");
  }
  // Asks for archived wallets too, so any wallet made in the test can be found; on a miss it
  // records a failure and returns an empty Json so the caller's checks still run.
  Json balance_of(const std::string& wallet) {
    for (const Json& b : ok("list_wallet_balances", {{"includeArchived", true}})) {
      if (b["wallet_id"] == wallet) return b;
    }
    ADD_FAILURE() << "no balance for " << wallet;
    return Json();
  }
};

// Walks the answer's keys as they come, so the check covers their order as well as their names.
TEST_F(Wallets, WalletAnswersItsTwentyTwoKeysInOrderWithDefaults) {
  Json w = ok("add_wallet", manual("Kraken"));
  std::vector<std::string> keys;
  for (auto it = w.begin(); it != w.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "custody_type", "risk_level", "source_type", "descriptor",
                                            "change_descriptor", "xpub", "master_fingerprint", "derivation_path",
                                            "network", "gap_limit", "is_watch_only", "manual_balance_sats",
                                            "manual_cost_basis_fiat", "color", "icon", "notes", "archived",
                                            "last_synced_at", "created_at", "updated_at"}));
  // A 36-character id with '4' at index 14 fits the 8-4-4-4-12 layout of a version 4 UUID.
  EXPECT_EQ(w["id"].get<std::string>().size(), 36u);
  EXPECT_EQ(w["id"].get<std::string>()[14], '4');
  EXPECT_EQ(w["gap_limit"], 20);
  EXPECT_EQ(w["is_watch_only"], true);
  EXPECT_EQ(w["archived"], false);
  EXPECT_TRUE(w["color"].is_null());  // no colour given: not the table's default
  EXPECT_TRUE(w["last_synced_at"].is_null());
  EXPECT_EQ(w["created_at"].get<std::string>().back(), 'Z');
}

TEST_F(Wallets, RowsAreReadByTypeNotConverted) {
  std::string id = add_manual("A");
  // Column values are read as the stored type dictates: the integer cost basis comes back as 100.0
  // and a nonzero archived value as true.
  exec("UPDATE wallets SET manual_cost_basis_fiat = 100, archived = 2 WHERE id = '" + id + "'");
  Json w = ok("list_wallets", {{"includeArchived", true}})[0];
  EXPECT_TRUE(w["manual_cost_basis_fiat"].is_number_float());
  EXPECT_EQ(w["manual_cost_basis_fiat"], 100.0);
  EXPECT_EQ(w["archived"], true);

  // Text in an integer column is refused rather than converted, and the error names the column.
  exec("UPDATE wallets SET gap_limit = 'twenty' WHERE id = '" + id + "'");
  EXPECT_NE(err("list_wallets", {{"includeArchived", true}}).find("gap_limit"), std::string::npos);
}

TEST_F(Wallets, ListLeavesArchivedOutUnlessAskedAndKeepsCreationOrder) {
  EXPECT_EQ(ok("list_wallets"), Json::array());
  std::string a = add_manual("A");
  std::string b = add_manual("B");
  std::string c = add_manual("C");
  // Archiving answers null, and repeating it changes nothing.
  EXPECT_EQ(ok("archive_wallet", {{"id", b}, {"archived", true}}), Json(nullptr));
  EXPECT_EQ(ok("archive_wallet", {{"id", b}, {"archived", true}}), Json(nullptr));  // twice is harmless

  auto ids = [](const Json& list) {
    std::vector<std::string> out;
    for (const Json& w : list) out.push_back(w["id"]);
    return out;
  };
  // An absent, null or false includeArchived all leave the archived wallet B out, leaving A and C.
  for (Json args : {Json::object(), Json{{"includeArchived", nullptr}}, Json{{"includeArchived", false}}}) {
    EXPECT_EQ(ids(ok("list_wallets", args)), (std::vector<std::string>{a, c})) << args.dump();
  }
  EXPECT_EQ(ids(ok("list_wallets", {{"includeArchived", true}})), (std::vector<std::string>{a, b, c}));

  // Unarchived, B takes its old place between A and C because the list follows creation time.
  ok("archive_wallet", {{"id", b}, {"archived", false}});
  Json back = ok("list_wallets")[1];
  EXPECT_EQ(back["id"], b);
  EXPECT_EQ(back["name"], "B");
  // An unknown id is not an error for archive_wallet.
  EXPECT_EQ(ok("archive_wallet", {{"id", "no-such-wallet"}, {"archived", true}}), Json(nullptr));
  // Only a JSON boolean is taken; the integer 1 is refused by argument parsing.
  EXPECT_EQ(err("archive_wallet", {{"id", a}, {"archived", 1}}),
            "invalid args `archived` for command `archive_wallet`: invalid type: integer `1`, expected a boolean");
}

TEST_F(Wallets, UpdateAppliesPresentFieldsInOrderAndStopsAtTheFirstRefusal) {
  std::string id = add_manual("Old", 5);
  exec("UPDATE wallets SET updated_at = '2000-01-01T00:00:00.000Z', notes = 'keep' WHERE id = '" + id + "'");

  // An empty patch writes nothing, so updated_at keeps its old value.
  Json same = ok("update_wallet", {{"id", id}, {"patch", Json::object()}});
  EXPECT_EQ(same["updated_at"], "2000-01-01T00:00:00.000Z");

  // Only keys with a value are written: the null notes is skipped and the unknown key is ignored
  // without an error.
  Json changed = ok("update_wallet", {{"id", id},
                                      {"patch",
                                       {{"name", "New"},
                                        {"notes", nullptr},
                                        {"manual_balance_sats", 7},
                                        {"manual_cost_basis_fiat", 12.5},
                                        {"unknown", 1}}}});
  EXPECT_EQ(changed["name"], "New");
  EXPECT_EQ(changed["notes"], "keep");  // null leaves the column as it was
  EXPECT_EQ(changed["manual_balance_sats"], 7);
  EXPECT_EQ(changed["manual_cost_basis_fiat"], 12.5);
  EXPECT_NE(changed["updated_at"], "2000-01-01T00:00:00.000Z");

  // The patch is applied key by key: name is written before custody_type is refused, which is why
  // the name reads "Newer" below.
  std::string refused = err("update_wallet", {{"id", id}, {"patch", {{"name", "Newer"}, {"custody_type", "vault"}}}});
  EXPECT_EQ(refused,
            "custody type \"vault\" is not one of cold_storage, multisig_vault, hot_wallet, lightning, mining, "
            "exchange, etf, retirement, other");
  EXPECT_EQ(err("update_wallet", {{"id", id}, {"patch", {{"risk_level", "High"}}}}),
            "risk level \"High\" is not one of low, medium, high");
  EXPECT_EQ(ok("list_wallets")[0]["name"], "Newer");  // statements before the refused one stay applied

  // Unlike archive_wallet, updating an unknown id is an error.
  EXPECT_EQ(err("update_wallet", {{"id", "no-such-wallet"}, {"patch", {{"name", "x"}}}}), "Query returned no rows");
}

// Each case makes one wallet and checks the balance and is_snapshot flag that list_wallet_balances
// gives it.
TEST_F(Wallets, BalanceRuleCountsManualCoinsOrSnapshot) {
  struct Case {
    const char* what;
    std::function<std::string()> make;
    int64_t balance;
    bool is_snapshot;
  };
  // Manual wallets use only their typed figure. Chain wallets sum unspent coins, as in 1000 + 234
  // = 1234. With no coins, a snapshot counts only when the wallet was never synced and the figure
  // lies within 0..kMaxSnapshotSats; otherwise the balance is 0.
  std::vector<Case> cases = {
      {"manual without balance", [&] { return add_manual("m0"); }, 0, false},
      {"manual ignores coins and snapshot",
       [&] {
         std::string id = add_manual("m1", -3);
         add_coin(id, 1000);
         add_snapshot(id, 50);
         return id;
       },
       -3, false},
      {"unspent coins, spent ones left out",
       [&] {
         std::string id = add_chain_wallet("c1");
         add_coin(id, 1000);
         add_coin(id, 234);
         add_coin(id, 99999, true);
         add_snapshot(id, 5);
         return id;
       },
       1234, false},
      {"never synced, snapshot of zero", [&] { std::string id = add_chain_wallet("s0"); add_snapshot(id, 0); return id; },
       0, true},
      {"never synced, snapshot in range",
       [&] { std::string id = add_chain_wallet("s1"); add_snapshot(id, kMaxSnapshotSats); return id; },
       kMaxSnapshotSats, true},
      {"snapshot below zero", [&] { std::string id = add_chain_wallet("s2"); add_snapshot(id, -1); return id; }, 0,
       false},
      {"snapshot above 21 million BTC",
       [&] { std::string id = add_chain_wallet("s3"); add_snapshot(id, kMaxSnapshotSats + 1); return id; }, 0, false},
      {"synced once, snapshot never shown again",
       [&] {
         std::string id = add_chain_wallet("s4");
         add_snapshot(id, 700);
         mark_synced(id);
         return id;
       },
       0, false},
      {"neither coins nor snapshot", [&] { return add_chain_wallet("n"); }, 0, false},
  };
  for (const Case& c : cases) {
    std::string id = c.make();
    Json b = balance_of(id);
    EXPECT_EQ(b["balance_sats"], c.balance) << c.what;
    EXPECT_EQ(b["is_snapshot"], c.is_snapshot) << c.what;
    // Every balance answer starts with wallet_id.
    EXPECT_EQ(b.begin().key(), "wallet_id");
  }
}

TEST_F(Wallets, BalanceListsLeaveArchivedOutUnlessAsked) {
  std::string a = add_manual("a", 1);
  std::string b = add_manual("b", 2);
  ok("archive_wallet", {{"id", a}, {"archived", true}});
  // By default the archived wallet a is left out, leaving only b.
  EXPECT_EQ(ok("list_wallet_balances").size(), 1u);
  EXPECT_EQ(ok("list_wallet_balances", {{"includeArchived", nullptr}})[0]["wallet_id"], b);
  Json all = ok("list_wallet_balances", {{"includeArchived", true}});
  ASSERT_EQ(all.size(), 2u);
  // With archived wallets included, a comes first by creation time.
  EXPECT_EQ(all[0]["wallet_id"], a);
}

// An empty database answers zero totals and empty group lists.
TEST_F(Wallets, PortfolioGroupsByCustodyAndRiskInByteOrder) {
  EXPECT_EQ(ok("portfolio_summary"),
            (Json{{"total_sats", 0}, {"wallet_count", 0}, {"by_custody_type", Json::array()},
                  {"by_risk_level", Json::array()}}));
  add_manual("e1", 100, "exchange", "high");
  add_manual("e2", 50, "exchange", "medium");
  std::string cold = add_chain_wallet("cold", "cold_storage", "low");
  add_coin(cold, 1000);
  add_manual("empty", std::nullopt, "retirement", "low");
  std::string gone = add_manual("archived", 999999, "etf", "low");
  ok("archive_wallet", {{"id", gone}, {"archived", true}});

  // The archived etf wallet is left out, so four wallets add to 1000 + 100 + 50 = 1150. The
  // retirement wallet has no balance and counts as 0 in a group of its own. Groups are sorted by
  // name bytes: cold_storage, exchange, retirement; high, low, medium.
  Json s = ok("portfolio_summary");
  EXPECT_EQ(s["total_sats"], 1150);
  EXPECT_EQ(s["wallet_count"], 4);
  EXPECT_EQ(s["by_custody_type"],
            (Json{{{"custody_type", "cold_storage"}, {"total_sats", 1000}, {"wallet_count", 1}},
                  {{"custody_type", "exchange"}, {"total_sats", 150}, {"wallet_count", 2}},
                  {{"custody_type", "retirement"}, {"total_sats", 0}, {"wallet_count", 1}}}));
  EXPECT_EQ(s["by_risk_level"], (Json{{{"risk_level", "high"}, {"total_sats", 100}, {"wallet_count", 1}},
                                      {{"risk_level", "low"}, {"total_sats", 1000}, {"wallet_count", 2}},
                                      {{"risk_level", "medium"}, {"total_sats", 50}, {"wallet_count", 1}}}));
}

TEST_F(Wallets, PortfolioRefusesASumThatOverflows) {
  // Both wallets are exchange and medium, so the total and both groups overflow on INT64_MAX + 1.
  add_manual("a", INT64_MAX);
  add_manual("b", 1);
  EXPECT_EQ(err("portfolio_summary"), "wallet balances are too large to add up");
  // A negative hand-entered figure may bring a group back, but the running total overflowed first.
  exec("UPDATE wallets SET manual_balance_sats = -5 WHERE name = 'b'");
  EXPECT_EQ(ok("portfolio_summary")["total_sats"], INT64_MAX - 5);
}

TEST_F(Wallets, SnapshotWalletsListsOnlyNeverSyncedWalletsWithoutCoins) {
  std::string shown = add_chain_wallet("shown");
  add_snapshot(shown, 4200);
  std::string manual_one = add_manual("manual", 10);  // listed although its balance stays the typed figure
  add_snapshot(manual_one, 77);
  std::string synced = add_chain_wallet("synced");
  add_snapshot(synced, 1);
  mark_synced(synced);
  std::string coins = add_chain_wallet("coins");
  add_snapshot(coins, 1);
  add_coin(coins, 5);
  std::string out_of_range = add_chain_wallet("big");
  add_snapshot(out_of_range, kMaxSnapshotSats + 1);
  std::string archived = add_chain_wallet("archived");
  add_snapshot(archived, 1);
  ok("archive_wallet", {{"id", archived}, {"archived", true}});

  // Of six wallets only two are listed. The synced one, the one with coins, the one whose snapshot
  // is out of range and the archived one are all dropped. The rest follow creation order.
  Json list = ok("snapshot_wallets");
  ASSERT_EQ(list.size(), 2u) << list.dump();
  EXPECT_EQ(list[0], (Json{{"wallet_id", shown}, {"name", "shown"}, {"balance_sats", 4200},
                           {"as_of", "2024-05-01T10:00:00Z"}}));
  EXPECT_EQ(list[1]["wallet_id"], manual_one);
  EXPECT_EQ(balance_of(manual_one)["balance_sats"], 10);
}

}  // namespace
}  // namespace pelto
