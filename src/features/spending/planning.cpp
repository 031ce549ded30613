#include "features/spending/planning.h"

#include <cmath>
#include <map>
#include <variant>

#include "bitcoin/psbt.h"
#include "bitcoin/secret_screen.h"
#include "features/spending/signing_metadata.h"

namespace pelto::spending {

namespace {

constexpr const char* kWalletNetwork = "SELECT network FROM wallets WHERE id = ?1";
constexpr const char* kWalletName = "SELECT name FROM wallets WHERE id = ?1";
// Nodes refuse to spend a coinbase output before its 100th confirmation (?2), counted as at the last sync.
// The sync stores a coinbase as an incoming transaction with fee 0: at its height, or unconfirmed when the
// scan could not confirm its block (found while the scan ran, or without a proof). A rare zero-fee payment
// looks the same and waits with it (some 17 hours past its block), where a young coinbase taken would make
// a plan that no node accepts.
#define PELTO_YOUNG_COINBASE                                                                         \
  "(u.confirmations < ?2 AND EXISTS (SELECT 1 FROM transactions t WHERE t.wallet_id = u.wallet_id " \
  "AND t.txid = u.txid AND t.fee_sats = 0 AND t.direction = 'incoming'))"
// Each coin comes with its address text in the first column (NULL when the coin has no address row). The
// "+" keeps the flags' indexes out, so the wallet index finds the coins rather than a walk over every
// wallet's unfrozen ones.
#define PELTO_UNFROZEN_COINS_WITH_ADDRESS                                                            \
  "SELECT a.address AS coin_address, u.* FROM utxos u LEFT JOIN addresses a ON a.id = u.address_id " \
  "WHERE u.wallet_id = ?1 AND +u.spent = 0 AND +u.is_frozen = 0"
constexpr const char* kSpendableCoins = PELTO_UNFROZEN_COINS_WITH_ADDRESS " AND NOT " PELTO_YOUNG_COINBASE;
// The coins left out of a spend until their 100th confirmation.
constexpr const char* kYoungCoinbaseCoins = PELTO_UNFROZEN_COINS_WITH_ADDRESS " AND " PELTO_YOUNG_COINBASE;
constexpr const char* kSmallCoins =
    "SELECT u.* FROM utxos u WHERE u.wallet_id = ?1 AND +u.spent = 0 AND +u.is_frozen = 0\n"
    "             AND u.amount_sats < ?3 AND NOT " PELTO_YOUNG_COINBASE " ORDER BY u.amount_sats ASC";
#undef PELTO_UNFROZEN_COINS_WITH_ADDRESS
#undef PELTO_YOUNG_COINBASE

constexpr const char* kInsufficient =
    "insufficient spendable (unfrozen) balance in this wallet to cover amount plus fee";

Result<std::string> wallet_text(db::Connection& conn, const char* sql, const std::string& wallet_id) {
  auto stmt = PELTO_TRY(conn.prepare(sql));
  stmt.bind(1, wallet_id);
  if (!PELTO_TRY(stmt.step())) return fail(db::kNoRows);
  return stmt.column_text(0);
}

// Unfrozen unspent coins of the wallet, each with its address text, in one statement.
struct CoinsWithAddresses {
  std::vector<Utxo> coins;
  std::vector<std::optional<std::string>> addresses;  // one per coin, none without an address row
};

// `sql` is kSpendableCoins or kYoungCoinbaseCoins.
Result<CoinsWithAddresses> load_coins(db::Connection& conn, const char* sql, const std::string& wallet_id) {
  auto stmt = PELTO_TRY(conn.prepare(sql));
  stmt.bind(1, wallet_id).bind(2, kCoinbaseMaturity);
  CoinsWithAddresses out;
  const db::RowReader row(stmt);
  while (PELTO_TRY(stmt.step())) {
    out.coins.push_back(PELTO_TRY(map_utxo_row(row)));
    out.addresses.push_back(stmt.column_opt_text(0));
  }
  return out;
}

Result<std::vector<Utxo>> load_small_coins(db::Connection& conn, const std::string& wallet_id) {
  auto stmt = PELTO_TRY(conn.prepare(kSmallCoins));
  stmt.bind(1, wallet_id).bind(2, kCoinbaseMaturity).bind(3, kConsolidationBelowSats);
  return collect_utxo_rows(stmt);
}

struct ChangeChoice {
  ChangeDestination destination;
  bool from_change_chain = false;
};

// Where change or a consolidation goes, first match wins. No source may answer an address that already
// received: a descriptor without a range derives its one paid script as "the next" change address, and an
// address row marked unused may still hold the coins being spent.
std::optional<ChangeChoice> find_destination(db::Connection& conn, const std::string& wallet_id,
                                             bitcoin::Network network) {
  const auto fresh = [&](std::optional<ChangeDestination> d) {
    if (d && address_is_used(conn, wallet_id, d->address)) d.reset();
    return d;
  };
  if (auto d = fresh(first_unused_address(conn, wallet_id, "internal"))) return ChangeChoice{std::move(*d), true};
  if (auto d = fresh(next_change_address(conn, wallet_id, network))) return ChangeChoice{std::move(*d), true};
  if (auto d = fresh(first_unused_address(conn, wallet_id, "external"))) return ChangeChoice{std::move(*d), false};
  return std::nullopt;
}

// The amount an output must carry to relay, checked on a parsed address.
Status check_not_dust(const std::string& address, uint64_t amount, bitcoin::Network network, std::string_view what) {
  auto parsed = PELTO_TRY(bitcoin::parse_psbt_address(address, network));
  const uint64_t dust = bitcoin::dust_limit_sats(parsed);
  if (amount >= dust) return {};
  return fail(std::string(what) + " of " + std::to_string(amount) + " sats is below the dust limit of " +
              std::to_string(dust) + " sats for this address type, so the transaction would not relay");
}

std::optional<double> realized_gain(uint64_t disposed, uint64_t total, const std::vector<Utxo>& chosen,
                                    std::optional<double> price) {
  // A price of 0 is what an emptied price field stores: no price, like an absent one.
  if (!price || !std::isfinite(*price) || *price <= 0) return std::nullopt;
  if (disposed == 0 || disposed > total) return std::nullopt;
  uint64_t remaining = disposed;
  double cost = 0;
  for (const Utxo& coin : chosen) {
    if (remaining == 0) break;
    const uint64_t amount = static_cast<uint64_t>(coin.amount_sats);
    const uint64_t take = std::min(amount, remaining);
    if (amount > 0) {
      if (!coin.acquisition_cost_fiat) return std::nullopt;
      cost += static_cast<double>(take) / static_cast<double>(amount) * *coin.acquisition_cost_fiat;
    }
    remaining -= take;
  }
  return *price * (static_cast<double>(disposed) / 100'000'000.0) - cost;
}

std::string selection_note(const SpendRequest& request, const CoinSelection& selection, double vbytes,
                           size_t spendable_count, const std::optional<ChangeChoice>& change, bool has_change_output) {
  const size_t n = selection.coin_count();
  const auto rounded = static_cast<long long>(std::nearbyint(vbytes));  // halves to even
  const std::string summary =
      std::to_string(n) + " input" + (n == 1 ? "" : "s") + ", ~" + std::to_string(rounded) + " vB";
  std::string note;
  switch (request.optimization) {
    case Optimization::Tax:
      note = "Lowest tax impact: " + summary +
             " (HIFO: highest cost per sat first; whole coins only, no holding-period or wash-sale rules; not tax "
             "advice)";
      break;
    case Optimization::Privacy:
      note = selection.single_script_type
                 ? "Privacy: " + summary + ", same script type (" + selection.script_types.front() + ")"
                 : "Privacy: " + summary + ", mixed script types (no single type could pay)";
      break;
    case Optimization::Fee:
      note = "Fee: " + summary + " (fewest inputs, largest first; heuristic sizes, no fee API)";
      break;
    case Optimization::Fragmentation: note = "Fragmentation: " + summary + ", smallest first"; break;
  }
  if (has_change_output && change && !change->from_change_chain)
    note += "; change goes to a receive-chain address (no change-chain address on file)";
  if (has_change_output && change && !change->destination.origin)
    note += "; change output has no key origin, so Sparrow may show it as an external send";
  if (spendable_count == 1 && (request.optimization == Optimization::Privacy || request.optimization == Optimization::Fee))
    note += " — only one spendable UTXO, so Fee and Privacy give the same plan";
  return note;
}

// None when the coins cannot pay; the tax strategy fails with its own texts.
Result<std::optional<CoinSelection>> run_strategy(const SpendRequest& request,
                                                  const std::vector<CoinCandidate>& candidates,
                                                  const std::vector<Utxo>& coins) {
  switch (request.optimization) {
    case Optimization::Tax:
      return std::optional(PELTO_TRY(select_lowest_tax(candidates, coins, request.amount_sats,
                                                       request.fee_rate_sat_per_vb)));
    case Optimization::Privacy:
    case Optimization::Fee:
      return select_by_size(candidates, request.amount_sats, request.fee_rate_sat_per_vb,
                            request.optimization == Optimization::Privacy);
    case Optimization::Fragmentation:
      return select_smallest_first(candidates, request.amount_sats, request.fee_rate_sat_per_vb);
  }
  return std::optional<CoinSelection>();
}

// True when the PSBT writer takes the coin as an input: its address has a signing origin that produces it,
// and it is no legacy coin (pkh, sh(multi)), whose signers need the whole previous transaction. Asked of the
// writer itself, paying the coin to its own address.
bool writer_takes(const bitcoin::PsbtInput& input, bitcoin::Network network) {
  const std::vector<bitcoin::PsbtOutput> to_itself{{input.address, input.amount_sats, std::nullopt}};
  return std::holds_alternative<bitcoin::BuiltPsbt>(bitcoin::build_psbt({input}, to_itself, network, {}));
}

// The young mining rewards a plan could take once they are mature, each with its address text.
Result<CoinsWithAddresses> plannable_young_coins(db::Connection& conn, const std::string& wallet_id,
                                                 bitcoin::Network network) {
  CoinsWithAddresses young = PELTO_TRY(load_coins(conn, kYoungCoinbaseCoins, wallet_id));
  CoinsWithAddresses out;
  for (size_t i = 0; i < young.coins.size(); ++i) {
    auto input = input_signing_metadata(conn, {young.coins[i]});
    if (!input || !writer_takes(input->front(), network)) continue;
    out.coins.push_back(std::move(young.coins[i]));
    out.addresses.push_back(std::move(young.addresses[i]));
  }
  return out;
}

// A refusal for want of coins, with a note when the young mining rewards left out would have let the same
// strategy pay: how much of them it could take (the lowest-tax one only those with a cost basis) and from
// when. Rewards no plan can take whatever their age (legacy coins, coins without a signing origin) are not
// counted. The note follows a refusal that ends its sentence as a sentence of its own.
Result<std::string> with_young_reward_note(db::Connection& conn, const SpendRequest& request, bitcoin::Network network,
                                           const CoinsWithAddresses& spendable, std::string refusal) {
  const CoinsWithAddresses young = PELTO_TRY(plannable_young_coins(conn, request.wallet_id, network));
  uint64_t young_sats = 0;
  for (const Utxo& coin : young.coins) {
    if (request.optimization == Optimization::Tax && !has_cost_basis(coin)) continue;
    if (is_plausible_amount(coin.amount_sats)) young_sats = saturating_add(young_sats, uint64_t(coin.amount_sats));
  }
  if (young_sats == 0) return refusal;
  CoinsWithAddresses all = spendable;
  all.coins.insert(all.coins.end(), young.coins.begin(), young.coins.end());
  all.addresses.insert(all.addresses.end(), young.addresses.begin(), young.addresses.end());
  Result<std::optional<CoinSelection>> with_young =
      run_strategy(request, coin_candidates(all.coins, all.addresses), all.coins);
  if (!with_young.ok() || !*with_young) return refusal;
  const auto shown = static_cast<int64_t>(std::min<uint64_t>(young_sats, INT64_MAX));
  const bool sentence = !refusal.empty() && refusal.back() == '.';
  return refusal + (sentence ? " " : "; ") + bitcoin::btc_text(shown) + " BTC of mining rewards can be spent from " +
         "their " + std::to_string(kCoinbaseMaturity) + "th confirmation" + (sentence ? "." : "");
}

}  // namespace

Result<SpendPlan> plan_spend(db::Connection& conn, const SpendRequest& request) {
  const auto network = bitcoin::parse_network(PELTO_TRY(wallet_text(conn, kWalletNetwork, request.wallet_id)));
  const CoinsWithAddresses spendable = PELTO_TRY(load_coins(conn, kSpendableCoins, request.wallet_id));
  const std::vector<Utxo>& coins = spendable.coins;
  const std::vector<CoinCandidate> candidates = coin_candidates(coins, spendable.addresses);
  // Every strategy refuses only for want of coins (the lowest-tax one with its own text).
  Result<std::optional<CoinSelection>> ran = run_strategy(request, candidates, coins);
  if (!ran.ok()) return fail(PELTO_TRY(with_young_reward_note(conn, request, network, spendable, ran.error())));
  const std::optional<CoinSelection>& found = *ran;
  if (!found) return fail(PELTO_TRY(with_young_reward_note(conn, request, network, spendable, kInsufficient)));
  const CoinSelection& selection = *found;

  std::map<std::string_view, const Utxo*> by_id;
  for (const Utxo& coin : coins) by_id.emplace(coin.id, &coin);
  std::vector<Utxo> chosen;
  for (const auto& id : selection.selected_ids) chosen.push_back(*by_id.at(id));
  const uint64_t total = selection.total_amount_sats;

  std::vector<bitcoin::PsbtInput> inputs = PELTO_TRY(input_signing_metadata(conn, chosen));
  const std::string wallet_name = PELTO_TRY(wallet_text(conn, kWalletName, request.wallet_id));
  const auto change = find_destination(conn, request.wallet_id, network);

  std::vector<bitcoin::PsbtOutput> outputs{{request.destination_address, request.amount_sats, std::nullopt}};
  if (change) outputs.push_back({change->destination.address, 0, std::nullopt});
  auto estimate = bitcoin::estimate_vbytes(inputs, outputs, network);
  if (!estimate) {
    // A key or seed pasted where the address belongs is refused without repeating it.
    if (auto refusal = bitcoin::screen_secret_text(request.destination_address)) return fail(*refusal);
    return estimate.take_error();
  }
  const double vbytes = *estimate;
  PELTO_CHECK(check_not_dust(request.destination_address, request.amount_sats, network, "an amount"));

  const uint64_t fee = fee_for_vbytes(vbytes, request.fee_rate_sat_per_vb);
  if (!pays_amount_and_fee(total, vbytes, request.amount_sats, request.fee_rate_sat_per_vb))
    return fail("selected inputs can't cover amount plus fee — lower the amount or fee rate");
  const uint64_t change_sats = total - request.amount_sats - fee;

  outputs.resize(1);
  const bool has_change_output = change_sats >= kMinChangeSats;
  if (has_change_output) {
    if (!change) {
      // A coin no signer can sign (a single-address wallet's) is the real obstacle, and no sync finds an
      // address for it: the builder names that coin first.
      PELTO_CHECK(bitcoin::psbt_error_text(bitcoin::build_psbt(inputs, outputs, network, wallet_name)));
      return fail("no unused address on file to receive change — sync this wallet first, or spend an amount that "
                  "leaves no change");
    }
    outputs.push_back({change->destination.address, change_sats, change->destination.origin});
  }
  const bitcoin::BuiltPsbt built =
      PELTO_TRY(bitcoin::psbt_error_text(bitcoin::build_psbt(inputs, outputs, network, wallet_name)));

  SpendPlan plan;
  plan.selected_utxo_ids = selection.selected_ids;
  plan.total_input_sats = total;
  plan.send_amount_sats = request.amount_sats;
  plan.estimated_fee_sats = built.fee_sats;
  plan.change_sats = has_change_output ? change_sats : 0;
  plan.estimated_realized_gain_fiat =
      realized_gain(saturating_add(request.amount_sats, built.fee_sats), total, chosen, request.price_fiat_per_btc);
  plan.optimization = request.optimization;
  plan.psbt_base64 = built.psbt_base64;
  if (has_change_output) plan.change_address = change->destination.address;
  plan.selection_note = selection_note(request, selection, vbytes, coins.size(), change, has_change_output);
  return plan;
}

Json write_spend_plan(const SpendPlan& plan) {
  Json out = Json::object();
  out["selected_utxo_ids"] = plan.selected_utxo_ids;
  out["input_count"] = plan.selected_utxo_ids.size();
  out["total_input_sats"] = plan.total_input_sats;
  out["send_amount_sats"] = plan.send_amount_sats;
  out["estimated_fee_sats"] = plan.estimated_fee_sats;
  out["change_sats"] = plan.change_sats;
  out["estimated_realized_gain_fiat"] =
      plan.estimated_realized_gain_fiat ? Json(*plan.estimated_realized_gain_fiat) : Json();
  out["optimization"] = optimization_name(plan.optimization);
  out["psbt_base64"] = plan.psbt_base64;
  out["change_address"] = plan.change_address ? Json(*plan.change_address) : Json();
  out["selection_note"] = plan.selection_note;
  return out;
}

Result<ConsolidationPlan> plan_consolidation(db::Connection& conn, const ConsolidationRequest& request) {
  const auto network = bitcoin::parse_network(PELTO_TRY(wallet_text(conn, kWalletNetwork, request.wallet_id)));
  std::vector<Utxo> coins = PELTO_TRY(load_small_coins(conn, request.wallet_id));
  std::erase_if(coins, [](const Utxo& c) { return !is_plausible_amount(c.amount_sats); });
  if (request.max_inputs && *request.max_inputs <= coins.size()) coins.resize(*request.max_inputs);
  if (coins.size() < 2)
    return fail("fewer than 2 consolidation-eligible UTXOs (dust/small, unfrozen) found in this wallet");

  const auto destination = find_destination(conn, request.wallet_id, network);
  if (!destination) {
    return fail("no unused address to consolidate into: this wallet has no change descriptor and no unused receive "
                "address on file. Pelto will not pay a consolidation to an address that already holds coins");
  }
  if (!destination->destination.origin) {
    return fail("the destination address has no key origin (the wallet's descriptor has no [fingerprint/path]), so a "
                "signer would show it as an external send. Add the wallet with its master fingerprint and derivation "
                "path");
  }
  std::vector<bitcoin::PsbtInput> inputs = PELTO_TRY(input_signing_metadata(conn, coins));
  const std::string wallet_name = PELTO_TRY(wallet_text(conn, kWalletName, request.wallet_id));

  uint64_t total = 0;
  for (const auto& input : inputs) total = saturating_add(total, input.amount_sats);
  std::vector<bitcoin::PsbtOutput> outputs{{destination->destination.address, 0, destination->destination.origin}};
  const double vbytes = PELTO_TRY(bitcoin::estimate_vbytes(inputs, outputs, network));
  const uint64_t fee = fee_for_vbytes(vbytes, request.fee_rate_sat_per_vb);
  if (fee >= total) return fail("estimated fee exceeds total value of selected UTXOs");
  outputs[0].amount_sats = total - fee;
  PELTO_CHECK(check_not_dust(outputs[0].address, outputs[0].amount_sats, network, "the consolidated output"));
  const bitcoin::BuiltPsbt built =
      PELTO_TRY(bitcoin::psbt_error_text(bitcoin::build_psbt(inputs, outputs, network, wallet_name)));

  ConsolidationPlan plan;
  plan.wallet_id = request.wallet_id;
  plan.input_count = coins.size();
  plan.total_input_sats = total;
  plan.estimated_fee_sats = built.fee_sats;
  plan.estimated_vbytes = built.vbytes;
  plan.fee_rate_sat_per_vb = request.fee_rate_sat_per_vb;
  plan.consolidated_output_sats = outputs[0].amount_sats;
  plan.destination_address = destination->destination.address;
  plan.psbt_base64 = built.psbt_base64;
  return plan;
}

Json write_consolidation_plan(const ConsolidationPlan& plan) {
  Json out = Json::object();
  out["wallet_id"] = plan.wallet_id;
  out["input_count"] = plan.input_count;
  out["total_input_sats"] = plan.total_input_sats;
  out["estimated_fee_sats"] = plan.estimated_fee_sats;
  out["estimated_vbytes"] = plan.estimated_vbytes;
  out["fee_rate_sat_per_vb"] = plan.fee_rate_sat_per_vb;
  out["consolidated_output_sats"] = plan.consolidated_output_sats;
  out["destination_address"] = plan.destination_address;
  out["psbt_base64"] = plan.psbt_base64;
  return out;
}

}  // namespace pelto::spending
