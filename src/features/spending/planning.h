// The spend and consolidation planners: from a wallet's spendable coins to an unsigned PSBT with its fee,
// change and explanation. They only read the database and store nothing; every request plans afresh.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "features/spending/selection.h"
#include "util/json.h"
#include "util/result.h"

namespace pelto::spending {

// Change below this is not paid out: it is left to the miners as part of the fee.
inline constexpr uint64_t kMinChangeSats = 546;
// Consolidation merges coins below this amount.
inline constexpr int64_t kConsolidationBelowSats = 100'000;
// A coinbase output can be spent from this many confirmations on; neither planner takes one younger.
inline constexpr int64_t kCoinbaseMaturity = 100;

struct SpendRequest {
  std::string wallet_id;
  std::string destination_address;
  uint64_t amount_sats = 0;
  Optimization optimization = Optimization::Privacy;
  double fee_rate_sat_per_vb = 0;
  std::optional<double> price_fiat_per_btc;
};

struct SpendPlan {
  std::vector<std::string> selected_utxo_ids;
  uint64_t total_input_sats = 0;
  uint64_t send_amount_sats = 0;
  uint64_t estimated_fee_sats = 0;
  uint64_t change_sats = 0;
  std::optional<double> estimated_realized_gain_fiat;
  Optimization optimization = Optimization::Privacy;
  std::string psbt_base64;
  std::optional<std::string> change_address;
  std::string selection_note;
};

// Chooses among the wallet's unfrozen unspent coins (no coinbase short of its 100th confirmation) by the
// strategy, finds change (first unused change address, the next change address, the first unused receive
// address; never one that already received), checks the finer fee estimate, drops change under 546 sats
// into the fee and builds the PSBT. Fails with the first failing step's text: the wallet's database text
// ("Query returned no rows" for an unknown wallet), the strategy's or "insufficient spendable (unfrozen)
// balance…" (either followed by a sentence with the amounts for each kind of the wallet's coins no plan
// could use: legacy coins, coins without a signing origin or without an address the wallet's descriptors
// produce, frozen coins, frozen young mining rewards, young mining rewards; the lowest-tax one counting as
// spendable only coins a plan could take), the signing-metadata and address texts, a destination amount
// below its dust limit, "selected inputs can't cover…", "no unused address on file to receive change…"
// (once the PSBT writer has taken the inputs), and the PSBT writer's texts. A wallet holding coins of which
// no plan could take any (legacy, a single watched address, without a signing origin, off its descriptors)
// is refused for that ("None of this wallet's coins can go into a plan…") in place of the strategy's text,
// "selected inputs can't cover…" or the writer's legacy-input and no-origin ones, which would advise
// another amount, freezing, cost basis or an origin to no end; an origin is advised only for coins that
// lack nothing else. A legacy input without an origin is refused as legacy, not for its origin.
Result<SpendPlan> plan_spend(db::Connection& conn, const SpendRequest& request);
// The 11 keys of the answer, in order.
Json write_spend_plan(const SpendPlan& plan);

struct ConsolidationRequest {
  std::string wallet_id;
  double fee_rate_sat_per_vb = 0;
  std::optional<uint64_t> max_inputs;
};

struct ConsolidationPlan {
  std::string wallet_id;
  size_t input_count = 0;
  uint64_t total_input_sats = 0;
  uint64_t estimated_fee_sats = 0;
  double estimated_vbytes = 0;
  double fee_rate_sat_per_vb = 0;
  uint64_t consolidated_output_sats = 0;
  std::string destination_address;
  std::string psbt_base64;
};

// Merges the unfrozen unspent coins under 100,000 sats (smallest first, at most max_inputs; no coinbase
// short of its 100th confirmation) into one unused address of the wallet with a key origin, the fee taken
// from that output. Fails with "fewer than 2 consolidation-eligible UTXOs…", the two destination texts,
// "estimated fee exceeds total value of selected UTXOs", an output below its dust limit, or the metadata,
// address and PSBT writer's texts. A wallet no plan can use is refused as plan_spend refuses it, before
// either destination text.
Result<ConsolidationPlan> plan_consolidation(db::Connection& conn, const ConsolidationRequest& request);
// The 9 keys of the answer, in order.
Json write_consolidation_plan(const ConsolidationPlan& plan);

}  // namespace pelto::spending
