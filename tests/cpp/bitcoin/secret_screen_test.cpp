// The key-material screen that lets real public keys and addresses through: a key-like window counts
// unless it lies wholly inside a checksum-verified address or extended public key.
#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace pelto
