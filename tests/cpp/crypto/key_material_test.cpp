#include <gtest/gtest.h>

#include <string>

#include "crypto/key_material.h"

namespace pelto {
namespace {

constexpr const char* kTail = "9s21ZrQH143K3QTDL4LX";  // 20 base58 characters

TEST(KeyMaterial, Screen) {
  const std::string key = std::string("xprv") + kTail;
  std::string with_null = "head" + std::string(1, '\0') + "tprv" + kTail + std::string(1, '\0');
  struct Case {
    const char* name;
    std::string text;
    bool found;
  };
  const std::vector<Case> cases = {
      {"exact 24 bytes", key, true},
      {"at the very end", std::string(5000, 'q') + " " + key, true},
      {"23 bytes", key.substr(0, 23), false},
      {"capital prefix", std::string("XPRV") + kTail, false},
      {"T for t", std::string("Tprv") + kTail, false},
      {"xpub passes", std::string("xpub") + kTail, false},
      {"tpub passes", std::string("tpub") + kTail, false},
      {"every private prefix", std::string("Vprv") + kTail, true},
      {"zero inside", std::string("zprv") + "9s21ZrQH1430QTDL4LX1", false},
      {"O inside", std::string("yprv") + "9s21ZrQH143O3QTDL4LX", false},
      {"I inside", std::string("Yprv") + "9s21ZrQH143I3QTDL4LX", false},
      {"l inside", std::string("Zprv") + "9s21ZrQH143l3QTDL4LX", false},
      {"bad char then a clean one", std::string("uprv") + "9s21Z-QH143K3QTDL4LX and " + key, true},
      {"space ends the run", std::string("vprv") + "9s21ZrQH 143K3QTDL4LX", false},
      {"line break ends the run", std::string("Uprv") + "9s21ZrQH\n143K3QTDL4LX", false},
      {"non-ASCII ends the run", std::string("xprv") + "9s21ZrQH\xc3\xa9" "43K3QTDL4LX", false},
      {"no word boundary", "abc" + key, true},
      {"empty", "", false},
      {"inside binary data", with_null, true},
  };
  for (const auto& c : cases) EXPECT_EQ(contains_extended_private_key(c.text), c.found) << c.name;
}

}  // namespace
}  // namespace pelto
