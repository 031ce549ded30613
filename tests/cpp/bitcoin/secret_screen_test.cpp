// The key-material screen that lets real public keys and addresses through: a key-like window counts
// unless it lies wholly inside a checksum-verified address or extended public key.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bitcoin/base58.h"
#include "bitcoin/secret_screen.h"
#include "support/test_keys.h"

namespace pelto {
namespace {

using namespace testing::keys;

// Another P2WPKH address with a window ("vprvjswcqn9gu8xp5gsn42tg") in the middle of its data part.
const std::string kOtherChanceAddress = "bc1q8agfuzjvprvjswcqn9gu8xp5gsn42tg507g7ys";

// The text with the character at `at` swapped for another base58 character.
std::string altered(std::string text, size_t at) {
  text[at] = text[at] == 'a' ? 'b' : 'a';
  return text;
}

TEST(KeyMaterialScreen, PublicTextThatHoldsAWindowByChancePasses) {
  const std::string descriptor = "wpkh([" + kChanceXpubFingerprint + "/11909]" + kChanceXpub + "/0/*)";
  struct Case {
    const char* name;
    std::string value;
    bool refused;
  } cases[] = {
      {"a real extended private key", kXprv, true},
      {"a truncated one", kXprv.substr(0, 28), true},
      {"an extended private key inside a descriptor", "wpkh(" + kXprv + "/0/*)", true},
      {"key-like text in a note", "my backup: tprv" + std::string(20, 'a') + " keep safe", true},
      {"an xpub holding a window", kChanceXpub, false},
      {"that xpub inside a descriptor", descriptor, false},
      {"that xpub cut short after its window", kChanceXpub.substr(0, 90), true},
      {"that xpub with one character changed", altered(kChanceXpub, 100), true},
      {"that xpub next to a real key", kChanceXpub + "\n" + kXprv, true},
      {"an address holding a window", kChanceAddress, false},
      {"that address in a payment link", "bitcoin:" + kChanceAddress + "?amount=0.1", false},
      {"another one in a descriptor", "addr(" + kOtherChanceAddress + ")#abc", false},
      {"an address with one character changed", kOtherChanceAddress.substr(0, 41) + "q", true},
      {"an address with text glued on", kOtherChanceAddress + "x", true},
      {"an address next to a real key", kOtherChanceAddress + " " + kXprv, true},
      {"an extended public key", kXpub, false},
      {"plain text", "cold storage in the safe", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bitcoin::holds_private_key_material(c.value), c.refused) << c.name;
    EXPECT_EQ(bitcoin::screen_secret_text(c.value),
              c.refused ? std::optional<std::string>(bitcoin::kPrivateKeyMaterialMessage) : std::nullopt)
        << c.name;
  }
}


// The same secret under every version a key of its kind can carry: the WIF key as uncompressed and
// compressed, main and test network; the extended private key under each of the ten private versions.
std::vector<std::string> every_private_form() {
  std::vector<std::string> forms;
  bitcoin::Bytes wif = *bitcoin::base58check_decode(kWif);
  for (uint8_t version : {0x80, 0xef}) {
    wif[0] = version;
    forms.push_back(bitcoin::base58check_encode(wif));
    bitcoin::Bytes compressed = wif;
    compressed.push_back(0x01);
    forms.push_back(bitcoin::base58check_encode(compressed));
  }
  bitcoin::Bytes xprv = *bitcoin::base58check_decode(kXprv);
  for (uint32_t version : {0x0488ADE4u, 0x049D7878u, 0x04B2430Cu, 0x0295B005u, 0x02AA7A99u, 0x04358394u, 0x044A4E28u,
                           0x045F18BCu, 0x024285B5u, 0x02575048u}) {
    for (int i = 0; i < 4; ++i) xprv[i] = static_cast<uint8_t>(version >> (24 - 8 * i));
    forms.push_back(bitcoin::base58check_encode(xprv));
  }
  return forms;
}

// A checksum-bearing key is found wherever it stands in a path: glued to letters, split over folders, or
// with characters written as percent escapes, once or twice over.
TEST(PathScreen, AKeyIsFoundAnywhereInThePathsCharacters) {
  for (const std::string& key : every_private_form()) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(key[0]));
    const std::string half = key.substr(0, 12);
    const std::string rest = key.substr(12);
    for (const std::string& path : {
             "/home/me/key" + key + ".peltobak",
             "/home/me/" + key + "backup.peltobak",
             "/home/me/" + half + "/" + rest + ".pdf",
             "/home/me/" + half + "\\" + rest + ".pdf",
             "/home/me/%" + std::string(hex) + key.substr(1) + ".peltobak",
             "/home/me/%25" + std::string(hex) + key.substr(1) + ".peltobak",
             "/home/me/" + half + "%2F" + rest,
             "/" + key,
         }) {
      EXPECT_EQ(bitcoin::quote_path(path), bitcoin::kNotShownInput) << path;
    }
    // A value quoted in a message is searched the same way.
    EXPECT_EQ(bitcoin::quote_input("my key:" + key + "x"), bitcoin::kNotShownInput) << key;
  }
}

