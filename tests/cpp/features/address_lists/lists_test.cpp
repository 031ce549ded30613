// Address lists on a real database: names and settings, pasting addresses (screens, pieces, skips,
// limit, positions), giving them out in order, and the device-check mark.
#include <gtest/gtest.h>

#include "bitcoin/descriptors.h"
#include "bitcoin/secret_screen.h"
#include "features/address_lists/add.h"
#include "support/test_keys.h"
#include "support/wallet_db.h"

namespace pelto {
namespace {

// BIP 84's test account; its receive addresses stand in for addresses copied from a phone wallet.
const std::string kDescriptor =
    "wpkh([73c5da0a/84'/0'/0']xpub6CatWdiZiodmUeTDp8LT5or8nmbKNcuyvz7WyksVFkKB4RHwCD3XyuvPEbvqAQY3rAPshWcMLoP2fMFMKHP"
    "J4ZeZXYVUhLv1VMrjPC7PW6V/0/*)";
// A testnet-form address; lists default to the "bitcoin" network, so pasting it is skipped as "not
// a bitcoin address" rather than saved.
constexpr const char* kTestnetAddress = "tb1q6rz28mcfaxtmd6v789l9rrlrusdprr9pqcpvkl";

// Re-parses the descriptor on each call and derives the mainnet address at that index, so the same
// index always gives the same text and tests can compare pasted addresses with saved ones.
std::string address(uint32_t index) {
  auto d = bitcoin::parse_descriptor(kDescriptor);
  return bitcoin::derive_at(*d, index, bitcoin::Network::Mainnet)->address;
}

// Casting to unsigned char before std::toupper keeps bytes above 127 from being passed as negative
// values, which is undefined for that function.
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Wraps the three list commands so the tests read as list, add and lists; list returns the new
// list's id, taken from the command's string answer.
class AddressLists : public testing::WalletDb {
 protected:
  std::string list(const std::string& name) { return ok("create_address_list", {{"name", name}}); }
  Json add(const std::string& list_id, const std::string& text) {
    return ok("add_saved_addresses", {{"listId", list_id}, {"text", text}});
  }
  Json lists() { return ok("list_address_lists"); }
};

TEST_F(AddressLists, NamesAndSettingsAreChecked) {
  const std::string name_rule = "give the list a name of 1 to 60 characters, such as the wallet's name";
  EXPECT_EQ(err("create_address_list", {{"name", "   "}}), name_rule);
  EXPECT_EQ(err("create_address_list", {{"name", std::string(61, 'n')}}), name_rule);
  EXPECT_EQ(err("create_address_list", {{"name", ""}, {"network", "Bitcoin"}}), name_rule);
  EXPECT_EQ(err("create_address_list", {{"name", "Cake"}, {"network", "Bitcoin"}}), "unknown network");
  // A name made of twelve seed words is refused with the seed-phrase message, so a phrase cannot
  // be stored as a list name.
  EXPECT_EQ(err("create_address_list", {{"name", "able acid also army away baby bag ball band bar base bean"}}),
            bitcoin::kSeedPhraseMessage);
  // 63 characters raw but 60 after trimming the spaces on both sides, so it is accepted and saved
  // trimmed.
  const std::string id = list("  " + std::string(60, 'n') + " ");
  Json l = lists()[0];
  EXPECT_EQ(l["name"], std::string(60, 'n'));
  EXPECT_EQ(l["network"], "bitcoin");
  EXPECT_EQ(l["low_at"], 3);
  EXPECT_EQ(l["low"], false);  // no addresses yet
  // The list answer has exactly ten fields; adding or dropping one changes what the page receives
  // and fails here.
  EXPECT_EQ(l.size(), 10u);

  // "running low" ranges from 0 to 19, one below the limit of 20 unused addresses per list.
  const std::string range = "\"running low\" must be from 0 to 19";
  EXPECT_EQ(err("update_address_list", {{"id", id}, {"name", "Cake"}, {"lowAt", 20}}), range);
  EXPECT_EQ(err("update_address_list", {{"id", id}, {"name", "Cake"}, {"lowAt", -1}}), range);
  // With both a blank name and an out-of-range lowAt, the name error is the one reported.
  EXPECT_EQ(err("update_address_list", {{"id", id}, {"name", " "}, {"lowAt", 25}}), name_rule);
  ok("update_address_list", {{"id", id}, {"name", "Cake"}, {"lowAt", 19}});
  ok("update_address_list", {{"id", id}, {"name", "Cake "}, {"lowAt", 0}});
  EXPECT_EQ(lists()[0]["name"], "Cake");
  EXPECT_EQ(lists()[0]["low_at"], 0);
  // Updating or deleting an unknown id is not an error; delete answers null.
  ok("update_address_list", {{"id", "nope"}, {"name", "Cake"}, {"lowAt", 3}});
  EXPECT_TRUE(ok("delete_address_list", {{"id", "nope"}}).is_null());
}

TEST_F(AddressLists, PastedTextIsSplitScreenedAndSaved) {
  const std::string cake = list("Cake");
  const std::string jade = list("Jade");
  // Commas, semicolons and line breaks separate alike; a payment link gives its address in lower case.
  Json r = add(cake, address(0) + ", " + address(1) + ";" + address(2) + "\n\nBITCOIN:" + upper(address(3)) +
                         "?amount=0.1&label=x");
  // Commas, semicolons and blank lines all separate pieces; the "BITCOIN:" scheme is matched in
  // any case and the upper-case address comes back lower case.
  EXPECT_EQ(r, (Json{{"added", 4}, {"skipped", Json::array()}}));
  const std::string long_piece(100, 'z');
  // Of these eight pieces only the first address(4) is added. Its repeat in the same paste is
  // skipped as already saved, so each piece is checked against what the paste has saved so far.
  // address(5) with "?amount=1" but no scheme is not treated as a link.
  r = add(cake, address(3) + "\n" + address(4) + "\n" + address(4) + "\n" + kTestnetAddress + "\nbitcoin:\n" +
                    address(5) + "?amount=1\n" + long_piece);
  EXPECT_EQ(r["added"], 1);
  const Json skipped = r["skipped"];
  ASSERT_EQ(skipped.size(), 6u);
  EXPECT_EQ(skipped[0], (Json{{"text", address(3)}, {"reason", "already saved in \"Cake\""}, {"cut", false}}));
  EXPECT_EQ(skipped[1]["reason"], "already saved in \"Cake\"");
  EXPECT_EQ(skipped[2], (Json{{"text", kTestnetAddress}, {"reason", "not a bitcoin address"}, {"cut", false}}));
  EXPECT_EQ(skipped[3], (Json{{"text", "bitcoin:"}, {"reason", "not a bitcoin address"}, {"cut", false}}));
  EXPECT_EQ(skipped[4]["reason"], "not a bitcoin address");
  // The 100-character piece comes back as its first 80 characters and the ellipsis mark, flagged
  // as cut.
  EXPECT_EQ(skipped[5], (Json{{"text", std::string(80, 'z') + "\u2026"},
                              {"reason", "not a bitcoin address"},
                              {"cut", true}}));
  // Another list finds it saved here.
  EXPECT_EQ(add(jade, address(0))["skipped"][0]["reason"], "already saved in \"Cake\"");

  Json l = lists()[0];
  // Saved in paste order with 1-based positions across both pastes: addresses 0 to 4 at positions
  // 1 to 5.
  ASSERT_EQ(l["addresses"].size(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(l["addresses"][i]["address"], address(static_cast<uint32_t>(i)));
    EXPECT_EQ(l["addresses"][i]["position"], i + 1);
    EXPECT_EQ(l["addresses"][i]["state"], "fresh");
  }
  // Each address entry carries exactly ten fields.
  EXPECT_EQ(l["addresses"][0].size(), 10u);
}

// Skipped pieces come back whole up to 80 characters, and longer ones as their start and a cut mark, the
// start growing while two different pieces of the answer would read alike. Characters, not bytes, are counted.
TEST(SkippedPieces, DifferentPiecesNeverReadAlike) {
  const std::string mark = "\u2026";
  // Appends " (cut)" so that a case can write the text and the cut flag as one string.
  auto cut = [&](const std::string& start) { return start + mark + " (cut)"; };
  auto x = [](size_t n, char c = 'x') { return std::string(n, c); };
  std::string e80, e100;
  // The first 80 'é' go to e80 and the remaining 20 to e100, which is then rebuilt as 100 'é';
  // each is two bytes, so a byte count would cut at 40 characters.
  for (int i = 0; i < 100; ++i) (i < 80 ? e80 : e100) += "\u00e9";
  e100 = e80 + e100;
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::vector<std::string> shown;  // text, and " (cut)" when cut
    // How many leading characters form the address; that part is never cut, as the case with 90
    // shows.
    size_t address_chars = 0;        // of every piece
  };
  // In the differing case the first difference is at index 150, so both starts grow to 160
  // characters. Pieces of 151 characters differing at the last one are shown whole. A piece that
  // already reads like a cut form is shown whole, and so is the 100-x piece whose cut form would
  // match it.
  const Case cases[] = {
      {"short and at the limit, whole", {"abc", x(80)}, {"abc", x(80)}},
      {"longer, its start", {x(81)}, {cut(x(80))}},
      {"counted in characters", {e100}, {cut(e80)}},
      {"the same piece twice reads the same", {x(100), x(100)}, {cut(x(80)), cut(x(80))}},
      {"pieces that differ past the start show as far as the difference",
       {x(150) + "a" + x(149), x(150) + "b" + x(149), x(90, 'y')},
       {cut(x(150) + "a" + x(9)), cut(x(150) + "b" + x(9)), cut(x(80, 'y'))}},
      {"and whole when they differ at the end", {x(150) + "a", x(150) + "b"}, {x(150) + "a", x(150) + "b"}},
      {"a piece that reads like another's cut", {x(80) + mark, x(100)}, {x(80) + mark, x(100)}},
      {"an address past the 80th character stays whole", {x(90) + "?" + x(30)}, {cut(x(90))}, 90},
      {"seed words are never shown",
       {"abandon", "2.zoo", "(zoo)", "bitcoin:zoo", "\"legal.\""},
       {"(a seed word, not shown)", "(a seed word, not shown)", "(a seed word, not shown)",
        "(a seed word, not shown)", "(a seed word, not shown)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<address_lists::SkippedPiece> pieces;
    // Every piece in a case gets the same reason and address length, so only the shown text can
    // vary.
    for (const auto& p : c.pieces) pieces.push_back({p, "not a bitcoin address", c.address_chars});
    std::vector<std::string> shown;
    for (const auto& s : address_lists::show_skipped(pieces)) {
      EXPECT_EQ(s.reason, "not a bitcoin address");
      shown.push_back(s.text + (s.cut ? " (cut)" : ""));
    }
    EXPECT_EQ(shown, c.shown);
  }
}

// The lines the page puts back after a skip, pasted again as they stand, give the same addresses: a payment
// link skipped at the limit keeps its address, whatever its label adds past the 80th character.
TEST_F(AddressLists, SkippedLinksPastedAgainAddTheirAddresses) {
  const std::string cake = list("Cake");
  std::string text;
  for (uint32_t i = 0; i < 22; ++i) {
    // "bitcoin:", a 42-character address and a 49-character label make 99 characters, so a skipped
    // link is cut at 80, which falls at the end of "0020".
    const std::string link = "bitcoin:" + address(i) + "?label=invoice%20number%200020%20for%20the%20shop";
    ASSERT_EQ(link.size(), 99u);
    text += link + "\n";
  }
  Json r = add(cake, text);
  // Twenty fill the limit of unused addresses; links 20 and 21 are skipped with the limit as the
  // reason.
  EXPECT_EQ(r["added"], 20);
  ASSERT_EQ(r["skipped"].size(), 2u);
  std::string again;
  for (uint32_t i = 0; i < 2; ++i) {
    const Json& s = r["skipped"][i];
    EXPECT_EQ(s["reason"], "this list already holds 20 unused addresses");
    EXPECT_EQ(s["cut"], true);
    EXPECT_EQ(s["text"], "bitcoin:" + address(20 + i) + "?label=invoice%20number%200020\u2026");
    again += s["text"].get<std::string>() + "\n";
  }
  // Marking positions 1 and 2 used leaves 18 unused, freeing room for the two skipped links.
  exec("UPDATE saved_addresses SET used_at = '2026-01-01' WHERE position <= 2");
  // The shown text, with its cut label and the ellipsis mark, still yields the address from the
  // link, so both are added.
  EXPECT_EQ(add(cake, again), (Json{{"added", 2}, {"skipped", Json::array()}}));
  // Unused addresses come first by position: positions 3 to 20 fill indexes 0 to 17, and the
  // re-added links, at positions 21 and 22, take 18 and 19.
  EXPECT_EQ(lists()[0]["addresses"][19]["address"], address(21));
}

// An export with a column of type words is a list of addresses, not a phrase: only words that come together
// make one.
TEST_F(AddressLists, WordsBetweenAddressesAreSkippedNotTakenForAPhrase) {
  // The change export has no header, so its word count is the twelve "change" cells; the receive
  // export adds "address" and "type" from its header, making 14.
  std::string change = "", receive = "address,type\n";
  for (uint32_t i = 0; i < 12; ++i) {
    change += address(i) + ",change\n";
    receive += address(12 + i) + ",receive\n";
  }
  // Each run gets a list of its own, named by its word count. The words lie between addresses, so
  // no run of them forms a phrase and each is skipped masked.
  for (const auto& [text, words] : {std::pair{change, 12u}, std::pair{receive, 14u}}) {
    Json r = add(list(std::to_string(words)), text);
    EXPECT_EQ(r["added"], 12);
    ASSERT_EQ(r["skipped"].size(), words);
    for (const Json& s : r["skipped"]) {
      EXPECT_EQ(s, (Json{{"text", "(a seed word, not shown)"}, {"reason", "not a bitcoin address"}, {"cut", false}}));
    }
  }
}

// Seed words written with punctuation around them, one by one, are still a phrase, and a lone one is not
// repeated.
TEST_F(AddressLists, SeedWordsWithPunctuationAreAPhrase) {
  const std::string cake = list("Cake");
  const std::vector<std::string> words = {"legal", "winner", "thank", "year", "wave", "sausage",
                                          "worth", "useful", "legal", "winner", "thank", "yellow"};
  // Joins the twelve words, each wrapped in before and after, with between placed between
  // neighbours.
  auto written = [&](const std::string& before, const std::string& after, const std::string& between) {
    std::string text;
    for (const auto& w : words) text += (text.empty() ? "" : between) + before + w + after;
    return text;
  };
  const std::vector<std::string> phrases = {
      written("", ".", " "),       written("\"", "\"", "\n"),  written("", "!", "\n"),
      written("(", ")", ", "),     written("#", "", "\n"),      written("", ":", " "),
      written("bitcoin:", "", "\n"), written("", "", "\n- "),  written("", "", ", 7) "),
      written("", "", "-") + "-" + written("", "", "-"),  // 24 words joined by hyphens
  };
  for (const auto& text : phrases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(err("add_saved_addresses", {{"listId", cake}, {"text", text}}), bitcoin::kSeedPhraseMessage);
  }
  EXPECT_EQ(count("saved_addresses"), 0);
  // Seven lone words, each with different punctuation, are skipped one by one; none is shown.
  Json r = add(cake, address(0) + "\n\"legal\"\nzoo!\n(zoo)\n#zoo\nzoo:\nbitcoin:zoo\nlegal.");
  EXPECT_EQ(r["added"], 1);
  ASSERT_EQ(r["skipped"].size(), 7u);
  for (const Json& s : r["skipped"]) EXPECT_EQ(s["text"], "(a seed word, not shown)");
}

TEST_F(AddressLists, KeyMaterialRefusesTheWholePaste) {
  const std::string cake = list("Cake");
  std::string fifty;
  // Fifty addresses exceed the limit of 20, yet key material anywhere refuses the whole paste
  // before any address counts.
  for (uint32_t i = 0; i < 50; ++i) fifty += address(i) + "\n";
  const std::string wif = "KwdMAjGmerYanjeui5SHS7JkmpZvVipYvB2LJGU1ZxJwYvP98617";
  const std::string xprv =
      "xprv9s21ZrQH143K3QTDL4LXw2F7HEK3wJUD2nW2nRk4stbPy6cq3jPPqjiChkVvvNKmPGJxWUtg6LnF5kejMRNNU3TGtRBeJgk33yuGBxrMPHi";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {fifty + wif, bitcoin::kWifMessage},
      {fifty + "x" + xprv, bitcoin::kPrivateKeyMaterialMessage},
      // A seed phrase split by commas, numbering or line breaks, in any case.
      {"abandon, ability, able, about, above, absent, absorb, abstract, absurd, abuse, access, accident",
       bitcoin::kSeedPhraseMessage},
      {"1. Abandon\n2. ability\n3.able\n4) about\n5 above\n6 absent\n7 absorb\n8 abstract\n9 absurd\n10 abuse\n"
       "11 access\n12 accident\n" + address(0),
       bitcoin::kSeedPhraseMessage},
      {" , ;\n", "paste one or more receiving addresses, one per line"},
      // Forms no piece shows as a key, which the answer's skipped pieces would repeat.
      {fifty + "%4B" + wif.substr(1), bitcoin::kWifMessage},
      {fifty + wif.substr(0, 20) + "/" + wif.substr(20), bitcoin::kWifMessage},
      {wif.substr(0, 4) + "-" + wif.substr(4, 4) + "-" + wif.substr(8, 4) + "-" + wif.substr(12), bitcoin::kWifMessage},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(message);
    EXPECT_EQ(err("add_saved_addresses", {{"listId", cake}, {"text", text}}), message);
  }
  EXPECT_EQ(count("saved_addresses"), 0);
  EXPECT_EQ(err("add_saved_addresses", {{"listId", "nope"}, {"text", address(0)}}), "no such list");
  // A few seed words among addresses are skipped without being repeated.
  Json r = add(cake, address(0) + "\nabandon\nzoo");
  EXPECT_EQ(r["added"], 1);
  for (const Json& s : r["skipped"]) {
    EXPECT_EQ(s["text"].get<std::string>().find("abandon"), std::string::npos);
    EXPECT_EQ(s["text"].get<std::string>().find("zoo"), std::string::npos);
  }
  EXPECT_EQ(r["skipped"].size(), 2u);
}

TEST_F(AddressLists, AnAddressThatHoldsAKeyLikeWindowByChanceIsSaved) {
  const std::string cake = list("Cake");
  // A whole address is saved even though part of it looks like a key; the key check does not apply
  // inside a recognised address.
  EXPECT_EQ(add(cake, address(0) + "\n" + testing::keys::kChanceAddress)["added"], 2);
  EXPECT_EQ(lists()[0]["addresses"][1]["address"], testing::keys::kChanceAddress);
  // Glued to other text it is no address, and the window counts.
  EXPECT_EQ(err("add_saved_addresses", {{"listId", cake}, {"text", testing::keys::kChanceAddress + "x"}}),
            bitcoin::kPrivateKeyMaterialMessage);
}

TEST_F(AddressLists, TwentyUnusedAddressesPerListAndGivingOutInOrder) {
  const std::string cake = list("Cake");
  std::string text;
  for (uint32_t i = 0; i < 19; ++i) text += address(i) + "\n";
  EXPECT_EQ(add(cake, text)["added"], 19);
  // One more fills the list to 20 unused addresses; address(20) and address(21) are skipped, the
  // second for the limit.
  Json r = add(cake, address(19) + " " + address(20) + " " + address(21));
  EXPECT_EQ(r["added"], 1);
  ASSERT_EQ(r["skipped"].size(), 2u);
  EXPECT_EQ(r["skipped"][1]["reason"], "this list already holds 20 unused addresses");

  // Given-out addresses still count; a used one frees room.
  Json first = ok("give_out_next_address", {{"listId", cake}});
  EXPECT_EQ(first["address"], address(0));
  EXPECT_EQ(first["state"], "given_out");
  EXPECT_FALSE(first["given_out_at"].is_null());
  EXPECT_EQ(add(cake, address(20))["added"], 0);
  // Positions 1 and 2 used leaves 18 unused, so address(20) fits as position 21.
  exec("UPDATE saved_addresses SET used_at = '2026-01-01' WHERE position IN (1, 2)");
  EXPECT_EQ(add(cake, address(20))["added"], 1);
  // Position 2 is used without ever being given out: skipped.
  EXPECT_EQ(ok("give_out_next_address", {{"listId", cake}})["position"], 3);
  Json l = lists()[0];
  // Fresh is 18, positions 4 to 21; given out is position 3; used are positions 1 and 2.
  EXPECT_EQ(l["fresh"], 18);
  EXPECT_EQ(l["given_out"], 1);
  EXPECT_EQ(l["used"], 2);
  EXPECT_EQ(l["addresses"][0]["position"], 3);   // unused first, by position
  EXPECT_EQ(l["addresses"][19]["position"], 1);  // then used ones
  EXPECT_EQ(l["addresses"][20]["position"], 2);
  EXPECT_EQ(l["addresses"][20]["state"], "used");

  // With every address given out none is fresh, so the list is low at its default "running low" of
  // 3.
  exec("UPDATE saved_addresses SET given_out_at = '2026-01-01'");
  EXPECT_EQ(err("give_out_next_address", {{"listId", cake}}),
            "No fresh addresses left in \"Cake\". Add more from that wallet the next time you open it.");
  EXPECT_EQ(lists()[0]["low"], true);
  const std::string empty = list("Empty");
  EXPECT_EQ(err("give_out_next_address", {{"listId", empty}}),
            "No fresh addresses left in \"Empty\". Add more from that wallet the next time you open it.");
  EXPECT_EQ(err("give_out_next_address", {{"listId", "nope"}}), "no such list");
}

TEST_F(AddressLists, MarksLabelsAndDeletion) {
  const std::string cake = list("Cake");
  add(cake, address(0) + "\n" + address(1));
  const std::string id = lists()[0]["addresses"][0]["id"];
  // Checking stamps device_checked_at and unchecking clears it; an unknown id returns the
  // database's own no-row error.
  Json marked = ok("set_saved_checked", {{"id", id}, {"checked", true}});
  EXPECT_FALSE(marked["device_checked_at"].is_null());
  EXPECT_TRUE(ok("set_saved_checked", {{"id", id}, {"checked", false}})["device_checked_at"].is_null());
  EXPECT_EQ(err("set_saved_checked", {{"id", "nope"}, {"checked", true}}), "Query returned no rows");
  EXPECT_EQ(ok("update_saved_address", {{"id", id}, {"label", std::string(100, 'l')}})["label"], std::string(100, 'l'));
  EXPECT_EQ(err("update_saved_address", {{"id", id}, {"label", std::string(101, 'l')}}),
            "keep the label under 100 characters");
  // A blank label is stored as null, not as spaces.
  EXPECT_TRUE(ok("update_saved_address", {{"id", id}, {"label", "  "}})["label"].is_null());
  EXPECT_EQ(err("update_saved_address", {{"id", "nope"}}), "Query returned no rows");

  // An event tied to both the list and the address.
  exec("INSERT INTO alert_events (id, kind, list_id, ref_id, message) VALUES ('e1', 'saved_used', '" + cake + "', '" +
       id + "', 'm')");
  ok("delete_saved_address", {{"id", id}});
  EXPECT_EQ(count("alert_events"), 1);  // events about an address stay
  // Deleting the list takes its addresses and their events with it.
  ok("delete_address_list", {{"id", cake}});
  EXPECT_EQ(count("saved_addresses"), 0);
  EXPECT_EQ(count("alert_events"), 0);  // but go with their list
}

TEST(AddressText, PiecesAndSeedWords) {
  const std::vector<std::string_view> expected = {"a", "b", "c", "d"};
  // Commas, semicolons and whitespace, the no-break space and line separator too, all split; empty
  // pieces are dropped.
  EXPECT_EQ(address_lists::split_address_text(" a,b;c\u00a0\u2028 d, "), expected);
  // Matching ignores case and allows a number prefix such as "12.", but a bare number or an
  // address-like piece is no word.
  EXPECT_TRUE(bitcoin::is_seed_word_piece("Zoo"));
  EXPECT_TRUE(bitcoin::is_seed_word_piece("12.abandon"));
  EXPECT_FALSE(bitcoin::is_seed_word_piece("12."));
  EXPECT_FALSE(bitcoin::is_seed_word_piece("bc1qabandon"));
  // A hyphen-joined piece counts only when each part is a seed word; one part outside the list, as
  // in "legal-bitcoin", fails it.
  EXPECT_TRUE(bitcoin::is_seed_word_piece("legal-winner"));
  EXPECT_FALSE(bitcoin::is_seed_word_piece("legal-bitcoin"));
}

}  // namespace
}  // namespace pelto
