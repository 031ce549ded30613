#include "features/spending/planning.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <variant>

#include "bitcoin/descriptors.h"
#include "bitcoin/psbt.h"
#include "bitcoin/secret_screen.h"
#include "features/spending/signing_metadata.h"

namespace pelto::spending {

namespace {

constexpr const char* kWalletNetwork = "SELECT network FROM wallets WHERE id = ?1";
constexpr const char* kWalletName = "SELECT name FROM wallets WHERE id = ?1";
constexpr const char* kWalletSource = "SELECT source_type FROM wallets WHERE id = ?1";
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
constexpr const char* kSpendableCoins =
    "SELECT a.address AS coin_address, u.* FROM utxos u LEFT JOIN addresses a ON a.id = u.address_id "
    "WHERE u.wallet_id = ?1 AND +u.spent = 0 AND +u.is_frozen = 0 AND NOT " PELTO_YOUNG_COINBASE;
// Every unspent coin of the wallet, frozen or not, with whether it is a young coinbase in the first column.
constexpr const char* kUnspentCoins =
    "SELECT " PELTO_YOUNG_COINBASE " AS young_coinbase, u.* FROM utxos u WHERE u.wallet_id = ?1 AND +u.spent = 0";
constexpr const char* kSmallCoins =
    "SELECT u.* FROM utxos u WHERE u.wallet_id = ?1 AND +u.spent = 0 AND +u.is_frozen = 0\n"
    "             AND u.amount_sats < ?3 AND NOT " PELTO_YOUNG_COINBASE " ORDER BY u.amount_sats ASC";
#undef PELTO_YOUNG_COINBASE

constexpr const char* kInsufficient =
    "insufficient spendable (unfrozen) balance in this wallet to cover amount plus fee";

// How a wallet without a signing origin gets one, as it was added: a descriptor is pasted again with the
// origins written into it, an extended key is added again with the dialog's fingerprint and path.
std::string again_with_origin(std::string_view source_type) {
  if (source_type == "descriptor")
    return "again from its descriptor with each key's origin in brackets ([fingerprint/path]xpub…)";
  return std::string(bitcoin::kAgainWithOrigin);
}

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

Result<CoinsWithAddresses> load_spendable_coins(db::Connection& conn, const std::string& wallet_id) {
  auto stmt = PELTO_TRY(conn.prepare(kSpendableCoins));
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

// Why a plan cannot use one of the wallet's unspent coins, in the order a refusal names them. The first four
// keep the PSBT writer from taking the coin whatever its age or flag, so a coin is named for them before it
// is named frozen or young; no plan can ever take such a coin. A legacy coin and a watched address's are named
// for that even without a signing origin, as an origin would not make them plannable.
enum class Unusable { Legacy, AddressOnly, NoOrigin, NotOnFile, Frozen, FrozenYoung, Young };

// The kind of each descriptor text met so far, none for one that does not parse.
using DescriptorKinds = std::map<std::string, std::optional<bitcoin::DescriptorKind>, std::less<>>;

std::optional<bitcoin::DescriptorKind> kind_of(const std::string& descriptor, DescriptorKinds& kinds) {
  auto known = kinds.find(descriptor);
  if (known == kinds.end()) {
    auto parsed = bitcoin::parse_descriptor(descriptor);
    known = kinds.emplace(descriptor, parsed ? std::optional(parsed->kind) : std::nullopt).first;
  }
  return known->second;
}

// Why a coin without a signing origin cannot go into a plan. A legacy coin stays legacy whatever origin its
// wallet is given, and a watched address has no key whose origin could be given.
Unusable without_origin(db::Connection& conn, const Utxo& coin, bool address_only, DescriptorKinds& kinds) {
  if (address_only) return Unusable::AddressOnly;
  const std::optional<std::string> descriptor = coin_descriptor(conn, coin);
  const auto kind = descriptor ? kind_of(*descriptor, kinds) : std::nullopt;
  return kind && bitcoin::is_legacy_kind(*kind) ? Unusable::Legacy : Unusable::NoOrigin;
}

// True when the PSBT writer takes the coin as an input: its address is the one its descriptor produces at its
// index, and nothing else stops it.
bool writer_takes(const bitcoin::PsbtInput& input, bitcoin::Network network) {
  const std::vector<bitcoin::PsbtOutput> to_itself{{input.address, input.amount_sats, std::nullopt}};
  return std::holds_alternative<bitcoin::BuiltPsbt>(bitcoin::build_psbt({input}, to_itself, network, {}));
}

// What the signing metadata tells of one coin: the writer's reason to refuse it, or else its input, not yet
// shown to the writer.
struct WriterCheck {
  std::optional<Unusable> reason;
  std::optional<bitcoin::PsbtInput> unasked;
};

// Why the PSBT writer would refuse the coin as an input, none when it would take it. Its signing metadata
// and its descriptor's kind tell most reasons without deriving the coin's address, which would take a
// derivation per coin; a coin stored on an address its descriptor does not produce then shows only when the
// writer is asked. A young reward is asked of the writer at once, as the refusal says it waits only for
// confirmations.
WriterCheck check_for_writer(db::Connection& conn, const Utxo& coin, bool young, bool address_only,
                             bitcoin::Network network, DescriptorKinds& kinds) {
  auto input = input_signing_metadata(conn, {coin});
  if (!input) return {Unusable::NotOnFile, {}};
  const std::optional<bitcoin::SigningOrigin>& origin = input->front().origin;
  if (!origin) return {without_origin(conn, coin, address_only, kinds), {}};
  const std::optional<bitcoin::DescriptorKind> kind = kind_of(origin->descriptor, kinds);
  if (!kind) return {Unusable::NotOnFile, {}};
  if (bitcoin::is_legacy_kind(*kind)) return {Unusable::Legacy, {}};
  if (!young) return {std::nullopt, std::move(input->front())};
  if (writer_takes(input->front(), network)) return {};
  return {Unusable::NotOnFile, {}};
}

// The coins of one reason: how many, how much, and the mining rewards among them.
struct UnusableCoins {
  size_t coins = 0;
  uint64_t sats = 0;
  size_t rewards = 0;
  uint64_t reward_sats = 0;
  int64_t most_confirmations = 0;  // of the rewards
};

// What a refusal says of the wallet's unspent coins.
struct CoinSurvey {
  std::map<Unusable, UnusableCoins> groups;
  // Some coin could go into a plan, now or once unfrozen or mature.
  bool any_plannable = false;
  // Coins the strategies were given (unfrozen, not young rewards) that the writer is known to refuse.
  size_t refused_candidates = 0;
  // How the wallet was added.
  std::string source_type;
};

// Every unspent coin of the wallet, frozen and young ones too, each with the reason no plan could use it.
// Coins with an amount no transaction can carry are left out, as the strategies leave them out. Whether any
// coin could go into a plan is asked of the writer itself, coin by coin until it takes one; when it takes
// none, each coin it refused is named for that.
Result<CoinSurvey> survey_coins(db::Connection& conn, const std::string& wallet_id, bitcoin::Network network) {
  struct Seen {
    Utxo coin;
    bool young;
    WriterCheck check;
  };
  std::vector<Seen> seen;
  CoinSurvey survey;
  survey.source_type = PELTO_TRY(wallet_text(conn, kWalletSource, wallet_id));
  const bool address_only = survey.source_type == "address";
  auto stmt = PELTO_TRY(conn.prepare(kUnspentCoins));
  stmt.bind(1, wallet_id).bind(2, kCoinbaseMaturity);
  const db::RowReader row(stmt);
  DescriptorKinds kinds;
  while (PELTO_TRY(stmt.step())) {
    Utxo coin = PELTO_TRY(map_utxo_row(row));
    if (!is_plausible_amount(coin.amount_sats)) continue;
    const bool young = stmt.column_int(0) != 0;
    WriterCheck check = check_for_writer(conn, coin, young, address_only, network, kinds);
    seen.push_back({std::move(coin), young, std::move(check)});
  }

  survey.any_plannable = std::ranges::any_of(seen, [](const Seen& s) { return !s.check.reason && !s.check.unasked; });
  std::vector<Seen*> refused;
  for (Seen& s : seen) {
    if (survey.any_plannable) break;
    if (!s.check.unasked) continue;
    if (writer_takes(*s.check.unasked, network)) survey.any_plannable = true;
    else refused.push_back(&s);
  }
  if (!survey.any_plannable)
    for (Seen* s : refused) s->check.reason = Unusable::NotOnFile;

  for (const Seen& s : seen) {
    std::optional<Unusable> reason = s.check.reason;
    if (reason && !s.coin.is_frozen && !s.young) ++survey.refused_candidates;
    if (!reason && s.coin.is_frozen) reason = s.young ? Unusable::FrozenYoung : Unusable::Frozen;
    if (!reason && s.young) reason = Unusable::Young;
    if (!reason) continue;
    UnusableCoins& group = survey.groups[*reason];
    ++group.coins;
    group.sats = saturating_add(group.sats, uint64_t(s.coin.amount_sats));
    if (s.young) {
      ++group.rewards;
      group.reward_sats = saturating_add(group.reward_sats, uint64_t(s.coin.amount_sats));
      group.most_confirmations = std::max(group.most_confirmations, s.coin.confirmations);
    }
  }
  return survey;
}

// "a coin of 0.03000000 BTC", "2 coins of 50.03000000 BTC in all (a mining reward of 50.00000000 BTC among
// them)", "3 mining rewards of 150.00000000 BTC in all".
std::string coins_text(const UnusableCoins& group) {
  const auto amount = [](size_t count, uint64_t sats, const char* noun) {
    const std::string btc = bitcoin::btc_text(static_cast<int64_t>(std::min<uint64_t>(sats, INT64_MAX))) + " BTC";
    if (count == 1) return std::string("a ") + noun + " of " + btc;
    return std::to_string(count) + " " + noun + "s of " + btc + " in all";
  };
  if (group.rewards == group.coins) return amount(group.coins, group.sats, "mining reward");
  std::string text = amount(group.coins, group.sats, "coin");
  if (group.rewards > 0) text += " (" + amount(group.rewards, group.reward_sats, "mining reward") + " among them)";
  return text;
}

// "has 5 of the 100 confirmations it needs…", or for several rewards "have fewer than the 100… (the oldest
// has 97)".
std::string waits_for_confirmations(const UnusableCoins& rewards) {
  if (rewards.coins == 1) {
    return "has " + std::to_string(rewards.most_confirmations) + " of the " + std::to_string(kCoinbaseMaturity) +
           " confirmations it needs before it can be spent";
  }
  return "have fewer than the " + std::to_string(kCoinbaseMaturity) +
         " confirmations they need before they can be spent (the oldest has " +
         std::to_string(rewards.most_confirmations) + ")";
}

std::string sentence_on(Unusable reason, const UnusableCoins& group) {
  const bool one = group.coins == 1;
  const std::string coins = coins_text(group);
  switch (reason) {
    case Unusable::Legacy:
      return "No plan can use " + coins + ": " + (one ? "it is" : "they are") +
             " legacy (non-segwit), and signing devices need " +
             (one ? "its whole previous transaction" : "their whole previous transactions") +
             ", which Pelto does not put in a PSBT.";
    case Unusable::AddressOnly:
      return "No plan can use " + coins + ": this wallet watches a single address, and an address alone cannot go " +
             "into a plan, as Pelto knows no key behind it to show a signer.";
    case Unusable::NoOrigin:
      return "No plan can use " + coins +
             ": this wallet has no signing origin (master fingerprint + derivation path) for " + (one ? "it" : "them") +
             ", so Pelto cannot prove " + (one ? "it is" : "they are") + " signable.";
    case Unusable::NotOnFile:
      return "No plan can use " + coins + ": " + (one ? "it has" : "they have") +
             " no address on file that this wallet's descriptors produce.";
    case Unusable::Frozen: return coins + (one ? " is" : " are") + " frozen.";
    // Unfreezing it alone does not make it usable.
    case Unusable::FrozenYoung:
      return coins + (one ? " is" : " are") + " frozen, and " + waits_for_confirmations(group) + ".";
    case Unusable::Young: return coins + " " + waits_for_confirmations(group) + ".";
  }
  return {};
}

// A sentence for each reason some of the wallet's unspent coins gave no plan, each with its coins' amounts.
std::string sentences_on(const CoinSurvey& survey) {
  std::string text;
  for (const auto& [reason, group] : survey.groups) {
    std::string sentence = sentence_on(reason, group);
    sentence[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(sentence[0])));
    text += " " + sentence;
  }
  return text;
}

// A refusal for want of coins, followed by what the survey found. Only a reward the writer takes is said to
// wait for confirmations: waiting makes no other coin usable.
std::string with_unusable_coins(std::string refusal, const CoinSurvey& survey) {
  if (survey.groups.empty()) return refusal;
  if (!refusal.ends_with('.')) refusal += ".";
  return refusal + sentences_on(survey);
}

// The refusal of a wallet none of whose coins any plan could take: said first, as no amount, fee rate,
// freeze, cost basis or wait would help, and followed only by what can. Another wallet made from the same keys
// with their origin helps coins that lack only that.
std::string no_plannable_coin(const CoinSurvey& survey) {
  size_t coins = 0;
  for (const auto& [reason, group] : survey.groups) coins += group.coins;
  std::string text = "None of this wallet's coins can go into a plan: no amount, fee rate, freeze, cost basis or wait "
                     "changes that." + sentences_on(survey) +
                     (coins == 1 ? " Spend it with the wallet software that holds its keys"
                                 : " Spend them with the wallet software that holds their keys");
  if (survey.groups.contains(Unusable::NoOrigin))
    text += "; a coin without a signing origin can go into a plan once the wallet is added " +
            again_with_origin(survey.source_type);
  return text + ".";
}

// The refusal when the wallet has coins and no plan could take any of them, else none.
std::optional<std::string> refusal_without_plannable_coin(const CoinSurvey& survey) {
  if (survey.any_plannable || survey.groups.empty()) return std::nullopt;
  return no_plannable_coin(survey);
}

// Fails with that refusal when no coin of the wallet could go into any plan. Asked before a refusal whose advice
// (another amount, fee rate or change address, a freeze, a wallet with an origin) would otherwise lead nowhere.
Status unless_no_plannable_coin(db::Connection& conn, const std::string& wallet_id, bitcoin::Network network) {
  const CoinSurvey survey = PELTO_TRY(survey_coins(conn, wallet_id, network));
  if (auto none = refusal_without_plannable_coin(survey)) return fail(*none);
  return {};
}

// The strategy's refusal for want of coins. It says first when no coin of the wallet could go into any plan;
// otherwise it names the coins no plan could use, and the lowest-tax one counts as spendable only coins a plan
// could take.
Result<std::string> want_of_coins(db::Connection& conn, const SpendRequest& request, bitcoin::Network network,
                                  const std::vector<Utxo>& coins, size_t candidates, std::string refusal) {
  const CoinSurvey survey = PELTO_TRY(survey_coins(conn, request.wallet_id, network));
  if (auto none = refusal_without_plannable_coin(survey)) return *none;
  const bool any_basis = std::ranges::any_of(
      coins, [](const Utxo& c) { return is_plausible_amount(c.amount_sats) && has_cost_basis(c); });
  if (request.optimization == Optimization::Tax && !any_basis)
    refusal = needs_cost_basis_text(candidates - std::min(candidates, survey.refused_candidates));
  return with_unusable_coins(std::move(refusal), survey);
}

// The writer's PSBT or its refusal. A legacy input is refused with advice to freeze it and plan again, and an
// input without a signing origin with advice to add the wallet again with one; both lead nowhere when no coin of
// the wallet could go into a plan, and then that is said instead. The writer asks for the origin before it
// looks at the script, so a legacy input without one is named legacy here: an origin would not help it.
Result<bitcoin::BuiltPsbt> built_or_refused(db::Connection& conn, const std::string& wallet_id,
                                            bitcoin::Network network, const std::vector<Utxo>& coins,
                                            bitcoin::PsbtBuildResult built) {
  auto* error = std::get_if<bitcoin::PsbtBuildError>(&built);
  if (!error) return std::get<bitcoin::BuiltPsbt>(std::move(built));
  if (error->kind == bitcoin::PsbtErrorKind::LegacyInput || error->kind == bitcoin::PsbtErrorKind::UnsignableInput)
    PELTO_CHECK(unless_no_plannable_coin(conn, wallet_id, network));
  if (error->kind == bitcoin::PsbtErrorKind::UnsignableInput) {
    const auto coin = std::ranges::find_if(
        coins, [&](const Utxo& c) { return c.txid == error->subject && c.vout == int64_t{error->vout}; });
    DescriptorKinds kinds;
    if (coin != coins.end() && without_origin(conn, *coin, false, kinds) == Unusable::Legacy)
      return fail(bitcoin::format_psbt_build_error({bitcoin::PsbtErrorKind::LegacyInput, error->subject, error->vout}));
    error->reason = again_with_origin(PELTO_TRY(wallet_text(conn, kWalletSource, wallet_id)));
  }
  return bitcoin::psbt_error_text(std::move(built));
}

}  // namespace

Result<SpendPlan> plan_spend(db::Connection& conn, const SpendRequest& request) {
  const auto network = bitcoin::parse_network(PELTO_TRY(wallet_text(conn, kWalletNetwork, request.wallet_id)));
  const CoinsWithAddresses spendable = PELTO_TRY(load_spendable_coins(conn, request.wallet_id));
  const std::vector<Utxo>& coins = spendable.coins;
  const std::vector<CoinCandidate> candidates = coin_candidates(coins, spendable.addresses);
  // Every strategy refuses only for want of coins (the lowest-tax one with its own text).
  Result<std::optional<CoinSelection>> ran = run_strategy(request, candidates, coins);
  if (!ran.ok() || !*ran) {
    return fail(PELTO_TRY(
        want_of_coins(conn, request, network, coins, candidates.size(), ran.ok() ? kInsufficient : ran.error())));
  }
  const std::optional<CoinSelection>& found = *ran;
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
    if (auto refusal = bitcoin::screen_secret_value(request.destination_address)) return fail(*refusal);
    return estimate.take_error();
  }
  const double vbytes = *estimate;
  PELTO_CHECK(check_not_dust(request.destination_address, request.amount_sats, network, "an amount"));