// A key or phrase written as people split them is never repeated in a message, nor named in a path: every
// form the screens refuse is hidden where it is quoted.
TEST(ExposedText, AKeyOrPhraseIsHiddenHoweverItIsWritten) {
  auto grouped = [](const std::string& key, std::string_view mark) {
    std::string out;
    for (size_t at = 0; at < key.size(); at += 4) out += (at ? std::string(mark) : "") + key.substr(at, 4);
    return out;
  };
  const std::string half = kWif.substr(0, 26), rest = kWif.substr(26);
  const std::pair<const char*, std::string> cases[] = {
      {"a phrase", kSeed},
      {"a key in groups of four", grouped(kWif, " ")},
      {"a key percent-encoded", kWif.substr(0, 10) + "%6A" + kWif.substr(11)},
      {"a key over two folders", half + "/" + rest},
      {"a key split by hyphens", grouped(kWif, "-")},
      {"a key split by dots", grouped(kWif, ".")},
      {"a key split by middle dots", grouped(kWif, "\u00b7")},
      {"a key split by commas", grouped(kWif, ",")},
      {"a key in two labelled parts", "part 1: " + half + "\npart 2: " + rest},
  };
  for (const auto& [name, text] : cases) {
    EXPECT_EQ(bitcoin::quote_input(text), bitcoin::kNotShownInput) << name;
    EXPECT_TRUE(bitcoin::screen_exposed_text(text)) << name;
    EXPECT_EQ(bitcoin::quote_path("/home/me/" + text + ".peltobak"), bitcoin::kNotShownInput) << name;
  }
  EXPECT_EQ(bitcoin::quote_input("cold_storage", "\""), "\"cold_storage\"");
}

