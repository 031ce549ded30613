// The alert rules over seeded databases: each kind fires once per crossing or event, never twice, and a
// failure half-way leaves nothing behind; the alert commands and balance thresholds.
#include <gtest/gtest.h>

#include "features/alerts/evaluate.h"
#include "support/wallet_db.h"

namespace pelto {
namespace {

constexpr const char* kLong = "bc1qcr8te4kr609gcawutmrza0j4xv80jy8z306fyu";

// Seeds wallets, lists and saved addresses for the alert rules; values are spliced into the SQL
// text as given, so ids, names and addresses passed to these helpers must hold no single quote.
class AlertRules : public testing::WalletDb {
 protected:
  // A manual hot wallet whose manual_balance_sats is the balance the balance rule compares;
  // archived is stored as 1 or 0.
  void wallet(const std::string& id, const std::string& name, int64_t manual_balance, bool archived = false) {
    exec("INSERT INTO wallets (id, name, custody_type, source_type, network, manual_balance_sats, archived) VALUES ('" +
         id + "', '" + name + "', 'hot_wallet', 'manual', 'bitcoin', " + std::to_string(manual_balance) + ", " +
         (archived ? "1" : "0") + ")");
  }
  void balance(const std::string& id, int64_t sats) {
    exec("UPDATE wallets SET manual_balance_sats = " + std::to_string(sats) + " WHERE id = '" + id + "'");
  }
  // Runs one evaluation on a pooled connection and answers how many events it added; a failure is
  // reported to the test and answered as -1, which no expected count matches.
  int64_t evaluate() {
    auto conn = state_.connection_from_state();
    auto n = alerts::evaluate_alerts(**conn);
    EXPECT_TRUE(n.ok()) << n.error();
    return n.ok() ? *n : -1;
  }
  // includeRead lists events already marked read as well, and sorting makes the comparison
  // independent of creation order.
  std::vector<std::string> messages() {
    std::vector<std::string> out;
    for (const auto& e : ok("list_alerts", {{"includeRead", true}})) out.push_back(e["message"]);
    std::sort(out.begin(), out.end());
    return out;
  }
  // Answers column 0 of the first row as an integer; a query that yields no row fails the test.
  int64_t scalar(const std::string& sql) {
    auto conn = state_.connection_from_state();
    auto stmt = (*conn)->prepare(sql);
    EXPECT_TRUE(stmt.ok());
    auto row = stmt->step();
    EXPECT_TRUE(row.ok() && *row);
    return stmt->column_int(0);
  }
  // The low mark is set by a second call, update_address_list, which takes the name again along
  // with lowAt.
  std::string new_list(const std::string& name, int64_t low_at) {
    std::string id = ok("create_address_list", {{"name", name}});
    ok("update_address_list", {{"id", id}, {"name", name}, {"lowAt", low_at}});
    return id;
  }
  // extra_columns and extra_values are appended as they stand and must each start with a comma,
  // e.g. ", used_at" with ", '2026-01-01'".
  void saved(const std::string& list, const std::string& id, const std::string& address, int64_t position,
             const std::string& extra_columns = "", const std::string& extra_values = "") {
    exec("INSERT INTO saved_addresses (id, list_id, address, position" + extra_columns + ") VALUES ('" + id + "', '" +
         list + "', '" + address + "', " + std::to_string(position) + extra_values + ")");
  }
};

// INT64_MIN has no positive counterpart in int64_t, so its digits must come out without negating
// the value; the 16-character address is left whole, while kLong keeps its first eight and last
// six characters around an ellipsis.
TEST(AlertTexts, GroupsDigitsAndShortensLongAddresses) {
  const std::vector<std::pair<int64_t, std::string>> numbers = {
      {0, "0"}, {999, "999"}, {1000, "1,000"}, {1234567, "1,234,567"}, {-1250, "-1,250"},
      {INT64_MIN, "-9,223,372,036,854,775,808"}};
  for (const auto& [n, text] : numbers) EXPECT_EQ(alerts::format_thousands(n), text);
  EXPECT_EQ(alerts::shorten_address("1234567890abcdef"), "1234567890abcdef");
  EXPECT_EQ(alerts::shorten_address(kLong), "bc1qcr8t\u2026306fyu");
}

// A balance alert fires once per rise from under to at-or-over; archived wallets are left alone.
TEST_F(AlertRules, BalanceAlertFiresOncePerCrossing) {
  wallet("hot", "Hot", 5'000);
  wallet("old", "Old", 9'000, /*archived=*/true);
  // Saved at or below the current balance: already over, so nothing fires.
  ok("set_balance_alert", {{"walletId", "hot"}, {"thresholdSats", 5'000}});
  // A threshold equal to the balance counts as already over, so is_above starts true and the first
  // evaluation has no crossing to report.
  EXPECT_EQ(ok("list_balance_alerts")[0]["is_above"], true);
  EXPECT_EQ(evaluate(), 0);
  // Inserted directly with is_above 0 although the balance of 9,000 is over 1,000; it is still 0
  // at the end, which shows archived wallets are skipped.
  exec("INSERT INTO balance_alerts (wallet_id, threshold_sats, is_above) VALUES ('old', 1000, 0)");

  struct Step {
    int64_t balance;
    int64_t events;
    bool above;
  };
  // 4,999 stays under; 1,250,000 crosses (one event); repeating it adds none; 900 drops under
  // without an event; exactly 5,000 crosses again (one event); repeating adds none, so two
  // messages in all.
  const std::vector<Step> steps = {{4'999, 0, false}, {1'250'000, 1, true}, {1'250'000, 0, true},
                                   {900, 0, false},   {5'000, 1, true},     {5'000, 0, true}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.balance);
    balance("hot", s.balance);
    EXPECT_EQ(evaluate(), s.events);
    EXPECT_EQ(scalar("SELECT is_above FROM balance_alerts WHERE wallet_id = 'hot'"), s.above);
  }
  EXPECT_EQ(messages(), (std::vector<std::string>{"Hot is over 5,000 sats: it holds 1,250,000 sats now.",
                                                  "Hot is over 5,000 sats: it holds 5,000 sats now."}));
  EXPECT_EQ(scalar("SELECT is_above FROM balance_alerts WHERE wallet_id = 'old'"), 0);
}

// Paid receive addresses (archived wallets included) and used saved addresses are told once each.
TEST_F(AlertRules, PaymentsAreToldOnceWithTheirAmounts) {
  wallet("hot", "Hot", 0);
  wallet("old", "Old", 0, /*archived=*/true);
  // r1 and r2 are used addresses of hot, r3 belongs to the archived wallet, and r4's address is
  // unused, so r4 produces no event.
  exec("INSERT INTO receive_addresses (id, wallet_id, address_index, address, label) VALUES "
       "('r1', 'hot', 3, 'addr-a', 'rent'), ('r2', 'hot', 4, 'addr-b', NULL), ('r3', 'old', 0, 'addr-c', NULL), "
       "('r4', 'hot', 5, 'addr-d', NULL)");
  exec("INSERT INTO addresses (id, wallet_id, address, keychain, address_index, is_used) VALUES "
       "('a1', 'hot', 'addr-a', 'external', 3, 1), ('a2', 'hot', 'addr-b', 'external', 4, 1), "
       "('a3', 'old', 'addr-c', 'external', 0, 1), ('a4', 'hot', 'addr-d', 'external', 5, 0)");
  // Both of a1's coins count, spent or not: 1,000,000 + 250,000 gives the 1,250,000 in its
  // message, while a2 has no coin and is told only as having received coins.
  exec("INSERT INTO utxos (id, wallet_id, address_id, txid, vout, amount_sats, spent) VALUES "
       "('u1', 'hot', 'a1', '" + std::string(64, 'a') + "', 0, 1000000, 1), "
       "('u2', 'hot', 'a1', '" + std::string(64, 'a') + "', 1, 250000, 0), "
       "('u3', 'old', 'a3', '" + std::string(64, 'b') + "', 0, 7, 0)");
  const std::string list = new_list("Cake", 0);
  // s1 has an amount and a label; s2 received 0 and s3 NULL, both told without an amount; s4 has
  // no used_at and is not told.
  saved(list, "s1", kLong, 1, ", used_at, received_sats, label", ", '2026-01-01', 1250, 'tips'");
  saved(list, "s2", "bc1qshort", 2, ", used_at, received_sats", ", '2026-01-01', 0");
  saved(list, "s3", "bc1qnull", 3, ", used_at", ", '2026-01-01'");
  saved(list, "s4", "bc1qfresh", 4);

  // Three receive addresses plus three saved addresses make six; the second run adds none because
  // each is told once.
  EXPECT_EQ(evaluate(), 6);
  EXPECT_EQ(evaluate(), 0);
  EXPECT_EQ(messages(), (std::vector<std::string>{
                            "Cake: bc1qcr8t\u2026306fyu (tips) was used, 1,250 sats received.",
                            "Cake: bc1qnull was used.",
                            "Cake: bc1qshort was used.",
                            "Hot: address #3 (rent) received 1,250,000 sats.",
                            "Hot: address #4 received coins.",
                            "Old: address #0 received 7 sats.",
                        }));
  Json events = ok("list_alerts");
  for (const Json& e : events) {
    EXPECT_EQ(e.size(), 7u);  // ref_id is not sent
    if (e["kind"] == "saved_used") {
      EXPECT_EQ(e["list_id"], list);
    }
    if (e["kind"] == "receive_paid") {
      EXPECT_TRUE(e["list_id"].is_null());
    }
  }
}

// A list is reported once per low spell: low, refilled, low again.
TEST_F(AlertRules, ListRunningLowIsToldOncePerSpell) {
  const std::string empty = new_list("Empty", 3);
  const std::string list = new_list("Cake", 3);
  // Three fresh addresses against lowAt 3 is low, since the rule fires at or under the mark.
  for (int i = 1; i <= 3; ++i) saved(list, "s" + std::to_string(i), "bc1qaddr" + std::to_string(i), i);
  EXPECT_EQ(evaluate(), 1);  // exactly 3 fresh at low_at 3 is low; an empty list never is
  EXPECT_EQ(evaluate(), 0);
  // Four fresh is above the mark, which ends the spell and clears low_alerted.
  saved(list, "s4", "bc1qaddr4", 4);
  EXPECT_EQ(evaluate(), 0);
  EXPECT_EQ(scalar("SELECT low_alerted FROM address_lists WHERE id = '" + list + "'"), 0);
  // Handing out two leaves two fresh; lowing the mark to 2 starts a new spell and one event.
  ok("give_out_next_address", {{"listId", list}});
  ok("give_out_next_address", {{"listId", list}});
  ok("update_address_list", {{"id", list}, {"name", "Cake"}, {"lowAt", 2}});
  EXPECT_EQ(evaluate(), 1);
  // Every address handed out leaves none fresh, but low_alerted is still set from the spell above,
  // so nothing fires.
  exec("UPDATE saved_addresses SET given_out_at = '2026-01-01'");
  ok("update_address_list", {{"id", list}, {"name", "Cake"}, {"lowAt", 0}});
  EXPECT_EQ(evaluate(), 0);  // still the same spell
  EXPECT_EQ(messages(), (std::vector<std::string>{
                            "Cake: only 2 fresh addresses left. Add more from that wallet the next time you open it.",
                            "Cake: only 3 fresh addresses left. Add more from that wallet the next time you open it.",
                        }));
  // Each spell gets its own ref_id, so two spells give two distinct values.
  EXPECT_EQ(scalar("SELECT COUNT(DISTINCT ref_id) FROM alert_events WHERE kind = 'list_low'"), 2);
  EXPECT_EQ(scalar("SELECT low_alerted FROM address_lists WHERE id = '" + empty + "'"), 0);
  // One fresh address left, then none, each in its own spell.
  ok("update_address_list", {{"id", list}, {"name", "Cake"}, {"lowAt", 3}});
  // Clearing low_alerted by hand starts a fresh spell each time: s4 back to fresh gives the
  // singular one-left text, and all handed out gives the none-left text.
  exec("UPDATE address_lists SET low_alerted = 0");
  exec("UPDATE saved_addresses SET given_out_at = NULL WHERE id = 's4'");
  EXPECT_EQ(evaluate(), 1);
  exec("UPDATE address_lists SET low_alerted = 0");
  exec("UPDATE saved_addresses SET given_out_at = '2026-01-01'");
  EXPECT_EQ(evaluate(), 1);
  auto all = messages();
  EXPECT_NE(std::find(all.begin(), all.end(),
                      "Cake: only 1 fresh address left. Add more from that wallet the next time you open it."),
            all.end());
  EXPECT_NE(std::find(all.begin(), all.end(),
                      "Cake: no fresh addresses left. Add more from that wallet the next time you open it."),
            all.end());
}

// A failure in the last step rolls back the events and states of the earlier steps.
TEST_F(AlertRules, FailureHalfWayLeavesEverythingAsItWas) {
  wallet("hot", "Hot", 1'000);
  // Balance 1,000 over a threshold of 500 with is_above 0 would fire, and the list with one fresh
  // address under lowAt 3 would fire too; the trigger aborts the list's update, so the balance
  // event and its is_above change must be rolled back with it.
  exec("INSERT INTO balance_alerts (wallet_id, threshold_sats, is_above) VALUES ('hot', 500, 0)");
  const std::string list = new_list("Cake", 3);
  saved(list, "s1", "bc1qaddr1", 1);
  exec("CREATE TRIGGER boom BEFORE UPDATE ON address_lists BEGIN SELECT RAISE(ABORT, 'boom'); END");
  auto conn = state_.connection_from_state();
  auto n = alerts::evaluate_alerts(**conn);
  ASSERT_FALSE(n.ok());
  EXPECT_EQ(n.error(), "boom");
  EXPECT_EQ(count("alert_events"), 0);
  EXPECT_EQ(scalar("SELECT is_above FROM balance_alerts"), 0);
}

TEST_F(AlertRules, ListingAndMarkingRead) {
  // created_at milliseconds are zero-padded to three digits so that text order follows i; e149 is
  // the newest.
  for (int i = 0; i < 150; ++i) {
    exec("INSERT INTO alert_events (id, kind, ref_id, message, created_at) VALUES ('e" + std::to_string(i) +
         "', 'list_low', 'r" + std::to_string(i) + "', 'm', '2026-01-01T00:00:00." +
         (i < 10 ? "00" : i < 100 ? "0" : "") + std::to_string(i) + "Z')");
  }
  exec("UPDATE alert_events SET read_at = '2025-12-31T00:00:00.000Z' WHERE id = 'e149'");
  Json unread = ok("list_alerts");
  // The unread listing stops at 100 rows, newest first, and e149 is excluded because it is already
  // read.
  ASSERT_EQ(unread.size(), 100u);
  EXPECT_EQ(unread[0]["id"], "e148");
  EXPECT_EQ(ok("list_alerts", {{"includeRead", true}})[0]["id"], "e149");

  // e149 keeps its earlier read_at, e0 gets one, and the unknown id is ignored without error.
  ok("mark_alerts_read", {{"ids", Json::array({"e149", "e0", "nothing"})}});
  EXPECT_EQ(scalar("SELECT read_at = '2025-12-31T00:00:00.000Z' FROM alert_events WHERE id = 'e149'"), 1);
  EXPECT_EQ(scalar("SELECT read_at IS NOT NULL FROM alert_events WHERE id = 'e0'"), 1);
  // An empty list marks nothing: 150 minus e149 and e0 leaves 148 unread.
  ok("mark_alerts_read", {{"ids", Json::array()}});
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM alert_events WHERE read_at IS NULL"), 148);
  // A null ids value marks every unread event, all with one shared read_at.
  ok("mark_alerts_read", {{"ids", nullptr}});
  EXPECT_EQ(ok("list_alerts").size(), 0u);
  EXPECT_EQ(scalar("SELECT COUNT(DISTINCT read_at) FROM alert_events WHERE id NOT IN ('e149', 'e0')"), 1);
}

TEST_F(AlertRules, BalanceThresholdsAreCheckedAndReplaced) {
  wallet("hot", "Hot", 5'000);
  wallet("old", "Old", 9'000, true);
  // 21 million BTC is 2,100,000,000,000,000 sats, so that value is accepted and one more is
  // refused, as are 0 and negatives.
  const std::string range = "the amount must be more than 0 and at most 21 million BTC";
  for (int64_t bad : {int64_t{0}, int64_t{-5}, int64_t{2'100'000'000'000'001}})
    EXPECT_EQ(err("set_balance_alert", {{"walletId", "hot"}, {"thresholdSats", bad}}), range);
  EXPECT_EQ(count("balance_alerts"), 0);
  ok("set_balance_alert", {{"walletId", "hot"}, {"thresholdSats", 2'100'000'000'000'000}});
  EXPECT_EQ(ok("list_balance_alerts")[0]["is_above"], false);
  // Setting a threshold again replaces the wallet's row rather than adding one; at 1 sat the 5,000
  // balance is already over.
  ok("set_balance_alert", {{"walletId", "hot"}, {"thresholdSats", 1}});
  ok("set_balance_alert", {{"walletId", "old"}, {"thresholdSats", 10'000}});
  Json rows = ok("list_balance_alerts");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (Json{{"wallet_id", "hot"}, {"threshold_sats", 1}, {"is_above", true}}));
  EXPECT_EQ(rows[1]["is_above"], false);
  // A null threshold removes the wallet's alert, leaving only old's.
  ok("set_balance_alert", {{"walletId", "hot"}, {"thresholdSats", nullptr}});
  EXPECT_EQ(ok("list_balance_alerts").size(), 1u);
  EXPECT_EQ(err("set_balance_alert", {{"walletId", "nope"}, {"thresholdSats", 5}}), "FOREIGN KEY constraint failed");
}

}  // namespace
}  // namespace pelto
