#include <gtest/gtest.h>

#include <string_view>
#include <tuple>

#include "bitcoin/descriptors.h"
#include "features/spending/signing_metadata.h"
#include "support/chain_db.h"
#include "support/electrum_fixture.h"
#include "support/test_keys.h"
#include "support/wallet_db.h"
#include "util/base64.h"

namespace pelto::testing {
namespace {

constexpr const char* kXpub =
    "xpub6ERApfZwUNrhLCkDtcHTcxd75RbzS1ed54G1LkBUHQVHQKqhMkhgbmJbZRkrgZw4koxb5JaHWkY4ALHY2grBGRjaDMzQLcgJvLJuZZvRcEL";
constexpr const char* kTo = "bc1qw508d6qejxtdg4y5r3zarvary0c5xw7kv8f3t4";
constexpr const char* kTxid = "0f715baf5d4c2ed329785cef29e562f73488c8a2bb9dbc5700b361d54b9b0554";

std::string descriptor(int chain, bool origin = true) {
  return std::string("wpkh(") + (origin ? "[d34db33f/84h/0h/0h]" : "") + kXpub + "/" + std::to_string(chain) + "/*)";
}

std::string address_of(const std::string& text, uint32_t index) {
  auto d = bitcoin::parse_descriptor(text);
  return bitcoin::derive_at(*d, index, bitcoin::Network::Mainnet)->address;
}

std::string q(const std::optional<std::string>& v) { return v ? "'" + *v + "'" : "NULL"; }

class Planning : public WalletDb {
 protected:
  // A wallet; change descriptor optional.
  void wallet(const std::string& id, std::optional<std::string> receive, std::optional<std::string> change,
              const std::string& source = "descriptor") {
    exec("INSERT INTO wallets (id, name, custody_type, source_type, descriptor, change_descriptor, network) VALUES ('" +
         id + "', 'Wallet " + id + "', 'cold_storage', '" + source + "', " + q(receive) + ", " + q(change) +
         ", 'bitcoin')");
  }
  // An address row of the wallet's descriptor (chain 0 external, 1 internal) at an index.
  std::string address(const std::string& wallet_id, int chain, uint32_t index, bool used, bool origin = true) {
    return on_file(wallet_id, address_of(descriptor(chain, origin), index), chain, index, used);
  }
  std::string on_file(const std::string& wallet_id, const std::string& text, int chain, uint32_t index, bool used) {
    const std::string id = wallet_id + "-" + std::to_string(chain) + "-" + std::to_string(index);
    exec("INSERT INTO addresses (id, wallet_id, address, keychain, address_index, is_used) VALUES ('" + id + "', '" +
         wallet_id + "', '" + text + "', '" + (chain ? "internal" : "external") + "', " + std::to_string(index) + ", " +
         (used ? "1" : "0") + ")");
    return id;
  }
  void coin(const std::string& id, const std::string& wallet_id, const std::optional<std::string>& address_id,
            int64_t amount, const std::string& extra_columns = "", const std::string& extra_values = "") {
    exec("INSERT INTO utxos (id, wallet_id, address_id, txid, vout, amount_sats" + extra_columns + ") VALUES ('" + id +
         "', '" + wallet_id + "', " + q(address_id) + ", '" + kTxid + "', " + std::to_string(next_vout_++) + ", " +
         std::to_string(amount) + extra_values + ")");
  }
  Json spend(const std::string& wallet_id, uint64_t amount, const char* strategy = "fee", double rate = 1,
             const char* to = kTo) {
    return {{"walletId", wallet_id}, {"destinationAddress", to}, {"amountSats", amount},
            {"optimization", strategy}, {"feeRateSatPerVb", rate}};
  }
  // A coin paid by a transaction of its own, both stored as the sync stores them with the tip at height
  // 1,000: a coinbase is an incoming transaction with fee 0 and a block height; a fee the server could not
  // show is NULL.
  void paid_coin(const std::string& id, const std::string& wallet_id, const std::string& address_id, int64_t amount,
                 std::optional<int64_t> fee, int64_t confirmations, const std::string& extra_columns = "",
                 const std::string& extra_values = "") {
    std::string txid = std::to_string(++next_vout_);
    txid.insert(0, 64 - txid.size(), 'c');
    const std::string height = std::to_string(1'001 - confirmations);
    exec("INSERT INTO transactions (id, wallet_id, txid, fee_sats, block_height, confirmations, direction, "
         "amount_sats) VALUES ('t-" + id + "', '" + wallet_id + "', '" + txid + "', " +
         (fee ? std::to_string(*fee) : "NULL") + ", " + height + ", " + std::to_string(confirmations) +
         ", 'incoming', " + std::to_string(amount) + ")");
    exec("INSERT INTO utxos (id, wallet_id, address_id, txid, vout, amount_sats, confirmations, block_height" +
         extra_columns + ") VALUES ('" + id + "', '" + wallet_id + "', '" + address_id + "', '" + txid + "', 0, " +
         std::to_string(amount) + ", " + std::to_string(confirmations) + ", " + height + extra_values + ")");
  }
  int next_vout_ = 0;
  // A standard wallet "w" with both descriptors and two used receive addresses.
  void standard_wallet() {
    wallet("w", descriptor(0), descriptor(1));
    coin("c1", "w", address("w", 0, 0, true), 100'000);
    coin("c2", "w", address("w", 0, 1, true), 40'000);
  }
};

// Size of one wpkh input with a wpkh destination and a wpkh change output: 10.5 + 68 + 31 + 31.
constexpr uint64_t kOneInFee = 141;

TEST_F(Planning, ChangeGoesToTheFirstUnusedChangeAddressThenTheNextDerivedOne) {
  standard_wallet();
  // No change address on file: the change chain's index 0 is derived.
  Json plan = ok("plan_spend", spend("w", 50'000));
  EXPECT_EQ(plan["change_address"], address_of(descriptor(1), 0));
  EXPECT_EQ(plan["selected_utxo_ids"], Json::array({"c1"}));
  EXPECT_EQ(plan["estimated_fee_sats"], kOneInFee);
  EXPECT_EQ(plan["change_sats"], 100'000 - 50'000 - kOneInFee);
  EXPECT_EQ(plan["selection_note"], "Fee: 1 input, ~140 vB (fewest inputs, largest first; heuristic sizes, no fee API)");
  // Two plans in a row propose the same derived address; with change indexes 0 to 4 on file it is index 5.
  EXPECT_EQ(ok("plan_spend", spend("w", 50'000))["change_address"], plan["change_address"]);
  for (uint32_t i = 0; i < 5; ++i) address("w", 1, i, true);
  EXPECT_EQ(ok("plan_spend", spend("w", 50'000))["change_address"], address_of(descriptor(1), 5));
  // An unused change address on file wins, the lowest index first.
  address("w", 1, 8, false);
  address("w", 1, 6, false);
  EXPECT_EQ(ok("plan_spend", spend("w", 50'000))["change_address"], address_of(descriptor(1), 6));

  // Every key of the answer, in order.
  std::vector<std::string> keys;
  for (auto it = plan.begin(); it != plan.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"selected_utxo_ids", "input_count", "total_input_sats", "send_amount_sats",
                                            "estimated_fee_sats", "change_sats", "estimated_realized_gain_fiat",
                                            "optimization", "psbt_base64", "change_address", "selection_note"}));
}

TEST_F(Planning, DustChangeIsLeftToTheFee) {
  standard_wallet();
  // 545 sats of change: no change output, the fee takes it.
  Json dropped = ok("plan_spend", spend("w", 100'000 - kOneInFee - 545));
  EXPECT_EQ(dropped["change_sats"], 0);
  EXPECT_TRUE(dropped["change_address"].is_null());
  EXPECT_EQ(dropped["estimated_fee_sats"], kOneInFee + 545);
  Json kept = ok("plan_spend", spend("w", 100'000 - kOneInFee - 546));
  EXPECT_EQ(kept["change_sats"], 546);
  EXPECT_EQ(kept["estimated_fee_sats"], kOneInFee);
  // Fee rate 0: no fee, all the rest is change.
  EXPECT_EQ(ok("plan_spend", spend("w", 60'000, "fee", 0))["change_sats"], 40'000);
}

constexpr const char* kInsufficient =
    "insufficient spendable (unfrozen) balance in this wallet to cover amount plus fee";
constexpr const char* kNoChangeAddress =
    "no unused address on file to receive change — sync this wallet first, or spend an amount that leaves no change";
constexpr const char* kNoConsolidationAddress =
    "no unused address to consolidate into: this wallet has no change descriptor and no unused receive address on "
    "file. Pelto will not pay a consolidation to an address that already holds coins";
// The opening of a refusal when no coin of the wallet could go into any plan.
constexpr const char* kNoPlannableCoin =
    "None of this wallet's coins can go into a plan: no amount, fee rate, freeze, cost basis or wait changes that. ";
// What such a refusal says of a single watched address holding one coin of 0.001 BTC.
constexpr const char* kAddressAlone =
    "No plan can use a coin of 0.00100000 BTC: this wallet watches a single address, and an address alone cannot go "
    "into a plan, as Pelto knows no key behind it to show a signer. Spend it with the wallet software that holds its "
    "keys.";

TEST_F(Planning, WalletWithoutChangeDescriptorFallsBackToReceiveAddresses) {
  wallet("r", descriptor(0), std::nullopt);
  coin("c", "r", address("r", 0, 0, true), 100'000);
  // Nothing unused on file: change has nowhere to go.
  EXPECT_EQ(err("plan_spend", spend("r", 50'000)), kNoChangeAddress);
  // The first unused receive address on file takes it.
  address("r", 0, 3, false);
  Json plan = ok("plan_spend", spend("r", 50'000));
  EXPECT_EQ(plan["change_address"], address_of(descriptor(0), 3));
  EXPECT_EQ(plan["selection_note"],
            "Fee: 1 input, ~140 vB (fewest inputs, largest first; heuristic sizes, no fee API); change goes to a "
            "receive-chain address (no change-chain address on file) — only one spendable UTXO, so Fee and Privacy "
            "give the same plan");
}

// A descriptor without a range names one script, which the sync puts on file as index 0 once it is paid:
// any "next" address derived from it is that same script again.
std::string fixed(int chain, int index) {
  return std::string("wpkh([d34db33f/84h/0h/0h]") + kXpub + "/" + std::to_string(chain) + "/" + std::to_string(index) +
         ")";
}

TEST_F(Planning, ChangeAndConsolidationNeverGoToAnAddressAlreadyUsed) {
  const std::string receive = address_of(fixed(0, 1), 0), change = address_of(fixed(1, 3), 0);
  wallet("fixed", fixed(0, 1), std::nullopt);
  const std::string f = on_file("fixed", receive, 0, 0, true);
  wallet("both", fixed(0, 1), fixed(1, 3));
  const std::string b = on_file("both", receive, 0, 0, true);
  const std::string bc = on_file("both", change, 1, 0, true);
  wallet("fresh", fixed(0, 1), fixed(1, 3));
  const std::string r = on_file("fresh", receive, 0, 0, true);
  // A change address on file marked unused, yet holding the very coins being spent.
  wallet("marked", descriptor(0), descriptor(1));
  const std::string m = address("marked", 1, 2, false);
  for (const auto& [wallet_id, big, small] : {std::tuple{"fixed", f, f}, std::tuple{"both", b, bc},
                                              std::tuple{"fresh", r, r}, std::tuple{"marked", m, m}}) {
    coin(std::string(wallet_id) + "-big", wallet_id, big, 100'000);
    coin(std::string(wallet_id) + "-5k", wallet_id, small, 5'000);
    coin(std::string(wallet_id) + "-6k", wallet_id, small, 6'000);
  }
  struct Case {
    const char* name;
    const char* wallet;
    std::string destination;  // empty: none
  } cases[] = {
      {"fixed receive paid, no change descriptor", "fixed", ""},
      {"fixed change paid", "both", ""},
      {"fixed change never paid", "fresh", change},
      {"unused-marked change address of the inputs", "marked", address_of(descriptor(1), 3)},
  };
  const Json consolidate = {{"feeRateSatPerVb", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json args = consolidate;
    args["walletId"] = c.wallet;
    if (c.destination.empty()) {
      EXPECT_EQ(err("plan_spend", spend(c.wallet, 50'000)), kNoChangeAddress);
      // Change under 546 sats needs no address: 10.5 + 68 + 31 = 109.5 vB, fee 110, 100 sats left to the fee.
      EXPECT_EQ(ok("plan_spend", spend(c.wallet, 100'000 - 110 - 100))["estimated_fee_sats"], 210);
      EXPECT_EQ(err("plan_consolidation", args), kNoConsolidationAddress);
    } else {
      EXPECT_EQ(ok("plan_spend", spend(c.wallet, 50'000))["change_address"], c.destination);
      EXPECT_EQ(ok("plan_consolidation", args)["destination_address"], c.destination);
    }
  }
}

// A coinbase output is refused by every node until it has 100 confirmations: no strategy and no
// consolidation may take one younger. Each strategy's first choice below is a young coinbase.
TEST_F(Planning, ImmatureCoinbaseIsNeverChosen) {
  wallet("m", descriptor(0), descriptor(1));
  const std::string basis = ", acquisition_cost_fiat, acquisition_date";
  paid_coin("young", "m", address("m", 0, 0, true), 50'0000'0000, 0, 5, basis, ", 1, '2020-01-01'");
  paid_coin("almost", "m", address("m", 0, 1, true), 5000'0000, 0, 99, basis, ", 1000000, '2020-01-01'");
  paid_coin("mature", "m", address("m", 0, 2, true), 25'0000'0000, 0, 100, basis, ", 100, '2020-01-01'");
  paid_coin("fee unknown", "m", address("m", 0, 3, true), 1'0000'0000, std::nullopt, 2, basis, ", 500, '2020-01-01'");
  // Every refusal for want of coins names the young rewards left out, whether or not they would have paid.
  const std::string young =
      "2 mining rewards of 50.50000000 BTC in all have fewer than the 100 confirmations they need before they can be "
      "spent (the oldest has 99).";
  const std::string refused = std::string(kInsufficient) + ". " + young;
  const std::string tax_refused =
      "the 2 coin(s) with cost basis can't cover this amount plus fee; 0 coin(s) have no basis recorded. Add basis on "
      "the Coins page or lower the amount. " + young;
  struct Case {
    const char* strategy;
    uint64_t amount;
    std::vector<std::string> chosen;  // empty: refused with `refusal`
    std::string refusal;
  } cases[] = {
      {"fee", 4000'0000, {"mature"}, ""},
      {"privacy", 4000'0000, {"fee unknown"}, ""},
      {"fragmentation", 4000'0000, {"fee unknown"}, ""},
      {"tax", 4000'0000, {"fee unknown"}, ""},
      {"fee", 30'0000'0000, {}, refused},
      {"privacy", 76'0000'0000, {}, refused},
      {"fragmentation", 76'5000'0000, {}, refused},
      {"fee", 100'0000'0000, {}, refused},
      {"tax", 30'0000'0000, {}, tax_refused},
      {"tax", 100'0000'0000, {}, tax_refused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.strategy) + " " + std::to_string(c.amount));
    if (c.chosen.empty()) {
      EXPECT_EQ(err("plan_spend", spend("m", c.amount, c.strategy)), c.refusal);
    } else {
      EXPECT_EQ(ok("plan_spend", spend("m", c.amount, c.strategy))["selected_utxo_ids"], Json(c.chosen));
    }
  }
  // The coin list still shows them all.
  EXPECT_EQ(ok("list_utxos", {{"filter", {{"wallet_id", "m"}}}}).size(), 4u);

  wallet("s", descriptor(0), descriptor(1));
  paid_coin("small young", "s", address("s", 0, 0, true), 30'000, 0, 5);
  paid_coin("small paid", "s", address("s", 0, 1, true), 5'000, 200, 3);
  paid_coin("small paid too", "s", address("s", 0, 2, true), 7'000, 200, 3);
  Json merged = ok("plan_consolidation", {{"walletId", "s"}, {"feeRateSatPerVb", 1}});
  EXPECT_EQ(merged["input_count"], 2);
  EXPECT_EQ(merged["total_input_sats"], 12'000);

  // A coinbase whose block came while the scan ran, or whose proof the server did not give, is stored
  // unconfirmed: younger still.
  wallet("u", descriptor(0), descriptor(1));
  paid_coin("unconfirmed coinbase", "u", address("u", 0, 0, true), 50'0000'0000, 0, 0);
  exec("UPDATE transactions SET block_height = NULL WHERE wallet_id = 'u'");
  exec("UPDATE utxos SET block_height = NULL WHERE wallet_id = 'u'");
  paid_coin("paid", "u", address("u", 0, 1, true), 1'0000'0000, 200, 3);
  EXPECT_EQ(ok("plan_spend", spend("u", 5000'0000, "fee"))["selected_utxo_ids"], Json({"paid"}));
}

// A refusal for want of coins goes on to say which of the wallet's coins no plan could use, why, and how
// much. A young mining reward is said to wait for its confirmations only when the PSBT writer will take it
// once mature; a legacy coin (pkh, sh(multi)) or one without a signing origin is named for that, whatever its
// age, and a wallet holding only such coins is refused for that alone, whatever the strategy. Each wallet
// holds a mature coin of 0.03 BTC and one young coinbase of 5 confirmations; the lowest-tax strategy counts
// only coins with a cost basis.
TEST_F(Planning, RefusalForWantOfCoinsNamesTheCoinsNoPlanCouldUse) {
  const std::string x = kXpub;
  const std::string young_reward =
      "A mining reward of 50.00000000 BTC has 5 of the 100 confirmations it needs before it can be spent.";
  const std::string none = "None of this wallet's coins can go into a plan: no amount, fee rate, freeze, cost basis or "
                           "wait changes that. ";
  const std::string legacy =
      none + "No plan can use 2 coins of 50.03000000 BTC in all (a mining reward of 50.00000000 BTC among them): they "
             "are legacy (non-segwit), and signing devices need their whole previous transactions, which Pelto does "
             "not put in a PSBT. Spend them with the wallet software that holds their keys.";
  struct Young {
    const char* name;
    std::string descriptor;  // empty: the wallet holds no young coin
    int64_t amount;
    bool basis;
    std::string named;  // empty: nothing added to the refusal
    bool alone = false;  // `named` is the whole refusal
  } youngs[] = {
      {"none", "", 0, false, ""},
      {"segwit without basis", descriptor(0), 50'0000'0000, false, young_reward},
      {"segwit with basis, too small to pay", descriptor(0), 1'000'000, true,
       "A mining reward of 0.01000000 BTC has 5 of the 100 confirmations it needs before it can be spent."},
      {"taproot with basis", "tr([d34db33f/86h/0h/0h]" + x + "/0/*)", 50'0000'0000, true, young_reward},
      {"legacy pkh with basis", "pkh([d34db33f/44h/0h/0h]" + x + "/0/*)", 50'0000'0000, true, legacy, true},
      {"legacy sh(multi) with basis", "sh(multi(1,[d34db33f/45h/0h/0h]" + x + "/0/*))", 50'0000'0000, true, legacy,
       true},
      {"without key origin, with basis", "wpkh(" + x + "/0/*)", 50'0000'0000, true,
       none + "No plan can use 2 coins of 50.03000000 BTC in all (a mining reward of 50.00000000 BTC among them): "
              "this wallet has no signing origin (master fingerprint + derivation path) for them, so Pelto cannot "
              "prove they are signable. Spend them with the wallet software that holds their keys; a coin without a "
              "signing origin can go into a plan once the wallet is added again from its descriptor with each key's "
              "origin in brackets ([fingerprint/path]xpub…).",
       true},
  };
  const std::string basis = ", acquisition_cost_fiat, acquisition_date";
  const std::string needs_basis =
      "\"Lowest tax impact\" needs cost basis, and none of this wallet's 1 spendable coin(s) has one. Add it on the "
      "Coins page.";
  const std::string cannot_cover =
      "the 1 coin(s) with cost basis can't cover this amount plus fee; 0 coin(s) have no basis recorded. Add basis on "
      "the Coins page or lower the amount.";
  // 50.02 BTC: more than the mature coin, less than it and a 50 BTC reward together.
  constexpr uint64_t kBoth = 50'0200'0000;
  struct Refusal {
    const char* strategy;
    uint64_t amount;
    bool mature_basis;
    std::string text;
  } refusals[] = {
      {"privacy", 1'0000'0000, false, kInsufficient},
      {"fee", kBoth, false, kInsufficient},
      {"fragmentation", kBoth, false, kInsufficient},
      {"tax", 1'000'000, false, needs_basis},
      {"tax", kBoth, true, cannot_cover},
  };
  int n = 0;
  for (const Young& y : youngs) {
    for (const Refusal& r : refusals) {
      SCOPED_TRACE(std::string(y.name) + " / " + r.strategy + " " + std::to_string(r.amount));
      const std::string id = std::string("y").append(std::to_string(n++));
      const std::string text = y.descriptor.empty() ? descriptor(0) : y.descriptor;
      wallet(id, text, std::nullopt);
      paid_coin(id + "-mature", id, on_file(id, address_of(text, 0), 0, 0, true), 3'000'000, 200, 3,
                r.mature_basis ? basis : "", r.mature_basis ? ", 90, '2020-01-01'" : "");
      if (!y.descriptor.empty()) {
        paid_coin(id + "-young", id, on_file(id, address_of(text, 1), 0, 1, true), y.amount, 0, 5,
                  y.basis ? basis : "", y.basis ? ", 1000, '2024-01-01'" : "");
      }
      const std::string expected =
          y.alone ? y.named : y.named.empty() ? r.text : r.text + (r.text.ends_with('.') ? " " : ". ") + y.named;
      EXPECT_EQ(err("plan_spend", spend(id, r.amount, r.strategy)), expected);
    }
  }
}

// Frozen coins are named, unless the writer refuses them anyway, and a frozen young reward as frozen and
// young; rewards are summed, with the oldest one's confirmations; a coin without an address row, or a young
// reward whose address its descriptor does not produce, is named for that.
TEST_F(Planning, RefusalNamesFrozenCoinsSeveralRewardsAndCoinsOffTheDescriptors) {
  const std::string frozen = ", is_frozen", yes = ", 1";
  wallet("f", descriptor(0), std::nullopt);
  paid_coin("f-mature", "f", address("f", 0, 0, true), 3'000'000, 200, 3);
  paid_coin("f-frozen", "f", address("f", 0, 1, true), 50'000'000, 200, 3, frozen, yes);
  paid_coin("f-frozen reward", "f", address("f", 0, 2, true), 12'5000'0000, 0, 40, frozen, yes);
  paid_coin("f-young", "f", address("f", 0, 3, true), 50'0000'0000, 0, 5);
  paid_coin("f-older", "f", address("f", 0, 4, true), 25'0000'0000, 0, 97);
  const std::string pkh = "pkh([d34db33f/44h/0h/0h]" + std::string(kXpub) + "/0/*)";
  wallet("p", pkh, std::nullopt);
  paid_coin("p-frozen", "p", on_file("p", address_of(pkh, 0), 0, 0, true), 3'000'000, 200, 3, frozen, yes);
  wallet("o", descriptor(0), std::nullopt);
  paid_coin("o-mature", "o", address("o", 0, 0, true), 3'000'000, 200, 3);
  coin("o-no address", "o", std::nullopt, 2'000'000);
  // A young reward on an address its descriptor gives another index: waiting would not make it usable.
  paid_coin("o-elsewhere", "o", on_file("o", address_of(descriptor(0), 9), 0, 8, true), 1'000'000, 0, 5);
  struct Case {
    const char* name;
    const char* wallet;
    std::string named;
  } cases[] = {
      {"frozen coins and rewards, young rewards", "f",
       std::string(kInsufficient) +
           ". A coin of 0.50000000 BTC is frozen. A mining reward of 12.50000000 BTC is frozen, and has 40 of the 100 "
           "confirmations it needs before it can be spent. 2 mining rewards of 75.00000000 BTC in all have fewer than "
           "the 100 confirmations they need before they can be spent (the oldest has 97)."},
      // The wallet's only coin: nothing but another wallet software helps.
      {"a frozen legacy coin", "p",
       "None of this wallet's coins can go into a plan: no amount, fee rate, freeze, cost basis or wait changes that. "
       "No plan can use a coin of 0.03000000 BTC: it is legacy (non-segwit), and signing devices need its whole "
       "previous transaction, which Pelto does not put in a PSBT. Spend it with the wallet software that holds its "
       "keys."},
      {"no address row, a young reward off its descriptor", "o",
       std::string(kInsufficient) +
           ". No plan can use 2 coins of 0.03000000 BTC in all (a mining reward of 0.01000000 BTC among them): they "
           "have no address on file that this wallet's descriptors produce."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(err("plan_spend", spend(c.wallet, 100'0000'0000, "privacy")), c.named) << c.name;
  }
}

// A refusal never sends the user round in a circle. When no coin of the wallet could go into any plan (legacy,
// without a signing origin, off the descriptors) the refusal says so first, whatever the strategy met, and
// advises only what can help; "spendable" counts only coins a plan could take. A pkh wallet holding 0.03 BTC and
// a 50 BTC reward five blocks deep once answered each step with advice that led to the next: freeze the coin,
// then "insufficient balance", add a cost basis, then freeze it again.
TEST_F(Planning, RefusalsAdviseOnlyStepsAfterWhichAPlanCanExist) {
  const std::string x = kXpub, pkh_receive = "pkh([d34db33f/44h/0h/0h]" + x + "/0/*)",
                    pkh_change = "pkh([d34db33f/44h/0h/0h]" + x + "/1/*)";
  const char *basis = ", acquisition_cost_fiat, acquisition_date", *frozen = ", is_frozen";
  // The circle's wallet at each of its steps: as found, with the coin frozen, with a cost basis on it.
  for (const auto& [id, columns, values] : {std::tuple{"legacy", "", ""}, std::tuple{"legacy frozen", frozen, ", 1"},
                                            std::tuple{"legacy basis", basis, ", 90, '2020-01-01'"}}) {
    wallet(id, pkh_receive, std::nullopt);
    paid_coin(std::string(id) + "-coin", id, on_file(id, address_of(pkh_receive, 0), 0, 0, true), 3'000'000, 200, 3,
              columns, values);
    paid_coin(std::string(id) + "-reward", id, on_file(id, address_of(pkh_receive, 1), 0, 1, true), 50'0000'0000, 0, 5);
  }
  // Receive coins are segwit, change coins legacy: freezing the legacy coin leaves a coin that pays. Without a
  // key origin on the change chain the legacy coin is still named legacy, as an origin would not help it.
  const uint32_t mixed_legacy_vout = next_vout_ + 1;
  const uint32_t bare_legacy_vout = next_vout_ + 5;
  const std::string bare_pkh_change = "pkh(" + x + "/1/*)";
  for (const auto& [id, change, columns, values] :
       {std::tuple{"mixed", pkh_change, "", ""}, std::tuple{"mixed frozen", pkh_change, frozen, ", 1"},
        std::tuple{"mixed bare", bare_pkh_change, "", ""}}) {
    wallet(id, descriptor(0), change);
    coin(std::string(id) + "-segwit", id, address(id, 0, 0, true), 3'000'000);
    coin(std::string(id) + "-legacy", id, on_file(id, address_of(change, 0), 1, 0, true), 5'000'000, columns, values);
  }
  wallet("young frozen", descriptor(0), std::nullopt);
  paid_coin("yf-coin", "young frozen", address("young frozen", 0, 0, true), 3'000'000, 200, 3);
  paid_coin("yf-reward", "young frozen", address("young frozen", 0, 1, true), 3000'0000, 0, 40, frozen, ", 1");
  wallet("bare", descriptor(0, false), descriptor(1, false), "xpub");
  coin("bare-coin", "bare", address("bare", 0, 0, true, false), 3'000'000);
  wallet("bare descriptor", descriptor(0, false), descriptor(1, false), "descriptor");
  coin("bare-descriptor-coin", "bare descriptor", address("bare descriptor", 0, 0, true, false), 3'000'000);
  wallet("single", kTo, std::nullopt, "address");
  exec("INSERT INTO addresses (id, wallet_id, address, keychain) VALUES ('s1', 'single', '" + std::string(kTo) +
       "', 'n/a')");
  coin("single-coin", "single", "s1", 100'000);
  wallet("off", descriptor(0), std::nullopt);
  coin("off-coin", "off", on_file("off", address_of(descriptor(0), 9), 0, 8, true), 3'000'000);

  const std::string none = "None of this wallet's coins can go into a plan: no amount, fee rate, freeze, cost basis or "
                           "wait changes that. ";
  const std::string circle =
      none + "No plan can use 2 coins of 50.03000000 BTC in all (a mining reward of 50.00000000 BTC among them): they "
             "are legacy (non-segwit), and signing devices need their whole previous transactions, which Pelto does "
             "not put in a PSBT. Spend them with the wallet software that holds their keys.";
  const std::string no_origin =
      none + "No plan can use a coin of 0.03000000 BTC: this wallet has no signing origin (master fingerprint + "
             "derivation path) for it, so Pelto cannot prove it is signable. Spend it with the wallet software that "
             "holds its keys; a coin without a signing origin can go into a plan once the wallet is added again ";
  // Each way of adding a wallet is told how to add it again with its origins.
  const std::string from_key = no_origin + "with its master fingerprint and derivation path.";
  const std::string from_descriptor =
      no_origin + "from its descriptor with each key's origin in brackets ([fingerprint/path]xpub…).";
  struct Case {
    const char* name;
    const char* wallet;
    const char* strategy;
    uint64_t amount;
    std::string refusal;  // empty: a plan
  } cases[] = {
      {"circle 1: the fee plan takes the legacy coin", "legacy", "fee", 10'000, circle},
      {"circle 1: the privacy plan takes the legacy coin", "legacy", "privacy", 10'000, circle},
      {"circle 1: the fragmentation plan takes the legacy coin", "legacy", "fragmentation", 10'000, circle},
      {"circle 2: the legacy coin frozen", "legacy frozen", "fee", 10'000, circle},
      {"circle 3: lowest tax, no coin with a basis", "legacy", "tax", 10'000, circle},
      {"circle 4: lowest tax, the legacy coin with a basis", "legacy basis", "tax", 10'000, circle},
      {"one plannable coin: freezing the legacy one the plan took helps", "mixed", "fee", 10'000,
       bitcoin::format_psbt_build_error({bitcoin::PsbtErrorKind::LegacyInput, kTxid, mixed_legacy_vout})},
      {"one plannable coin: with the legacy one frozen it pays", "mixed frozen", "fee", 10'000, ""},
      {"one plannable coin: the legacy one without origin is named legacy", "mixed bare", "fee", 10'000,
       bitcoin::format_psbt_build_error({bitcoin::PsbtErrorKind::LegacyInput, kTxid, bare_legacy_vout})},
      {"one plannable coin: the only one counted spendable", "mixed", "tax", 10'000,
       "\"Lowest tax impact\" needs cost basis, and none of this wallet's 1 spendable coin(s) has one. Add it on the "
       "Coins page. No plan can use a coin of 0.05000000 BTC: it is legacy (non-segwit), and signing devices need its "
       "whole previous transaction, which Pelto does not put in a PSBT."},
      {"a frozen young reward is named frozen and young", "young frozen", "fee", 1'0000'0000,
       std::string(kInsufficient) + ". A mining reward of 0.30000000 BTC is frozen, and has 40 of the 100 "
                                    "confirmations it needs before it can be spent."},
      {"no key origin: adding the extended key again with one helps", "bare", "fee", 1'0000'0000, from_key},
      {"no key origin, an amount it holds: the same advice", "bare", "fee", 10'000, from_key},
      {"no key origin: pasting the descriptor again with them helps", "bare descriptor", "fee", 1'0000'0000,
       from_descriptor},
      {"no key origin, from a descriptor, an amount it holds: the same advice", "bare descriptor", "fee", 10'000,
       from_descriptor},
      {"single address: only the keys' own software helps", "single", "fee", 1'0000'0000, none + kAddressAlone},
      {"single address, an amount it holds: the same", "single", "fee", 10'000, none + kAddressAlone},
      {"a coin its descriptor does not produce", "off", "fee", 1'0000'0000,
       none + "No plan can use a coin of 0.03000000 BTC: it has no address on file that this wallet's descriptors "
              "produce. Spend it with the wallet software that holds its keys."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.refusal.empty()) {
      EXPECT_EQ(ok("plan_spend", spend(c.wallet, c.amount, c.strategy, 2))["selected_utxo_ids"],
                Json({std::string(c.wallet) + "-segwit"}));
    } else {
      EXPECT_EQ(err("plan_spend", spend(c.wallet, c.amount, c.strategy, 2)), c.refusal);
    }
  }

  // A consolidation of legacy coins says the same.
  wallet("legacy small", pkh_receive, pkh_change);
  coin("ls-1", "legacy small", on_file("legacy small", address_of(pkh_receive, 0), 0, 0, true), 5'000);
  coin("ls-2", "legacy small", on_file("legacy small", address_of(pkh_receive, 1), 0, 1, true), 6'000);
  EXPECT_EQ(err("plan_consolidation", {{"walletId", "legacy small"}, {"feeRateSatPerVb", 1}}),
            none + "No plan can use 2 coins of 0.00011000 BTC in all: they are legacy (non-segwit), and signing "
                   "devices need their whole previous transactions, which Pelto does not put in a PSBT. Spend them "
                   "with the wallet software that holds their keys.");
}

// Every refusal's advice can be carried out in Pelto and then leads to a plan, and where nothing in Pelto can
// help the refusal says so and asks for nothing: no origin for a legacy coin or a watched address. Each wallet
// is added as a user adds it and its sync finds coins of 1,000 and 2,000 sats on the receive chain and 50,000 on
// the change chain (all on its one address for a watched address), so a spend of 10,000 sats needs the change
// coin. Where the advice is to add the wallet again with its origin, it is added again as the advice words it for
// the way the wallet was added (a descriptor pasted with each key's origin in brackets, an extended key with the
// fingerprint and path fields), its sync finds the same coins, and every plan is asked again.
TEST_F(Planning, EveryRefusalsAdviceLeadsToAPlan) {
  // What an answer leaves the user to do.
  using Advice = std::string_view;
  constexpr Advice kPlan = "nothing: a plan", kKeyAgain = "add the extended key again with its origin",
                   kDescriptorAgain = "paste the descriptor again with its keys' origins",
                   kElsewhere = "spend with other software", kLower = "lower the amount";
  const auto advice_of = [&](const Outcome& r) {
    if (r.ok()) return kPlan;
    const std::string& t = r.error();
    EXPECT_EQ(t.find("to this wallet"), std::string::npos) << t;
    if (t.find("again with its master fingerprint and derivation path") != std::string::npos) return kKeyAgain;
    if (t.find("again from its descriptor with each key's origin in brackets ([fingerprint/path]xpub…)") !=
        std::string::npos)
      return kDescriptorAgain;
    if (t.starts_with(kNoPlannableCoin)) return kElsewhere;
    EXPECT_TRUE(t.starts_with(kInsufficient) || t.find("or lower the amount.") != std::string::npos) << t;
    return kLower;
  };
  constexpr uint64_t kSmall = 10'000, kLarge = 60'000'000;
  struct Call {
    const char* strategy;  // none: a consolidation
    uint64_t amount;
  };
  const Call calls[] = {{"fee", kSmall},  {"privacy", kSmall}, {"fragmentation", kSmall}, {"tax", kSmall},
                        {"fee", kLarge},  {"privacy", kLarge}, {"fragmentation", kLarge}, {"tax", kLarge},
                        {nullptr, 0}};
  struct Answers {
    Advice small, large, consolidation;
  };
  // `names`: what a refusal of a wallet no plan can use names, when not empty.
  const auto expect_answers = [&](const std::string& id, Answers want, const std::string& names) {
    for (const Call& c : calls) {
      SCOPED_TRACE(c.strategy ? std::string(c.strategy) + " " + std::to_string(c.amount) : "consolidation");
      const Outcome r = c.strategy ? call("plan_spend", spend(id, c.amount, c.strategy))
                                   : call("plan_consolidation", {{"walletId", id}, {"feeRateSatPerVb", 1}});
      EXPECT_EQ(advice_of(r), !c.strategy ? want.consolidation : c.amount == kSmall ? want.small : want.large)
          << (r.ok() ? r->dump() : r.error());
      if (!r.ok() && !names.empty() && r.error().starts_with(kNoPlannableCoin)) {
        EXPECT_NE(r.error().find(names), std::string::npos) << r.error();
      }
    }
  };
  // Adds the wallet through the command and stores what its sync would find; answers its id and coins' addresses.
  int n = 0;
  const auto add_and_sync = [&](Json input) {
    input.update({{"name", "Wallet " + std::to_string(++n)}, {"custody_type", "cold_storage"},
                  {"risk_level", "low"}, {"network", "bitcoin"}});
    const Json w = ok("add_wallet", {{"input", input}});
    const std::string id = w.value("id", "");
    std::vector<std::string> addresses;
    const char *basis = ", acquisition_cost_fiat, acquisition_date", *paid = ", 5, '2020-01-01'";
    for (const auto& [chain, index, amount] : {std::tuple{0, 0, 1'000}, std::tuple{0, 1, 2'000}, std::tuple{1, 0, 50'000}}) {
      std::string row;
      if (w["source_type"] == "address") {
        addresses.push_back(w["descriptor"]);
        // The row add_wallet made for the address, named so the coins can point at it.
        row = "watched-" + id;
        if (index == 0 && chain == 0) exec("UPDATE addresses SET id = '" + row + "' WHERE wallet_id = '" + id + "'");
      } else {
        addresses.push_back(address_of(w[chain ? "change_descriptor" : "descriptor"], index));
        row = on_file(id, addresses.back(), chain, index, true);
      }
      coin(id + "-" + std::to_string(addresses.size()), id, row, amount, basis, paid);
    }
    return std::pair{id, addresses};
  };

  const std::string x = kXpub;
  struct Variant {
    const char* name;
    Json input;
    Answers before;
    std::string names;
    Json again;  // null: nothing in Pelto helps
    Answers after;
  } variants[] = {
      {"segwit descriptor without origin", {{"source_type", "descriptor"}, {"descriptor", "wpkh(" + x + "/0/*)"}},
       {kDescriptorAgain, kDescriptorAgain, kDescriptorAgain}, "no signing origin",
       {{"source_type", "descriptor"}, {"descriptor", descriptor(0)}}, {kPlan, kLower, kPlan}},
      {"segwit extended key without origin", {{"source_type", "zpub"}, {"xpub", keys::kZpub}},
       {kKeyAgain, kKeyAgain, kKeyAgain}, "no signing origin",
       {{"source_type", "zpub"}, {"xpub", keys::kZpub}, {"master_fingerprint", "73c5da0a"},
        {"derivation_path", "84'/0'/0'"}},
       {kPlan, kLower, kPlan}},
      // No extended key gives a taproot wallet: only its descriptor can carry the origin.
      {"taproot without origin", {{"source_type", "descriptor"}, {"descriptor", "tr(" + x + "/0/*)"}},
       {kDescriptorAgain, kDescriptorAgain, kDescriptorAgain}, "no signing origin",
       {{"source_type", "descriptor"}, {"descriptor", "tr([d34db33f/86h/0h/0h]" + x + "/0/*)"}},
       {kPlan, kLower, kPlan}},
      // The receive coins carry an origin, so only the writer and the destination meet the missing one.
      {"segwit change chain without origin",
       {{"source_type", "descriptor"}, {"descriptor", descriptor(0)}, {"change_descriptor", "wpkh(" + x + "/1/*)"}},
       {kDescriptorAgain, kLower, kDescriptorAgain}, "",
       {{"source_type", "descriptor"}, {"descriptor", descriptor(0)}, {"change_descriptor", descriptor(1)}},
       {kPlan, kLower, kPlan}},
      // An xpub without origin is watched as legacy addresses; added again with its origin they stay legacy.
      {"legacy, from an xpub without origin", {{"source_type", "xpub"}, {"xpub", x}},
       {kElsewhere, kElsewhere, kElsewhere}, "legacy (non-segwit)",
       {{"source_type", "xpub"}, {"xpub", x}, {"master_fingerprint", "d34db33f"}, {"derivation_path", "44'/0'/0'"}},
       {kElsewhere, kElsewhere, kElsewhere}},
      {"a single watched address", {{"source_type", "address"}, {"descriptor", address_of(descriptor(0), 20)}},
       {kElsewhere, kElsewhere, kElsewhere}, "an address alone cannot go into a plan", nullptr, {}},
  };
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.name);
    const auto [id, addresses] = add_and_sync(v.input);
    expect_answers(id, v.before, v.names);
    if (v.again.is_null()) continue;
    SCOPED_TRACE("added again as advised");
    const auto [again, found] = add_and_sync(v.again);
    ASSERT_EQ(found, addresses);
    expect_answers(again, v.after, v.names);
  }
}

TEST_F(Planning, ChangeWithoutKeyOriginIsNamedInTheNote) {
  wallet("n", descriptor(0), descriptor(1, false));
  coin("c", "n", address("n", 0, 0, true), 100'000);
  coin("d", "n", address("n", 0, 1, true), 100'000);
  Json plan = ok("plan_spend", spend("n", 50'000, "fragmentation"));
  EXPECT_EQ(plan["selection_note"],
            "Fragmentation: 1 input, ~140 vB, smallest first; change output has no key origin, so Sparrow may show it "
            "as an external send");
}

TEST_F(Planning, RefusalsInTheirOrder) {
  standard_wallet();
  coin("frozen", "w", address("w", 0, 2, true), 5'000'000, ", is_frozen", ", 1");
  coin("spent", "w", address("w", 0, 3, true), 5'000'000, ", spent", ", 1");
  coin("bogus", "w", address("w", 0, 4, true), -5, "", "");
  wallet("a", "bc1qw508d6qejxtdg4y5r3zarvary0c5xw7kv8f3t4", std::nullopt, "address");
  exec("INSERT INTO addresses (id, wallet_id, address, keychain) VALUES ('a1', 'a', '" + std::string(kTo) + "', 'n/a')");
  coin("single", "a", "a1", 100'000);
  wallet("lost", descriptor(0), descriptor(1));
  coin("orphan", "lost", std::nullopt, 100'000);
  // A coin naming an address row that isn't there: no write leaves one and a restore refuses one, yet it is told apart.
  wallet("gone", descriptor(0), descriptor(1));
  exec("PRAGMA foreign_keys = OFF; INSERT INTO utxos (id, wallet_id, address_id, txid, vout, amount_sats) VALUES "
       "('stray', 'gone', 'no-such-row', '" + std::string(kTxid) + "', 99, 100000); PRAGMA foreign_keys = ON");

  const std::string unsignable = std::string(kNoPlannableCoin) + kAddressAlone;
  struct Case {
    const char* name;
    Json args;
    std::string text;
  } cases[] = {
      {"unknown wallet", spend("nope", 1'000), "Query returned no rows"},
      // Frozen and spent coins are not there to pay, and only the frozen one is named; a negative stored amount
      // is never a candidate, nor named.
      {"more than the unfrozen coins", spend("w", 200'000),
       std::string(kInsufficient) + ". A coin of 0.05000000 BTC is frozen."},
      {"tax without basis", spend("w", 1'000, "tax"),
       "\"Lowest tax impact\" needs cost basis, and none of this wallet's 2 spendable coin(s) has one. Add it on the "
       "Coins page. A coin of 0.05000000 BTC is frozen."},
      {"testnet destination", spend("w", 1'000, "fee", 1, "tb1qw508d6qejxtdg4y5r3zarvary0c5xw7kxpjzsx"),
       "invalid address: tb1qw508d6qejxtdg4y5r3zarvary0c5xw7kxpjzsx"},
      // A private key pasted as the destination is refused without being repeated.
      {"WIF key as destination", spend("w", 1'000, "fee", 1, "5HueCGU8rMjxEXxiPuD5BDku4MkFqeZyd4dZ1jvhTVqvbTLvyTJ"),
       "this looks like a single private key (WIF). Pelto never takes one: use the address or a descriptor instead"},
      {"dust amount", spend("w", 293), "an amount of 293 sats is below the dust limit of 294 sats for this address type, so the transaction would not relay"},
      {"zero amount", spend("w", 0), "an amount of 0 sats is below the dust limit of 294 sats for this address type, so the transaction would not relay"},
            // The quick test counts 31 vB per output; the final estimate counts 43 for a taproot destination.
      {"quick test passes, final estimate does not",
       spend("w", 140'000 - 215, "fee", 1, "bc1p0xlxvlhemja6c4dqv22uapctqupfhlxm9h8z3k2e72q4k9hcz7vqzk5jj0"),
       "selected inputs can't cover amount plus fee — lower the amount or fee rate"},
      {"coin without address", spend("lost", 1'000), "utxo orphan has no associated address on file"},
      {"coin whose address row is gone", spend("gone", 1'000), "utxo stray has no associated address on file"},
            // 100 sats of change (under 546) need no change address.
      {"single-address wallet", spend("a", 100'000 - 110 - 100), unsignable},
      // No change address can help a coin no signer can sign: the coin is named, not the change.
      {"single-address wallet leaving change", spend("a", 50'000), unsignable},
      {"strategy in capitals", spend("w", 1'000, "Fee"),
       "invalid args `optimization` for command `plan_spend`: unknown variant, expected one of `tax`, `privacy`, `fee`, `fragmentation`"},
      {"negative amount", {{"walletId", "w"}, {"destinationAddress", kTo}, {"amountSats", -1}, {"optimization", "fee"}, {"feeRateSatPerVb", 1}},
       ""},
  };
  for (const auto& c : cases) {
    std::string got = err("plan_spend", c.args);
    if (c.text.empty()) EXPECT_NE(got.find("invalid args `amountSats`"), std::string::npos) << got;
    else EXPECT_EQ(got, c.text) << c.name;
  }
  // The object form of the strategy name reads the same.
  EXPECT_EQ(ok("plan_spend", spend("w", 1'000))["optimization"], "fee");
  Json object_form = spend("w", 1'000);
  object_form["optimization"] = {{"privacy", nullptr}};
  EXPECT_EQ(ok("plan_spend", object_form)["optimization"], "privacy");
}

TEST_F(Planning, InputsTakeTheDescriptorOfTheirKeychain) {
  wallet("w", descriptor(0), descriptor(1));
  coin("ext", "w", address("w", 0, 4, true), 10'000);
  coin("int", "w", address("w", 1, 2, true), 10'000);
  wallet("half", descriptor(0), std::nullopt);
  coin("lone", "half", address("half", 1, 0, true), 10'000);
  auto conn = state_.connection_from_state();
  ASSERT_TRUE(conn.ok());
  auto read = [&](const std::string& id) {
    auto s = (*conn)->prepare("SELECT * FROM utxos WHERE id = ?1");
    s->bind(1, id);
    return std::move(collect_utxo_rows(*s)).value();
  };
  std::vector<Utxo> coins = read("ext");
  coins.push_back(read("int")[0]);
  coins.push_back(read("lone")[0]);
  auto inputs = spending::input_signing_metadata(**conn, coins);
  ASSERT_TRUE(inputs.ok()) << inputs.error();
  ASSERT_TRUE((*inputs)[0].origin && (*inputs)[1].origin);
  EXPECT_EQ((*inputs)[0].origin->descriptor, descriptor(0));
  EXPECT_EQ((*inputs)[0].origin->index, 4u);
  EXPECT_EQ((*inputs)[1].origin->descriptor, descriptor(1));
  EXPECT_EQ((*inputs)[1].origin->index, 2u);
  // An internal coin of a wallet without a change descriptor travels on without origin.
  EXPECT_FALSE((*inputs)[2].origin);
  EXPECT_EQ((*inputs)[2].address, address_of(descriptor(1), 0));
}

TEST_F(Planning, RealisedGainCountsTheAmountAndFee) {
  wallet("g", descriptor(0), descriptor(1));
  coin("c", "g", address("g", 0, 0, true), 1'000'000, ", acquisition_cost_fiat, acquisition_date", ", 400, '2020-01-01'");
  Json args = spend("g", 100'000, "tax", 7);
  args["currentPriceFiatPerBtc"] = 50'000;
  Json plan = ok("plan_spend", args);
  const double disposed = 100'000.0 + plan["estimated_fee_sats"].get<double>();
  EXPECT_NEAR(plan["estimated_realized_gain_fiat"].get<double>(), 50'000 * disposed / 1e8 - disposed / 1e6 * 400, 1e-9);
  EXPECT_TRUE(ok("plan_spend", spend("g", 100'000, "tax", 7))["estimated_realized_gain_fiat"].is_null());
  // A price of 0 (an emptied price field) or below is no price, not a gain of minus the cost basis.
  for (double price : {0.0, -1.0}) {
    args["currentPriceFiatPerBtc"] = price;
    EXPECT_TRUE(ok("plan_spend", args)["estimated_realized_gain_fiat"].is_null()) << price;
  }

  wallet("h", descriptor(0), descriptor(1));
  coin("d", "h", address("h", 0, 0, true), 1'000'000);
  Json no_cost = spend("h", 100'000, "fee", 7);
  no_cost["currentPriceFiatPerBtc"] = 50'000;
  EXPECT_TRUE(ok("plan_spend", no_cost)["estimated_realized_gain_fiat"].is_null());
}

TEST_F(Planning, ConsolidationMergesSmallCoinsIntoAChangeAddress) {
  wallet("w", descriptor(0), descriptor(1));
  coin("a", "w", address("w", 0, 0, true), 99'999);
  coin("b", "w", address("w", 0, 1, true), 100'000);
  coin("c", "w", address("w", 0, 2, true), 150'000);
  coin("d", "w", address("w", 0, 3, true), 5'000);
  coin("e", "w", address("w", 0, 4, true), 1'000, ", is_frozen", ", 1");
  Json plan = ok("plan_consolidation", {{"walletId", "w"}, {"feeRateSatPerVb", 12.5}});
  EXPECT_EQ(plan["input_count"], 2);
  EXPECT_EQ(plan["total_input_sats"], 104'999);
  EXPECT_EQ(plan["estimated_vbytes"], 177.5);
  EXPECT_EQ(plan["fee_rate_sat_per_vb"], 12.5);
  EXPECT_EQ(plan["estimated_fee_sats"], 2219);  // 177.5 x 12.5 = 2218.75, rounded up
  EXPECT_EQ(plan["consolidated_output_sats"], 104'999 - 2219);
  EXPECT_EQ(plan["destination_address"], address_of(descriptor(1), 0));
  std::vector<std::string> keys;
  for (auto it = plan.begin(); it != plan.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"wallet_id", "input_count", "total_input_sats", "estimated_fee_sats",
                                            "estimated_vbytes", "fee_rate_sat_per_vb", "consolidated_output_sats",
                                            "destination_address", "psbt_base64"}));
  EXPECT_EQ(ok("plan_consolidation", {{"walletId", "w"}, {"feeRateSatPerVb", 0}})["consolidated_output_sats"], 104'999);

  coin("f", "w", address("w", 0, 5, true), 7'000);
  EXPECT_EQ(ok("plan_consolidation", {{"walletId", "w"}, {"feeRateSatPerVb", 1}, {"maxInputs", 2}})["total_input_sats"], 12'000);
  EXPECT_EQ(ok("plan_consolidation", {{"walletId", "w"}, {"feeRateSatPerVb", 1}, {"maxInputs", 5}})["input_count"], 3);
}

TEST_F(Planning, ConsolidationRefusals) {
  wallet("one", descriptor(0), descriptor(1));
  coin("a", "one", address("one", 0, 0, true), 5'000);
  wallet("tiny", descriptor(0), descriptor(1));
  coin("t1", "tiny", address("tiny", 0, 0, true), 300);
  coin("t2", "tiny", address("tiny", 0, 1, true), 300);
  // Coins a plan can take, and a change chain without key origin to merge them into.
  wallet("half", descriptor(0), descriptor(1, false));
  coin("h1", "half", address("half", 0, 0, true), 5'000);
  coin("h2", "half", address("half", 0, 1, true), 6'000);
  // No change chain, and every receive address on file used.
  wallet("full", descriptor(0), std::nullopt);
  coin("f1", "full", address("full", 0, 0, true), 5'000);
  coin("f2", "full", address("full", 0, 1, true), 6'000);

  struct Case {
    Json args;
    std::string text;
  } cases[] = {
      {{{"walletId", "one"}, {"feeRateSatPerVb", 1}}, "fewer than 2 consolidation-eligible UTXOs (dust/small, unfrozen) found in this wallet"},
      {{{"walletId", "tiny"}, {"feeRateSatPerVb", 1}, {"maxInputs", 1}}, "fewer than 2 consolidation-eligible UTXOs (dust/small, unfrozen) found in this wallet"},
      // 10.5 + 2 x 68 + 31 = 177.5 vB; at 10 sat/vB the fee of 1775 exceeds the 600 sats.
      {{{"walletId", "tiny"}, {"feeRateSatPerVb", 10}}, "estimated fee exceeds total value of selected UTXOs"},
      // 600 - 178 leaves 422 sats: above 1 sat, but still dust for P2WPKH? No: 422 >= 294 passes;
      // at 2 sat/vB 245 is dust.
      {{{"walletId", "tiny"}, {"feeRateSatPerVb", 2}},
       "the consolidated output of 245 sats is below the dust limit of 294 sats for this address type, so the transaction would not relay"},
      {{{"walletId", "half"}, {"feeRateSatPerVb", 1}},
       "the destination address has no key origin (the wallet's descriptor has no [fingerprint/path]), so a signer would "
       "show it as an external send. Add the wallet again from its descriptor with each key's origin in brackets "
       "([fingerprint/path]xpub…)"},
      {{{"walletId", "full"}, {"feeRateSatPerVb", 1}}, kNoConsolidationAddress},
      {{{"walletId", "nope"}, {"feeRateSatPerVb", 1}}, "Query returned no rows"},
  };
  for (const auto& c : cases) EXPECT_EQ(err("plan_consolidation", c.args), c.text) << c.args.dump();
  EXPECT_EQ(ok("plan_consolidation", {{"walletId", "tiny"}, {"feeRateSatPerVb", 1}})["consolidated_output_sats"], 422);
}

// The same through the real sync: a regtest wallet of a fixture chain, added with its descriptors and
// synced over the fixture Electrum server.
class PlanningAfterSync : public ::testing::Test {
 protected:
  void start(const std::string& scenario) {
    fx_ = test::ElectrumFixture::start(scenario);
    ASSERT_TRUE(fx_);
    db_ = test::ChainDb::open();
    ASSERT_TRUE(db_);
    db_->add_electrum("127.0.0.1", fx_->tcp, false, true);
  }
  const Json& info() const { return fx_->describe["wallets"]["wpkh"]; }
  void sync(const std::string& receive, const std::optional<std::string>& change) {
    {
      auto conn = db_->conn();
      auto add = conn->prepare(
          "INSERT INTO wallets (id, name, custody_type, source_type, descriptor, change_descriptor, network) "
          "VALUES ('w', 'W', 'other', 'descriptor', ?1, ?2, 'regtest')");
      add->bind_all(receive, change);
      ASSERT_TRUE(add->run().ok());
    }
    auto synced = call_command(*db_->state, "sync_wallet", {{"id", "w"}});
    ASSERT_TRUE(synced.ok()) << synced.error();
  }
  Outcome plan(uint64_t amount) {
    return call_command(*db_->state, "plan_spend",
                        {{"walletId", "w"}, {"destinationAddress", info()["addresses"][0][50]}, {"amountSats", amount},
                         {"optimization", "fee"}, {"feeRateSatPerVb", 1}});
  }
  std::unique_ptr<test::ElectrumFixture> fx_;
  std::unique_ptr<test::ChainDb> db_;
};

// The "gap" chain pays receive index 29 10,001 sats; a descriptor fixed at that index is one paid script.
TEST_F(PlanningAfterSync, FixedWalletSendsNoChangeToItsPaidAddress) {
  start("gap");
  std::string fixed = info()["descriptor"].get<std::string>();
  fixed = fixed.substr(0, fixed.find('#'));
  sync(fixed.replace(fixed.find("/*"), 2, "/29"), std::nullopt);
  auto refused = plan(5'000);
  ASSERT_FALSE(refused.ok()) << refused->dump();
  EXPECT_EQ(refused.error(), kNoChangeAddress);
}

// The "coinbase" chain pays the wallet 50 BTC by a coinbase five blocks deep, 25 BTC by one 109 blocks deep
// and 1,000,000 sats by an ordinary payment.
TEST_F(PlanningAfterSync, YoungCoinbaseIsLeftOutUntilItsHundredthConfirmation) {
  start("coinbase");
  sync(info()["descriptor"], info()["change_descriptor"]);
  auto plan_of_one = plan(1'0000'0000);
  ASSERT_TRUE(plan_of_one.ok()) << plan_of_one.error();
  EXPECT_EQ((*plan_of_one)["total_input_sats"], 25'0000'0000);
  auto beyond_the_mature = plan(26'0000'0000);
  ASSERT_FALSE(beyond_the_mature.ok()) << beyond_the_mature->dump();
  EXPECT_EQ(beyond_the_mature.error(), std::string(kInsufficient) +
                                           ". A mining reward of 50.00000000 BTC has 5 of the 100 confirmations it "
                                           "needs before it can be spent.");
}

}  // namespace
}  // namespace pelto::testing