TEST(PathScreen, ASeedPhraseIsTwelveWordsInARowHoweverJoined) {
  const std::string words[] = {"pizza", "escape", "skate", "tunnel", "valley", "orbit",
                               "humble", "credit", "spirit", "ladder", "marble", "window"};
  auto joined = [&](std::string_view mark, bool camel, size_t count = 12) {
    std::string out;
    for (size_t i = 0; i < count; ++i) {
      std::string w = words[i];
      if (camel) w[0] = static_cast<char>(w[0] - 'a' + 'A');
      out += (i == 0 ? "" : std::string(mark)) + w;
    }
    return out;
  };
  const std::string not_shown = bitcoin::kNotShownInput;
  const std::string ordinary_home =
      "/home/family/Documents/Bitcoin/old wallet backup/copy of the real file from the office safe/second drive/"
      "march/pelto-vault-backup.peltobak";
  const std::string ordinary_lawyer =
      "/home/family/music/estate lawyer/annual review/office copy of the holiday budget and travel plan for winter "
      "final.peltobak";
  const std::string eleven = joined(" ", false, 11);
  const struct {
    const char* name;
    std::string path;
    bool shown;
  } cases[] = {
      {"joined in CamelCase", "/home/me/" + joined("", true) + ".md", false},
      {"with no separator", "/home/me/" + joined("", false) + ".md", false},
      {"with dashes", "/home/me/" + joined("-", false) + ".peltobak", false},
      {"with underscores and dots", "/home/me/" + joined("_", false) + "." + joined(".", false), false},
      {"one folder per word", "/home/me/" + joined("/", false) + "/backup.peltobak", false},
      {"glued to a word that is no seed word", "/home/me/myseed" + joined("", false) + "copy.txt", false},
      {"an ordinary path with thirteen seed words among others", ordinary_home, true},
      {"another such path", ordinary_lawyer, true},
      {"eleven words in a row, then a word of another list", "/home/me/" + eleven + " of " + words[11], true},
      {"eleven words in a row in each of two folders", "/srv/" + eleven + "/my notes/" + eleven, true},
      // A name of twelve words shaped like seed words is taken for a phrase, misspelt or of another list,
      // unless it is ordinary English.
      {"a folder named in twelve ordinary words",
       "/home/anna/Photos from our family trip with grandma and grandpa near the lake/backup.peltobak", true},
      {"a folder named in the twelve words, two misspelt",
       "/home/me/pizza escpe skate tunnel valley orbit humble credit spirit ladder marbel window/backup.peltobak",
       false},
      {"a folder named in twelve words of another language's list",
       "/home/me/abaco abbaglio abbinato abete abisso abolire abrasivo abrogato accadere accenno accusato "
       "acetone/backup.peltobak",
       false},
  };
  for (const auto& c : cases) EXPECT_EQ(bitcoin::quote_path(c.path), c.shown ? c.path : not_shown) << c.name;
  EXPECT_EQ(bitcoin::quote_input("seed: " + joined("", true)), not_shown);
}

// Each word marked the same way is a phrase too. The saved-address box, which reads its text as pieces,
// answers these in its own tests.
TEST(ValueScreen, SeedWordsMarkedOneByOneAreAPhrase) {
  const std::vector<std::string> words = {"legal", "winner", "thank", "year",  "wave",  "sausage",
                                          "worth", "useful", "legal", "winner", "thank", "yellow"};
  auto marked = [&](std::string_view before, std::string_view after, size_t changed = SIZE_MAX) {
    std::string out;
    for (size_t i = 0; i < words.size(); ++i)
      out += (i ? " " : "") + std::string(before) + (i == changed ? "xyzzy" : words[i]) + std::string(after);
    return out;
  };
  for (const auto& [before, after] : std::vector<std::pair<std::string, std::string>>{
           {"", "."}, {"\"", "\""}, {"(", ")"}, {"#", ""}, {"", ":"}, {"", "!"}, {"bitcoin:", ""}, {"BITCOIN:", ","}}) {
    EXPECT_EQ(bitcoin::screen_secret_value(marked(before, after)), bitcoin::kSeedPhraseMessage) << marked(before, after);
    EXPECT_EQ(bitcoin::screen_secret_value(marked(before, after, 5)), std::nullopt) << marked(before, after, 5);
  }
  // Thirteen words marked alike are a phrase too.
  EXPECT_EQ(bitcoin::screen_secret_value(marked("", "-") + " zoo-"), bitcoin::kSeedPhraseMessage);
}

TEST(PathScreen, AnOrdinaryPathIsShownWhole) {
  const std::string wrong_checksum = kWif.substr(0, 50) + (kWif[50] == 'J' ? "K" : "J");
  for (const std::string& path : {
           std::string("/home/me/backups/pelto-2026-12-15.peltobak"),
           "/home/me/" + kChanceXpub + "/watch.peltobak",
           "/home/me/key" + wrong_checksum + ".peltobak",
           std::string("/home/me/100%25 sure/plan%2.pdf"),
       }) {
    EXPECT_EQ(bitcoin::quote_path(path), path);
  }
}

// A note's screen reads its text a bounded number of times, however it is laid out: a few MiB of short lines,
// each word of which is a list word, takes well under a second (a line read to the text's end for a label's
// colon took a minute).
TEST(NoteScreen, ManyShortLinesTakeTimeInLineWithTheirLength) {
  std::string text;
  while (text.size() < (4u << 20)) text += "again\n";
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(bitcoin::screen_note_text(text));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8));
}

}  // namespace
}  // namespace pelto
