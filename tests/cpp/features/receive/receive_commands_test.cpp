// The receive commands on a real database: refusals, derivation at the next index, the gap rule, the
// fixed-descriptor case and the input rules; and, against the fixture Electrum server, addresses that
// equal the fixture builder's for every script type and turn used once paid and synced.
#include <gtest/gtest.h>

#include "bitcoin/descriptors.h"
#include "bitcoin/secret_screen.h"
#include "support/chain_db.h"
#include "support/electrum_fixture.h"
#include "support/wallet_db.h"

namespace pelto {
namespace {

// BIP 84's test wallet: account m/84'/0'/0' of the "abandon ... about" seed.
constexpr const char* kAccount =
    "[73c5da0a/84'/0'/0']xpub6CatWdiZiodmUeTDp8LT5or8nmbKNcuyvz7WyksVFkKB4RHwCD3XyuvPEbvqAQY3rAPshWcMLoP2fMFMKHPJ4ZeZ"
    "XYVUhLv1VMrjPC7PW6V";
const std::string kRanged = std::string("wpkh(") + kAccount + "/0/*)";
const std::string kFixed = std::string("wpkh(") + kAccount + "/0/1)";
constexpr const char* kFirst = "bc1qcr8te4kr609gcawutmrza0j4xv80jy8z306fyu";   // m/84'/0'/0'/0/0
constexpr const char* kSecond = "bc1qnjg0jd8228aq7egyzacy8cys3knf9xvrerkf9g";  // m/84'/0'/0'/0/1
// Prefixes paths whose leading part is not shown, e.g. "…/0/3".
constexpr const char* kEllipsis = "\u2026";

class ReceiveCommands : public testing::WalletDb {
 protected:
  // A wallet row as the wallet feature stores it.
  void add_wallet(const std::string& id, const std::string& source_type, std::optional<std::string> descriptor,
                  bool synced = true, int64_t gap_limit = 20, bool archived = false) {
    auto conn = state_.connection_from_state();
    auto stmt = (*conn)->prepare(
        "INSERT INTO wallets (id, name, custody_type, source_type, descriptor, network, gap_limit, archived, "
        "last_synced_at) VALUES (?1, ?1, 'cold_storage', ?2, ?3, 'bitcoin', ?4, ?5, "
        "CASE WHEN ?6 THEN '2026-01-01T00:00:00.000Z' END)");
    // bind_all binds in order to ?1 through ?6. The id doubles as the name, and last_synced_at
    // stays null when synced is false, because the CASE has no ELSE.
    stmt->bind_all(id, source_type, descriptor, gap_limit, archived, synced);
    auto ran = stmt->run();
    ASSERT_TRUE(ran.ok()) << ran.error();
  }
  // What a sync stores for an external address it saw used (and, when given, a coin on it).
  void mark_used(const std::string& wallet, const std::string& address, int64_t index, int64_t amount = 0) {
    // The static counter keeps address ids unique across calls; the coin reuses it as its vout, so
    // the fixed txid of 64 'a' characters still gives distinct outputs.
    static int counter = 0;
    std::string id = "addr-" + std::to_string(++counter);
    exec("INSERT INTO addresses (id, wallet_id, address, keychain, address_index, is_used) VALUES ('" + id +
         "', '" + wallet + "', '" + address + "', 'external', " + std::to_string(index) + ", 1)");
    // A coin row is added only for a positive amount, and it is linked to the address row through
    // its id.
    if (amount > 0) {
      exec("INSERT INTO utxos (id, wallet_id, address_id, txid, vout, amount_sats) VALUES ('u" + id + "', '" + wallet +
           "', '" + id + "', '" + std::string(64, 'a') + "', " + std::to_string(counter) + ", " +
           std::to_string(amount) + ")");
    }
  }
  Json overview(const std::string& wallet) { return ok("receive_overview", {{"walletId", wallet}}); }
  // Label and amount default to JSON null, which means not set.
  Outcome hand_out(const std::string& wallet, Json label = nullptr, Json amount = nullptr) {
    return call("new_receive_address", {{"walletId", wallet}, {"label", label}, {"amountSats", amount}});
  }
  // A failure is reported by EXPECT_TRUE, but an empty Json is returned so that the test can carry
  // on.
  Json next(const std::string& wallet) {
    auto r = hand_out(wallet);
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() ? *r : Json();
  }
};

TEST_F(ReceiveCommands, RefusedWalletsExplainWhyAndStillListTheirRows) {
  add_wallet("manual", "manual", std::nullopt);
  add_wallet("single", "address", kFirst);
  add_wallet("bare", "descriptor", std::nullopt);
  add_wallet("archived", "descriptor", kRanged);
  // Rows handed out before the wallet was archived keep showing, under the generic path.
  exec("INSERT INTO receive_addresses (id, wallet_id, address_index, address) VALUES ('r1', 'archived', 3, 'x')");
  exec("UPDATE wallets SET archived = 1 WHERE id = 'archived'");

  const std::vector<std::pair<std::string, std::string>> cases = {
      {"manual", "This wallet is tracked by hand, with no public keys in Pelto."},
      {"single", "This wallet is a single address, so there is nothing to derive new addresses from. Use Saved "
                 "addresses instead."},
      {"bare", "This wallet has no descriptor or xpub to derive addresses from."},
      {"archived", "This wallet is archived."},
  };
  for (const auto& [wallet, reason] : cases) {
    SCOPED_TRACE(wallet);
    Json o = overview(wallet);
    EXPECT_EQ(o["can_receive"], false);
    EXPECT_EQ(o["reason"], reason);
    EXPECT_EQ(o["fingerprints"], Json::array());
    EXPECT_TRUE(o["checksum"].is_null());
    // Handing out gives the same reason the overview shows.
    EXPECT_EQ(err("new_receive_address", {{"walletId", wallet}}), reason);
  }
  Json archived = overview("archived");
  ASSERT_EQ(archived["addresses"].size(), 1u);
  EXPECT_EQ(archived["addresses"][0]["path"], std::string(kEllipsis) + "/0/3");
  EXPECT_EQ(archived["fixed"], false);
  // An unknown wallet id surfaces the database's no-rows error as it is.
  EXPECT_EQ(err("receive_overview", {{"walletId", "nope"}}), "Query returned no rows");
}

TEST_F(ReceiveCommands, UnsyncedWalletsMaySeeTheOverviewButGetNoAddress) {
  // An unsynced wallet can receive in principle, but handing out is refused and no row is written.
  add_wallet("w", "xpub", kRanged, /*synced=*/false);
  Json o = overview("w");
  EXPECT_EQ(o["can_receive"], true);
  EXPECT_EQ(o["synced"], false);
  EXPECT_EQ(err("new_receive_address", {{"walletId", "w"}}),
            "Sync this wallet first, so Pelto knows which addresses are already used.");
  EXPECT_EQ(count("receive_addresses"), 0);
}

TEST_F(ReceiveCommands, HandsOutConsecutiveIndexesPastEveryUsedOne) {
  // White space around the descriptor is ignored: the derivation works, and the checksum below
  // matches that of kRanged without the spaces.
  add_wallet("w", "descriptor", "  " + kRanged + "\n");
  Json first = next("w");
  EXPECT_EQ(first["index"], 0);
  EXPECT_EQ(first["address"], kFirst);
  EXPECT_EQ(first["path"], "m/84'/0'/0'/0/0");
  EXPECT_EQ(first["used"], false);
  EXPECT_EQ(first["received_sats"], 0);
  Json second = next("w");
  EXPECT_EQ(second["index"], 1);
  EXPECT_EQ(second["address"], kSecond);

  Json o = overview("w");
  EXPECT_EQ(o["fingerprints"], Json::array({"73c5da0a"}));
  EXPECT_EQ(o["checksum"], *bitcoin::descriptor_checksum(kRanged));
  EXPECT_EQ(o["unused_given_out"], 2);
  ASSERT_EQ(o["addresses"].size(), 2u);
  EXPECT_EQ(o["addresses"][0]["index"], 1);  // highest first

  // The sync found external addresses used up to index 14, among them the first one handed out.
  mark_used("w", kFirst, 0, 70'000);
  mark_used("w", "bc1qsomewhereelse", 14);
  Json third = next("w");
  EXPECT_EQ(third["index"], 15);
  o = overview("w");
  EXPECT_EQ(o["unused_given_out"], 1);  // rows at or below 14 never count
  // Highest first, the rows are indexes 15, 1, 0, so position 2 is kFirst, now used with its
  // received amount.
  EXPECT_EQ(o["addresses"][2]["used"], true);
  EXPECT_EQ(o["addresses"][2]["received_sats"], 70'000);
}

TEST_F(ReceiveCommands, GapRuleLimitsUnusedAddressesInARow) {
  struct Case {
    int64_t gap_limit;
    int handed_out_before_refusal;
  };
  // Gap limit 0 refuses the first hand-out. A negative limit is also refused at once, and the
  // message quotes it as given, e.g. "-3".
  for (const Case c : {Case{0, 0}, Case{1, 1}, Case{20, 20}, Case{-3, 0}}) {
    SCOPED_TRACE(c.gap_limit);
    std::string wallet = "gap" + std::to_string(c.gap_limit);
    add_wallet(wallet, "zpub", kRanged, true, c.gap_limit);
    for (int i = 0; i < c.handed_out_before_refusal; ++i) next(wallet);
    // The message quotes both the number of unused rows handed out and the wallet's gap limit.
    EXPECT_EQ(err("new_receive_address", {{"walletId", wallet}}),
              std::to_string(c.handed_out_before_refusal) +
                  " addresses handed out here are still unused. Most wallet apps stop looking after " +
                  std::to_string(c.gap_limit) +
                  " unused addresses in a row, so coins sent to a new one might not show up there. Use one of the "
                  "unused addresses below, or wait until one receives coins.");
  }
  // Once the sync sees index 5 used, rows 0..5 stop counting: 14 unused remain, so six more fit.
  Json rows = overview("gap20")["addresses"];
  // Rows come highest first, so index i sits at position 19 - i, and 20 - 1 - 5 picks index 5.
  mark_used("gap20", rows[20 - 1 - 5]["address"], 5);
  EXPECT_EQ(overview("gap20")["unused_given_out"], 14);
  // Indexes 20 to 25 are handed out; indexes 6 to 25 then make 20 unused rows, so the next
  // hand-out is refused.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(next("gap20")["index"], 20 + i);
  EXPECT_FALSE(hand_out("gap20").ok());
}

TEST_F(ReceiveCommands, AFixedDescriptorIsHandedOutOnceWhateverTheGapLimit) {
  // A gap limit of 0 does not stop the single address of a fixed descriptor.
  add_wallet("fixed", "descriptor", kFixed, true, /*gap_limit=*/0);
  Json o = overview("fixed");
  EXPECT_EQ(o["fixed"], true);
  Json row = next("fixed");
  EXPECT_EQ(row["index"], 0);
  // The row's index is 0, but the address is kSecond, because the descriptor fixes /0/1.
  EXPECT_EQ(row["address"], kSecond);
  EXPECT_EQ(row["path"], "one fixed address (no /* range)");
  EXPECT_EQ(err("new_receive_address", {{"walletId", "fixed"}}),
            "This descriptor names one fixed address (it has no /* range), and it's already shown here. Pelto "
            "can't make another from it: paying the same address again links those payments together. For more "
            "addresses, add the wallet's xpub or a descriptor ending in /*, or use Saved addresses.");
}

TEST_F(ReceiveCommands, BasePathsAndFingerprintsFollowTheKeys) {
  // Strips the bracketed origin, leaving the same account key with no fingerprint or path.
  const std::string bare_key = std::string(kAccount).substr(std::string(kAccount).find(']') + 1);
  const std::string multi = std::string("wsh(sortedmulti(1,") + kAccount + "/0/*," + bare_key + "/0/*))";
  add_wallet("multi", "multisig_descriptor", multi);
  add_wallet("bare", "descriptor", "wpkh(" + bare_key + "/0/*)");
  add_wallet("broken", "descriptor", "wpkh(nonsense)");

  Json m = overview("multi");
  ASSERT_EQ(m["fingerprints"].size(), 2u);
  EXPECT_EQ(m["fingerprints"][0], "73c5da0a");
  // The key without an origin still gets an 8-character fingerprint, listed after the one from the
  // origin.
  EXPECT_EQ(m["fingerprints"][1].get<std::string>().size(), 8u);
  // A key without an origin makes the path unknown above /0, so the path starts with the ellipsis.
  EXPECT_EQ(next("multi")["path"], std::string(kEllipsis) + "/0/0");
  EXPECT_EQ(next("bare")["path"], std::string(kEllipsis) + "/0/0");
  // The bare key is the same account key as kAccount's, so its second address equals kSecond.
  EXPECT_EQ(next("bare")["address"], kSecond);
  // rfind with position 0 returning 0 checks that the error starts with this prefix.
  EXPECT_EQ(err("receive_overview", {{"walletId", "broken"}}).rfind("cannot read this wallet's descriptor: ", 0), 0u);
  EXPECT_EQ(err("new_receive_address", {{"walletId", "broken"}}).rfind("cannot read this wallet's descriptor: ", 0),
            0u);
}

TEST_F(ReceiveCommands, AnIndexThatWouldBeHardenedIsRefused) {
  add_wallet("w", "descriptor", kRanged);
  // Used index 2147483647 is 2^31 - 1, so the next index would be 2^31, which BIP 32 reserves for
  // hardened derivation; the message names it and no row is written.
  mark_used("w", "bc1qlast", 2147483647);
  std::string message = err("new_receive_address", {{"walletId", "w"}});
  EXPECT_NE(message.find("2147483648"), std::string::npos) << message;
  EXPECT_EQ(count("receive_addresses"), 0);
}

TEST_F(ReceiveCommands, LabelsAmountsAndDeviceChecks) {
  add_wallet("w", "descriptor", kRanged);
  const std::string hundred(100, 'x');
  EXPECT_TRUE(next("w")["label"].is_null());
  // A label of spaces, a tab and a no-break space is stored as null.
  Json spaces = *hand_out("w", " \t\u00a0 ");
  EXPECT_TRUE(spaces["label"].is_null());
  // A 100-character label is accepted once its surrounding spaces are trimmed.
  EXPECT_EQ((*hand_out("w", "  " + hundred + " "))["label"], hundred);
  // 2,100,000,000,000,000 sats is 21 million BTC at 10^8 sats each, the highest amount accepted.
  EXPECT_EQ((*hand_out("w", "x", 2'100'000'000'000'000))["amount_sats"], 2'100'000'000'000'000);

  const std::string seed =
      "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";
  const std::vector<std::tuple<Json, Json, std::string>> refused = {
      {hundred + "y", nullptr, "keep the label under 100 characters"},
      {seed, nullptr, bitcoin::kSeedPhraseMessage},
      {nullptr, 0, "the amount must be more than 0 and at most 21 million BTC"},
      {nullptr, 2'100'000'000'000'001, "the amount must be more than 0 and at most 21 million BTC"},
  };
  const int64_t rows_before = count("receive_addresses");
  for (const auto& [label, amount, message] : refused) {
    auto r = hand_out("w", label, amount);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), message);
    // The update command must refuse each input in the same way as the new-address command.
    auto u = call("update_receive_address", {{"id", spaces["id"]}, {"label", label}, {"amountSats", amount}});
    ASSERT_FALSE(u.ok());
    EXPECT_EQ(u.error(), message);
  }
  EXPECT_EQ(count("receive_addresses"), rows_before);

  // The row edited here is the second one handed out, so its path ends at index 1.
  Json edited = ok("update_receive_address", {{"id", spaces["id"]}, {"label", " rent "}, {"amountSats", 5000}});
  EXPECT_EQ(edited["label"], "rent");
  EXPECT_EQ(edited["amount_sats"], 5000);
  EXPECT_EQ(edited["path"], "m/84'/0'/0'/0/1");
  Json cleared = ok("update_receive_address", {{"id", spaces["id"]}, {"label", nullptr}, {"amountSats", nullptr}});
  EXPECT_TRUE(cleared["label"].is_null());
  EXPECT_TRUE(cleared["amount_sats"].is_null());

  // Checking twice re-stamps the row. The string comparison with EXPECT_GE orders the times
  // because the stamps have a fixed width.
  std::string first = ok("set_receive_checked", {{"id", spaces["id"]}, {"checked", true}})["device_checked_at"];
  std::string again = ok("set_receive_checked", {{"id", spaces["id"]}, {"checked", true}})["device_checked_at"];
  EXPECT_GE(again, first);
  EXPECT_EQ(again.size(), 24u);
  // Unchecking clears the stamp to null.
  EXPECT_TRUE(ok("set_receive_checked", {{"id", spaces["id"]}, {"checked", false}})["device_checked_at"].is_null());
  EXPECT_EQ(err("set_receive_checked", {{"id", "nope"}, {"checked", true}}), "no such address");
  EXPECT_EQ(err("update_receive_address", {{"id", "nope"}}), "no such address");
}

// Every script type against the fixture builder: the addresses handed out equal the builder's at the
// same indexes, and a payment to one of them shows on its row after the next sync.
TEST(ReceiveOnFixtureChain, AddressesMatchTheBuilderAndTurnUsedOncePaid) {
  auto fx = test::ElectrumFixture::start("handout");
  ASSERT_TRUE(fx);
  auto db = test::ChainDb::open();
  ASSERT_TRUE(db);
  // Registers the fixture's TCP port as the Electrum server that sync_wallet will use.
  db->add_electrum("127.0.0.1", fx->tcp, false, true);
  const std::vector<std::string> kinds = {"pkh", "sh-wpkh", "wpkh", "tr", "wsh-multi"};
  auto call = [&](const char* name, Json args) {
    auto r = call_command(*db->state, name, std::move(args));
    EXPECT_TRUE(r.ok()) << name << ": " << r.error();
    return r.ok() ? *r : Json();
  };
  for (const auto& kind : kinds) {
    const Json& info = fx->describe["wallets"][kind];
    auto conn = db->conn();
    auto stmt = conn->prepare(
        "INSERT INTO wallets (id, name, custody_type, source_type, descriptor, change_descriptor, network) "
        "VALUES (?1, ?1, 'cold_storage', ?2, ?3, ?4, 'regtest')");
    // The multisig kind is stored as multisig_descriptor, and every other kind as descriptor.
    stmt->bind_all(kind, kind == "wsh-multi" ? "multisig_descriptor" : "descriptor",
                   info["descriptor"].get<std::string>(), info["change_descriptor"].get<std::string>());
    ASSERT_TRUE(stmt->run().ok());
  }
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind);
    // Each wallet is synced before handing out, as the receive commands require.
    call("sync_wallet", {{"id", kind}});
    const Json& builder = fx->describe["wallets"][kind]["addresses"][0];
    // Index 0 was paid before the first sync, so handing out starts at 1.
    for (int index = 1; index <= 3; ++index) {
      Json row = call("new_receive_address", {{"walletId", kind}});
      EXPECT_EQ(row["index"], index);
      EXPECT_EQ(row["address"], builder[index]);
    }
  }
  // After the fixture advances its chain, the next sync sees index 2 paid 64,000 sats and the
  // other two rows unpaid.
  fx->control("fixture.advance");
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind);
    call("sync_wallet", {{"id", kind}});
    Json o = call("receive_overview", {{"walletId", kind}});
    ASSERT_EQ(o["addresses"].size(), 3u);
    for (const Json& row : o["addresses"]) {
      const bool paid = row["index"] == 2;
      EXPECT_EQ(row["used"], paid) << row.dump();
      EXPECT_EQ(row["received_sats"], paid ? 64'000 : 0) << row.dump();
    }
    EXPECT_EQ(o["unused_given_out"], 1);  // index 3; index 1 lies below the used index 2
  }
}

}  // namespace
}  // namespace pelto
