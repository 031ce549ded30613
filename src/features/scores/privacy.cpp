/*
 * Scores privacy out of 100 from counts over the addresses, coins and transactions of wallets that
 * are not archived. gather_privacy_counts reads nine counts on one connection. score_privacy turns
 * them into five factors worth 30, 25, 20, 15 and 10 points: four are scaled down by the share of
 * a bad case, and one is stepped by the number of consolidations. Each factor short of its maximum
 * adds a recommended action, and finish_report then sums the points and sorts the actions.
 */
#include "features/scores/privacy.h"

#include "features/scores/query.h"

namespace pelto::scores {
namespace {

// Addresses are counted by their text and coins by their outpoint, as the privacy dashboard counts them: an
// address watched by two wallets is one address, and a coin seen from both is one coin.
constexpr std::string_view kUsedAddresses =
    "SELECT COUNT(DISTINCT a.address) FROM addresses a JOIN wallets w ON w.id = a.wallet_id WHERE a.is_used = 1 AND "
    "w.archived = 0";
// An address is reused when its unspent coins hold more than one distinct outpoint; grouping by
// address text and counting distinct "txid:vout" keeps a coin watched by two wallets from counting
// twice.
constexpr std::string_view kReusedAddresses =
    "SELECT COUNT(*) FROM (SELECT a.address FROM utxos u JOIN wallets w ON w.id = u.wallet_id JOIN addresses a ON "
    "a.id = u.address_id WHERE u.spent = 0 AND w.archived = 0 GROUP BY a.address "
    "HAVING COUNT(DISTINCT u.txid || ':' || u.vout) > 1)";
constexpr std::string_view kUnspentCoins =
    "SELECT COUNT(*) FROM utxos u JOIN wallets w ON w.id = u.wallet_id WHERE u.spent = 0 AND w.archived = 0";
constexpr std::string_view kUnspentChange =
    "SELECT COUNT(*) FROM utxos u JOIN wallets w ON w.id = u.wallet_id WHERE u.is_change = 1 AND u.spent = 0 AND "
    "w.archived = 0";
constexpr std::string_view kTransactions =
    "SELECT COUNT(*) FROM transactions t JOIN wallets w ON w.id = t.wallet_id WHERE w.archived = 0";
constexpr std::string_view kKycTransactions =
    "SELECT COUNT(*) FROM transactions t JOIN wallets w ON w.id = t.wallet_id WHERE t.category IN "
    "('kyc_withdrawal','kyc_deposit') AND w.archived = 0";
// A spend is any transaction the wallet paid into: the sync records one that returned change as 'self', so
// 'outgoing' alone would never have a change output to count.
constexpr std::string_view kSpends =
    "SELECT COUNT(*) FROM transactions t JOIN wallets w ON w.id = t.wallet_id WHERE t.direction IN "
    "('outgoing','self') AND w.archived = 0";
// A spend counts here when its own wallet still holds an unspent change output with the same txid.
constexpr std::string_view kSpendsWithUnspentChange =
    "SELECT COUNT(*) FROM transactions t JOIN wallets w ON w.id = t.wallet_id WHERE t.direction IN "
    "('outgoing','self') AND w.archived = 0 AND EXISTS (SELECT 1 FROM utxos u WHERE u.wallet_id = t.wallet_id AND "
    "u.txid = t.txid AND u.is_change = 1 AND u.spent = 0)";
// Only transactions with direction 'outgoing' and category consolidation count, so one recorded as
// 'self' is left out.
constexpr std::string_view kConsolidations =
    "SELECT COUNT(*) FROM transactions t JOIN wallets w ON w.id = t.wallet_id WHERE t.direction = 'outgoing' AND "
    "t.category = 'consolidation' AND w.archived = 0";

// A failed statement reads as 0; it serves the change and consolidation counts, so a failure there
// gives that factor full marks instead of failing the score.
int64_t count_or_zero(db::Connection& conn, std::string_view sql) {
  auto n = count(conn, sql);
  return n.ok() ? *n : 0;
}

// round(m × (1 − a / b)) held within 0..m; `m` when there is nothing to compare with.
int64_t inverse_ratio_points(int64_t m, int64_t a, int64_t b) {
  // b is 0 when nothing was counted, so there is nothing to penalise. Otherwise, e.g. m 30, a 3, b
  // 12 gives 30 × 0.75 = 22.5, rounded to 23; a above b would go negative and is held at 0.
  if (b == 0) return m;
  return clamp_points(round_points(static_cast<double>(m) * (1.0 - static_cast<double>(a) / static_cast<double>(b))), m);
}

}  // namespace

Result<PrivacyCounts> gather_privacy_counts(db::Connection& conn) {
  PrivacyCounts c;
  // A failure in any of the six PELTO_TRY counts ends the read with the database's message.
  c.used_addresses = PELTO_TRY(count(conn, kUsedAddresses));
  c.reused_addresses = PELTO_TRY(count(conn, kReusedAddresses));
  c.unspent_coins = PELTO_TRY(count(conn, kUnspentCoins));
  c.unspent_change_coins = count_or_zero(conn, kUnspentChange);
  c.transactions = PELTO_TRY(count(conn, kTransactions));
  c.kyc_transactions = PELTO_TRY(count(conn, kKycTransactions));
  c.spends = PELTO_TRY(count(conn, kSpends));
  c.spends_with_unspent_change = count_or_zero(conn, kSpendsWithUnspentChange);
  c.consolidations = count_or_zero(conn, kConsolidations);
  return c;
}

ScoreReport score_privacy(const PrivacyCounts& c) {
  ScoreReport report;
  // Reuse compares addresses that hold several unspent coins now with every address ever used, so
  // an address whose extra coins were spent no longer counts as reused.
  int64_t reuse = inverse_ratio_points(30, c.reused_addresses, c.used_addresses);
  add_factor(report,
      {"address_reuse", "Address reuse", reuse, 30,
       count_of(c.reused_addresses, c.used_addresses, "used addresses have been reused")},
      reuse < 30,
      {"stop-address-reuse", "Stop reusing addresses",
       "Reused addresses link every payment to the same identity on-chain. Always generate a fresh address per "
       "receipt.",
       ActionPriority::High, 0, "privacy"});

  // Points fall with the share of unspent coins flagged as change.
  int64_t cioh = inverse_ratio_points(25, c.unspent_change_coins, c.unspent_coins);
  add_factor(report,
      {"cioh_exposure", "Common-input-ownership exposure", cioh, 25,
       count_of(c.unspent_change_coins, c.unspent_coins,
                "UTXOs originated from a multi-input transaction linking addresses together")},
      cioh < 25,
      {"avoid-input-merging", "Avoid merging UTXOs from different sources",
       "Spending multiple UTXOs together reveals they share an owner. Consider coin control before sending.",
       ActionPriority::Medium, 0, "privacy"});

  int64_t kyc = inverse_ratio_points(20, c.kyc_transactions, c.transactions);
  add_factor(report,
      {"kyc_taint", "KYC-linked exposure", kyc, 20,
       count_of(c.kyc_transactions, c.transactions, "transactions are tagged as KYC exchange withdrawals/deposits")},
      kyc < 20,
      {"break-kyc-taint", "Break KYC taint on exchange-sourced coins",
       "Coins withdrawn from KYC exchanges are directly linked to your identity. Consider coinjoin or clean-source "
       "consolidation for coins you plan to hold long-term.",
       ActionPriority::Medium, 0, "privacy"});

  int64_t hygiene = inverse_ratio_points(15, c.spends_with_unspent_change, c.spends);
  add_factor(report,
      {"change_hygiene", "Change address hygiene", hygiene, 15,
       count_of(c.spends_with_unspent_change, c.spends,
                "spends had a heuristically-detectable change output")},
      hygiene < 15,
      {"improve-change-hygiene", "Use matching address types for change",
       "Change outputs that differ in script type from the payment output are trivially identifiable. Keep change "
       "on the same address type.",
       ActionPriority::Low, 0, "privacy"});

  // No consolidation keeps all 10 points, 1 or 2 give 6, and 3 or more give 2.
  int64_t merges = c.consolidations <= 0 ? 10 : c.consolidations <= 2 ? 6 : 2;
  add_factor(report,
      {"coin_merge_history", "Coin merge history", merges, 10,
       std::to_string(c.consolidations) + " detected coin-merge event(s) across your wallets"},
      c.consolidations != 0,
      {"reduce-coin-merges", "Reduce merging of unrelated UTXOs",
       "Each merge event permanently links previously-separate coin histories. Use coin control to keep sources "
       "apart when it matters.",
       ActionPriority::Low, 0, "privacy"});

  // The five maxima total 100, so a report with no recommended action scores exactly 100.
  finish_report(report);
  return report;
}

}  // namespace pelto::scores
