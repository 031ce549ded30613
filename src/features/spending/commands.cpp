// The spending commands: plan a payment, plan the consolidation of small coins.
#include "dispatch/dispatcher.h"
#include "dispatch/features.h"
#include "features/spending/planning.h"

namespace pelto {
namespace {

// The strategy as its name, or as the single-key object form of an enumeration value.
Result<spending::Optimization> read_optimization(Args& args) {
  // When the key is absent, args.text is called only to produce its missing-field error, which is
  // returned unchanged.
  if (!args.has("optimization")) return args.text("optimization").take_error();
  const Json& value = args.object().at("optimization");
  std::string text;
  if (value.is_string()) text = value.get<std::string>();
  else if (value.is_object() && value.size() == 1) text = value.begin().key();
  else return args.error("optimization", "expected one of `tax`, `privacy`, `fee`, `fragmentation`");
  // A readable name that matches no strategy gets the unknown-variant error.
  auto optimization = spending::optimization_from_name(text);
  if (!optimization) {
    return args.error("optimization", "unknown variant, expected one of `tax`, `privacy`, `fee`, `fragmentation`");
  }
  return *optimization;
}

// Fields are read in order and the first bad one returns its error, before a database connection
// is taken.
Outcome plan_spend(AppState& state, Args& args) {
  spending::SpendRequest request;
  request.wallet_id = PELTO_TRY(args.text("walletId"));
  request.destination_address = PELTO_TRY(args.text("destinationAddress"));
  request.amount_sats = PELTO_TRY(args.u64("amountSats"));
  request.optimization = PELTO_TRY(read_optimization(args));
  request.fee_rate_sat_per_vb = PELTO_TRY(args.number("feeRateSatPerVb"));
  // An absent price stays empty, and the plan then reports no realized gain.
  request.price_fiat_per_btc = PELTO_TRY(args.opt_number("currentPriceFiatPerBtc"));
  auto conn = PELTO_TRY(state.connection_from_state());
  return spending::write_spend_plan(PELTO_TRY(spending::plan_spend(*conn, request)));
}

Outcome plan_consolidation(AppState& state, Args& args) {
  spending::ConsolidationRequest request;
  request.wallet_id = PELTO_TRY(args.text("walletId"));
  request.fee_rate_sat_per_vb = PELTO_TRY(args.number("feeRateSatPerVb"));
  // When maxInputs is absent, the number of inputs is not capped.
  request.max_inputs = PELTO_TRY(args.opt_u64("maxInputs"));
  auto conn = PELTO_TRY(state.connection_from_state());
  return spending::write_consolidation_plan(PELTO_TRY(spending::plan_consolidation(*conn, request)));
}

}  // namespace

std::vector<Command> spending_commands() {
  return {
      {"plan_spend", RunMode::Sync, plan_spend},
      {"plan_consolidation", RunMode::Sync, plan_consolidation},
  };
}

}  // namespace pelto