  const uint64_t fee = fee_for_vbytes(vbytes, request.fee_rate_sat_per_vb);
  if (!pays_amount_and_fee(total, vbytes, request.amount_sats, request.fee_rate_sat_per_vb)) {
    PELTO_CHECK(unless_no_plannable_coin(conn, request.wallet_id, network));
    return fail("selected inputs can't cover amount plus fee — lower the amount or fee rate");
  }
  const uint64_t change_sats = total - request.amount_sats - fee;

  outputs.resize(1);
  const bool has_change_output = change_sats >= kMinChangeSats;
  if (has_change_output) {
    if (!change) {
      // A coin no signer can sign (a single-address wallet's) is the real obstacle, and no sync finds an
      // address for it: the builder names that coin first.
      PELTO_CHECK(built_or_refused(conn, request.wallet_id, network, chosen,
                                   bitcoin::build_psbt(inputs, outputs, network, wallet_name)));
      return fail("no unused address on file to receive change — sync this wallet first, or spend an amount that "
                  "leaves no change");
    }
    outputs.push_back({change->destination.address, change_sats, change->destination.origin});
  }
  const bitcoin::BuiltPsbt built = PELTO_TRY(built_or_refused(
      conn, request.wallet_id, network, chosen, bitcoin::build_psbt(inputs, outputs, network, wallet_name)));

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
  // Neither destination text helps a wallet none of whose coins could go into a plan.
  if (!destination || !destination->destination.origin)
    PELTO_CHECK(unless_no_plannable_coin(conn, request.wallet_id, network));
  if (!destination) {
    return fail("no unused address to consolidate into: this wallet has no change descriptor and no unused receive "
                "address on file. Pelto will not pay a consolidation to an address that already holds coins");
  }
  if (!destination->destination.origin) {
    return fail("the destination address has no key origin (the wallet's descriptor has no [fingerprint/path]), so a "
                "signer would show it as an external send. Add the wallet " +
                again_with_origin(PELTO_TRY(wallet_text(conn, kWalletSource, request.wallet_id))));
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
  const bitcoin::BuiltPsbt built = PELTO_TRY(built_or_refused(
      conn, request.wallet_id, network, coins, bitcoin::build_psbt(inputs, outputs, network, wallet_name)));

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
