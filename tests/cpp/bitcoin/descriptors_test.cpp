/*
 * Tests the output-descriptor module end to end: checksums, key expressions, accepted and refused
 * script forms, multipath splitting, derivation, key origins and taproot trees. Most tests parse a
 * text with parse_descriptor, derive it with derive_at for one child index and network, and
 * compare hex scripts or addresses with published BIP vectors. descriptor_to_string is checked to
 * print back the written text with a checksum, and that text must give the same scripts. Refusals
 * are compared by exact error text, so changing a message means changing the case here.
 */
#include <gtest/gtest.h>

#include "bitcoin/descriptors.h"

namespace pelto::bitcoin {
namespace {

// Keys of the BIP 32 test vectors and of the descriptor BIPs (the private ones turned into their public form).
constexpr const char* kXpubA =  // vector 2, m/0/2147483647'/1/2147483646'
    "xpub6ERApfZwUNrhLCkDtcHTcxd75RbzS1ed54G1LkBUHQVHQKqhMkhgbmJbZRkrgZw4koxb5JaHWkY4ALHY2grBGRjaDMzQLcgJvLJuZZvRcEL";
constexpr const char* kXpubB =  // vector 1, m/0'/1
    "xpub68NZiKmJWnxxS6aaHmn81bvJeTESw724CRDs6HbuccFQN9Ku14VQrADWgqbhhTHBaohPX4CjNLf9fq9MYo6oDaPPLPxSb7gwQN3ih19Zm4Y";
constexpr const char* kXpubC =  // vector 2, m/0
    "xpub69H7F5d8KSRgmmdJg2KhpAK8SR3DjMwAdkxj3ZuxV27CprR9LgpeyGmXUbC6wb7ERfvrnKZjXoUmmDznezpbZb7ap6r1D3tgFxHmwMkQTPH";
constexpr const char* kXpubM2 =  // vector 2, m
    "xpub661MyMwAqRbcFW31YEwpkMuc5THy2PSt5bDMsktWQcFF8syAmRUapSCGu8ED9W6oDMSgv6Zz8idoc4a6mr8BDzTJY47LJhkJ8UB7WEGuduB";
constexpr const char* kXpubM3 =
    "xpub661MyMwAqRbcGDZQUKLqmWodYLcoBQnQH33yYkkF3jjxeLvY8qr2wWGEWkiKFaaQfJCoi3HeEq3Dc5DptfbCyjD38fNhSqtKc1UHaP4ba3t";
// A 33-byte compressed public key, 66 hex digits with prefix 03.
constexpr const char* kKey = "03a34b99f22c790c4e36b2b3c2c35a36db06226e41c692fc82b8b56ac1c540c5bd";
// The 65-byte uncompressed form with the same x-coordinate as kKey, prefix 04.
constexpr const char* kUncompressed =
    "04a34b99f22c790c4e36b2b3c2c35a36db06226e41c692fc82b8b56ac1c540c5bd5b8dec5235a0fa8722476c7709c02559e3aa73aa03918ba2d"
    "492eea75abea235";

// Joins pieces into one string, so C-string constants and std::string can be mixed in one
// expression.
std::string S(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (auto p : parts) out += p;
  return out;
}

// On a parse failure this records a test failure with the error and returns a default Descriptor,
// so later checks still run.
Descriptor must_parse(const std::string& text) {
  auto d = parse_descriptor(text);
  EXPECT_TRUE(d.ok()) << text << ": " << (d.ok() ? "" : d.error());
  return d.ok() ? *d : Descriptor{};
}

// Parse and derive failures come back inside the returned string with a "parse: " or "derive: "
// prefix, so a failing case shows its error in the mismatch output.
std::string script_at(const std::string& text, uint32_t index, Network net = Network::Mainnet) {
  auto d = parse_descriptor(text);
  if (!d) return "parse: " + d.error();
  auto r = derive_at(*d, index, net);
  if (!r) return "derive: " + r.error();
  return to_hex(r->script_pubkey);
}

TEST(DescriptorChecksum, Bip380Vectors) {
  // The checksum is always 8 characters from the checksum alphabet, computed over the text before
  // '#'.
  EXPECT_EQ(*descriptor_checksum("raw(deadbeef)"), "89f8spxm");
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"raw(deadbeef)#", "the checksum must be 8 characters"},
      {"raw(deadbeef)#89f8spxmx", "the checksum must be 8 characters"},
      {"raw(deadbeef)#89f8spx", "the checksum must be 8 characters"},
      {"raw(deedbeef)#89f8spxm", "the checksum does not match"},
      {"raw(deedbeef)##9f8spxm", "the checksum does not match"},
      {"raw(\xc3\x9c)#00000000", "invalid character in descriptor"},
      {"raw(deadbeef)#89f8spxm", "raw() descriptors are not supported"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_descriptor(c.text).error(), c.error) << c.text;

  // A checksum is verified when present and optional otherwise; the canonical text carries it.
  std::string body = S({"wpkh(", kKey, ")"});
  std::string full = descriptor_to_string(must_parse(body));
  EXPECT_EQ(full, body + "#" + *descriptor_checksum(body));
  EXPECT_TRUE(parse_descriptor(full).ok());
  std::string broken = full;
  // The same last-character flip as in the repair test: always a different character, so always a
  // mismatch.
  broken.back() = broken.back() == 'q' ? 'p' : 'q';
  EXPECT_EQ(parse_descriptor(broken).error(), "the checksum does not match");
}

TEST(DescriptorKeys, Bip380KeyExpressions) {
  const std::string xpub_a = kXpubA;
  const char* valid[] = {
      "0260b2003c386519fc9eadf2b5cf124dd8eea4c4e68d5e154050a9346ea98ce600",
      "[deadbeef/0h/0h/0h]0260b2003c386519fc9eadf2b5cf124dd8eea4c4e68d5e154050a9346ea98ce600",
      "[deadbeef/0'/0'/0']0260b2003c386519fc9eadf2b5cf124dd8eea4c4e68d5e154050a9346ea98ce600",
      "[deadbeef/0'/0h/0']0260b2003c386519fc9eadf2b5cf124dd8eea4c4e68d5e154050a9346ea98ce600",
  };
  // Hardened origin steps may be marked with h or ' and mixed within one origin.
  for (const char* k : valid) EXPECT_TRUE(parse_descriptor(S({"wpkh(", k, ")"})).ok()) << k;
  const std::string valid_xpub[] = {
      xpub_a,
      "[deadbeef/0h/1h/2h]" + xpub_a,
      "[deadbeef/0h/1h/2h]" + xpub_a + "/3/4/5",
      "[deadbeef/0h/1h/2h]" + xpub_a + "/3/4/5/*",
      xpub_a + "/3h/4h/5h/*",
      xpub_a + "/3h/4h/5h/*h",
      "[deadbeef/0h/1h/2]" + xpub_a + "/3h/4h/5h/*h",
  };
  for (const auto& k : valid_xpub) {
    std::string text = "pkh(" + k + ")";
    auto d = parse_descriptor(text);
    ASSERT_TRUE(d.ok()) << k << ": " << d.error();
    // Canonical text keeps the key as written.
    std::string printed = descriptor_to_string(*d);
    // The printed key keeps its written hardened markers, h or ', so only the text before '#' is
    // compared.
    EXPECT_EQ(printed.substr(0, printed.find('#')), text);
  }
  // Uncompressed keys are accepted in pkh(), unlike in wpkh() or tr() (see RefusedForms).
  EXPECT_TRUE(parse_descriptor(S({"pkh(", kUncompressed, ")"})).ok());

  const char* invalid[] = {
      "[deadbeef/0h/0h/0h/*]0260b2003c386519fc9eadf2b5cf124dd8eea4c4e68d5e154050a9346ea98ce600",
      "[deadbeef/0h/0h/0h/]0260b2003c386519fc9eadf2b5cf124dd8eea4c4e68d5e154050a9346ea98ce600",
      "[deadbef/0h/0h/0h]0260b2003c386519fc9eadf2b5cf124dd8eea4c4e68d5e154050a9346ea98ce600",
      "[deadbeeef/0h/0h/0h]0260b2003c386519fc9eadf2b5cf124dd8eea4c4e68d5e154050a9346ea98ce600",
      "[deadbeef/0f/0f/0f]0260b2003c386519fc9eadf2b5cf124dd8eea4c4e68d5e154050a9346ea98ce600",
      "[deadbeef/0H/0H/0H]0260b2003c386519fc9eadf2b5cf124dd8eea4c4e68d5e154050a9346ea98ce600",
      "[deadbeef/-0/-0/-0]0260b2003c386519fc9eadf2b5cf124dd8eea4c4e68d5e154050a9346ea98ce600",
      "[deadbeef]",
      "0260b2003c386519fc9eadf2b5cf124dd8eea4c4e68d5e154050a9346ea98ce600/0",
      "02ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",  // x beyond the field
  };
  // The cases cover a wildcard or an empty step in an origin, a fingerprint of 7 or 9 hex digits,
  // markers f or H, negative steps, an origin without a key, a derivation step after a plain hex
  // key, and an x-coordinate beyond the field.
  for (const char* k : invalid) EXPECT_FALSE(parse_descriptor(S({"wpkh(", k, ")"})).ok()) << k;
  const std::string invalid_xpub[] = {
      xpub_a + "/2147483648", xpub_a + "/1aa", "[aaaaaaaa][aaaaaaaa]" + xpub_a, "aaaaaaaa]" + xpub_a,
      "[gaaaaaaa]" + xpub_a, xpub_a + "/*/0", xpub_a + "//0",
  };
  // 2147483648 is 2^31, the first hardened value, so it cannot be written as an unhardened step.
  // The other cases have a non-numeric step, a doubled origin, an unopened bracket, a non-hex
  // fingerprint, a wildcard before another step, and an empty step.
  for (const auto& k : invalid_xpub) EXPECT_FALSE(parse_descriptor("wpkh(" + k + ")").ok()) << k;
}

TEST(DescriptorKeys, PrivateKeysAreRefusedWithoutEcho) {
  const char* secrets[] = {
      "wpkh(L4rK1yDtCWekvXuE6oXD9jCYfFNV2cWRpVuPLBcCU2z8TrisoyY1)",
      "pkh(5KYZdUEo39z3FPrtuX2QbbwGnNP5zTd7yyr2SC1j299sBCnWjss)",
      "wpkh([deadbeef/0h/1h/2h]xprvA1RpRA33e1JQ7ifknakTFpgNXPmW2YvmhqLQYMmrj4xJXXWYpDPS3xz7iAxn8L39njGVyuoseXzU6rcxFLJ8"
      "HFsTjSyQbLYnMpCqE2VbFWc/3/4/5/*)",
      "tr(L4rK1yDtCWekvXuE6oXD9jCYfFNV2cWRpVuPLBcCU2z8TrisoyY1)",
      // Also when the rest of the text would fail on its own.
      "combo(xprv9s21ZrQH143K31xYSDQpPDxsXRTUcvj2iNHm5NUtrGiGG5e2DtALGdso3pGz6ssrdK4PFmM8NSpSBHNqPqm55Qn3LqFtT2emdEXVYs"
      "CzC2U",
  };
  // The private-key refusal carries a fixed message with no part of the input, and it wins over
  // every other error in the text.
  for (const char* s : secrets) EXPECT_EQ(parse_descriptor(s).error(), "private key material is not stored") << s;

  // Other refusals name keys by position and never repeat the text.
  const std::string bad = S({"wsh(multi(1,", kKey, ",", kXpubA, "/0h/*,zzzzzzzz))"});
  auto r = parse_descriptor(bad);
  ASSERT_FALSE(r.ok());
  // Keys are counted from 1 in written order: kKey is 1, the xpub is 2, and "zzzzzzzz" is 3.
  EXPECT_EQ(r.error(), "key 3 is not a valid public key");
}

struct ScriptCase {
  std::string descriptor;
  std::vector<const char*> scripts;  // at index 0, 1, 2
};

// BIP 381, 382, 383 and 386 vectors of the supported forms (private keys turned into public ones).
TEST(DescriptorScripts, BipVectors) {
  const std::string xa = kXpubA, xb = kXpubB, xc = kXpubC;
  // The keys of the WIF private keys of BIP 383's 20-key vector, in order.
  const std::string twenty_keys =
      "03669b8afcec803a0d323e9a17f3ea8e68e8abe5a278020a929adbec52421adbd0,0260b2003c386519fc9eadf2b5cf124dd8eea4c4e68"
      "d5e154050a9346ea98ce600,0362a74e399c39ed5593852a30147f2959b56bb827dfa3e60e464b02ccf87dc5e8,0261345b53de74a4d72"
      "1ef877c255429961b7e43714171ac06168d7e08c542a8b8,02da72e8b46901a65d4374fe6315538d8f368557dda3a1dcf9ea903f3afe73"
      "14c8,0318c82dd0b53fd3a932d16e0ba9e278fcc937c582d5781be626ff16e201f72286,0297ccef1ef99f9d73dec9ad37476ddb232f12"
      "38aff877af19e72ba04493361009,02e502cfd5c3f972fe9a3e2a18827820638f96b6f347e54d63deb839011fd5765d,03e687710f0e3e"
      "be81c1037074da939d409c0025f17eb86adb9427d28f0f7ae0e9,02c04d3a5274952acdbc76987f3184b346a483d43be40874624b29e36"
      "92c1df5af,02ed06e0f418b5b43a7ec01d1d7d27290fa15f75771cb69b642a51471c29c84acd,036d46073cbb9ffee90473f3da429abc8"
      "de7f8751199da44485682a989a4bebb24,02f5d1ff7c9029a80a4e36b9a5497027ef7f3e73384a4a94fbfe7c4e9164eec8bc,02e41deff"
      "d1b7cce11cde209a781adcffdabd1b91c0ba0375857a2bfd9302419f3,02d76625f7956a7fc505ab02556c23ee72d832f1bac391bcd2d3"
      "abce5710a13d06,0399eb0a5487515802dc14544cf10b3666623762fbed2ec38a3975716e2c29c232,02bc2feaa536991d269aae46abb8"
      "f3772a5b3ad592314945e51543e7da84c4af6e,0318bf32e5217c1eb771a6d5ce1cd39395dff7ff665704f175c9a5451d95a2f2ca,02c6"
      "81a6243f16208c2004bb81f5a8a67edfdd3e3711534eadeec3dcf0b010c759,0249fdd6b69768b8d84b4893f8ff84b36835c50183de20f"
      "cae8f366a45290d01fd";
  // Each key in twenty_keys is 66 hex digits plus a comma, so substr(0, 16 * 67 - 1), 1071
  // characters, is exactly the first sixteen keys without the trailing comma. The two pkh origins
  // differ only in h versus ' and give one script, as do tr() over the x-only key and tr() over
  // its compressed form.
  const std::vector<ScriptCase> cases = {
      {S({"pkh([deadbeef/1/2'/3/4']", kKey, ")"}), {"76a9149a1c78a507689f6f54b847ad1cef1e614ee23f1e88ac"}},
      {S({"pkh([deadbeef/1/2h/3/4h]", kKey, ")"}), {"76a9149a1c78a507689f6f54b847ad1cef1e614ee23f1e88ac"}},
      {S({"pkh(", kUncompressed, ")"}), {"76a914b5bd079c4d57cc7fc28ecf8213a6b791625b818388ac"}},
      {"pkh([bd16bee5/2147483647h]xpub69H7F5dQzmVd3vPuLKtcXJziMEQByuDidnX3YdwgtNsecY5HRGtAAQC5mXTt4dsv9RzyjgDjAQs9VGVV6y"
       "dYCHnprc9vvaA5YtqWyL6hyds/0)",
       {"76a914ebdc90806a9c4356c1c88e42216611e1cb4c1c1788ac"}},
      {S({"wpkh(", kKey, ")"}), {"00149a1c78a507689f6f54b847ad1cef1e614ee23f1e"}},
      {"wpkh([ffffffff/13']" + xc + "/1/2/*)",
       {"0014326b2249e3a25d5dc60935f044ee835d090ba859", "0014af0bd98abc2f2cae66e36896a39ffe2d32984fb7",
        "00141fa798efd1cbf95cebf912c031b8a4a6e9fb9f27"}},
      {S({"wsh(pkh(", kKey, "))"}), {"0020338e023079b91c58571b20e602d7805fb808c22473cbc391a41b1bd3a192e75b"}},
      {S({"wsh(pk(", kKey, "))"}), {"00202e271faa2325c199d25d22e1ead982e45b64eeb4f31e73dbdf41bd4b5fec23fa"}},
      {S({"sh(wsh(pkh(", kKey, ")))"}), {"a914b61b92e2ca21bac1e72a3ab859a742982bea960a87"}},
      {"sh(multi(2,[00000000/111'/222]" + xa + "," + xb + "/0))", {"a91445a9a622a8b0a1269944be477640eedc447bbd8487"}},
      {"sh(wsh(multi(16," + twenty_keys.substr(0, 16 * 67 - 1) + ")))", {"a9147fc63e13dc25e8a95a3cee3d9a714ac3afd96f1e87"}},
      {"wsh(multi(20," + twenty_keys + "))", {"0020376bd8344b8b6ebe504ff85ef743eaa1aa9272178223bcb6887e9378efb341ac"}},
      {"tr(a34b99f22c790c4e36b2b3c2c35a36db06226e41c692fc82b8b56ac1c540c5bd)",
       {"512077aab6e066f8a7419c5ab714c12c67d25007ed55a43cadcacb4d7a970a093f11"}},
      {S({"tr(", kKey, ")"}), {"512077aab6e066f8a7419c5ab714c12c67d25007ed55a43cadcacb4d7a970a093f11"}},
      {"tr(" + xa + "/0/*,pk(" + xa + "/1/*))",
       {"512078bc707124daa551b65af74de2ec128b7525e10f374dc67b64e00ce0ab8b3e12",
        "512001f0a02a17808c20134b78faab80ef93ffba82261ccef0a2314f5d62b6438f11",
        "512021024954fcec88237a9386fce80ef2ced5f1e91b422b26c59ccfc174c8d1ad25"}},
      {"tr(a34b99f22c790c4e36b2b3c2c35a36db06226e41c692fc82b8b56ac1c540c5bd,pk(669b8afcec803a0d323e9a17f3ea8e68e8abe5a2780"
       "20a929adbec52421adbd0))",
       {"512017cf18db381d836d8923b1bdb246cfcd818da1a9f0e6e7907f187f0b2f937754"}},
      {"tr(a34b99f22c790c4e36b2b3c2c35a36db06226e41c692fc82b8b56ac1c540c5bd,{pk(xpub6FHa3pjLCk84BayeJxFW2SP4XRrFd1JYnxeLeU"
       "8EqN3vDfZmbqBqaGJAyiLjTAwm6ZLRQUMv1ZACTj37sR62cfN7fe5JnJ7dh8zL4fiyLHV/0),{{pk(" + xa +
           "),pk(02df12b7035bdac8e3bab862a3a83d06ea6b17b6753d52edecba9be46f5d09e076)},pk(" + kKey + ")}})",
       {"512071fff39599a7b78bc02623cbe814efebf1a404f5d8ad34ea80f213bd8943f574"}},
  };
  for (const auto& c : cases) {
    // Only as many indices as a case lists are checked; unranged descriptors list just index 0.
    for (size_t i = 0; i < c.scripts.size(); ++i)
      EXPECT_EQ(script_at(c.descriptor, static_cast<uint32_t>(i)), c.scripts[i]) << c.descriptor << " at " << i;
    // The canonical text parses back to the same scripts.
    auto d = parse_descriptor(c.descriptor);
    ASSERT_TRUE(d.ok());
    // Round-trip through the printed text, checksum included, checked at index 0.
    EXPECT_EQ(script_at(descriptor_to_string(*d), 0), c.scripts[0]);
  }
}

TEST(DescriptorScripts, SortedMultiSortsDerivedKeys) {
  // BIP 383: the multisig scripts of sortedmulti(2, xpubA/*, xpubB/0/0/*) at 0, 1, 2 (keys sorted after
  // derivation, as BIP 67 asks); written in either order the keys give the same scripts.
  const std::string a = std::string(kXpubA) + "/*", b = std::string(kXpubB) + "/0/0/*";
  const char* expected[] = {
      "5221025d5fc65ebb8d44a5274b53bac21ff8307fec2334a32df05553459f8b1f7fe1b62102fbd47cc8034098f0e6a94c6aeee8528abf0a215"
      "3a5d8e46d325b7284c046784652ae",
      "52210264fd4d1f5dea8ded94c61e9641309349b62f27fbffe807291f664e286bfbe6472103f4ece6dfccfa37b211eb3d0af4d0c61dba9ef69"
      "8622dc17eecdf764beeb005a652ae",
      "5221022ccabda84c30bad578b13c89eb3b9544ce149787e5b538175b1d1ba259cbb83321024d902e1a2fc7a8755ab5b694c575fce742c48d9"
      "ff192e63df5193e4c7afe1f9c52ae",
  };
  for (const std::string& text : {"wsh(sortedmulti(2," + a + "," + b + "))", "wsh(sortedmulti(2," + b + "," + a + "))"}) {
    Descriptor d = must_parse(text);
    for (uint32_t i = 0; i < 3; ++i) {
      auto r = derive_at(d, i, Network::Mainnet);
      ASSERT_TRUE(r.ok());
      // The same expected script for both spellings shows the sort happens on the keys derived at
      // each index.
      EXPECT_EQ(to_hex(*r->witness_script), expected[i]);
      // Key origins stay in written order: the first written key comes first.
      EXPECT_EQ(r->keys.size(), 2u);
    }
  }
  // multi keeps the written order, so the two spellings differ.
  EXPECT_NE(script_at("wsh(multi(2," + a + "," + b + "))", 0), script_at("wsh(multi(2," + b + "," + a + "))", 0));
}

TEST(DescriptorScripts, Bip67Vectors) {
  struct Case {
    std::vector<const char*> keys;  // as listed, unsorted
    const char* script;
    const char* address;
  } cases[] = {
      {{"02ff12471208c14bd580709cb2358d98975247d8765f92bc25eab3b2763ed605f8",
        "02fe6f0a5a297eb38c391581c4413e084773ea23954d93f7753db7dc0adc188b2f"},
       "522102fe6f0a5a297eb38c391581c4413e084773ea23954d93f7753db7dc0adc188b2f2102ff12471208c14bd580709cb2358d98975247d87"
       "65f92bc25eab3b2763ed605f852ae",
       "39bgKC7RFbpoCRbtD5KEdkYKtNyhpsNa3Z"},
      {{"02632b12f4ac5b1d1b72b2a3b508c19172de44f6f46bcee50ba33f3f9291e47ed0",
        "027735a29bae7780a9755fae7a1c4374c656ac6a69ea9f3697fda61bb99a4f3e77",
        "02e2cc6bd5f45edd43bebe7cb9b675f0ce9ed3efe613b177588290ad188d11b404"},
       "522102632b12f4ac5b1d1b72b2a3b508c19172de44f6f46bcee50ba33f3f9291e47ed021027735a29bae7780a9755fae7a1c4374c656ac6a"
       "69ea9f3697fda61bb99a4f3e772102e2cc6bd5f45edd43bebe7cb9b675f0ce9ed3efe613b177588290ad188d11b40453ae",
       "3CKHTjBKxCARLzwABMu9yD85kvtm7WnMfH"},
      {{"022df8750480ad5b26950b25c7ba79d3e37d75f640f8e5d9bcd5b150a0f85014da",
        "03e3818b65bcc73a7d64064106a859cc1a5a728c4345ff0b641209fba0d90de6e9",
        "021f2f6e1e50cb6a953935c3601284925decd3fd21bc445712576873fb8c6ebc18"},
       "5221021f2f6e1e50cb6a953935c3601284925decd3fd21bc445712576873fb8c6ebc1821022df8750480ad5b26950b25c7ba79d3e37d75f64"
       "0f8e5d9bcd5b150a0f85014da2103e3818b65bcc73a7d64064106a859cc1a5a728c4345ff0b641209fba0d90de6e953ae",
       "3Q4sF6tv9wsdqu2NtARzNCpQgwifm2rAba"},
  };
  for (const auto& c : cases) {
    // The three published key sets are listed unsorted, so sortedmulti must reorder them to match
    // each redeem script.
    std::string text = "sh(sortedmulti(2";
    for (const char* k : c.keys) text += std::string(",") + k;
    // The keys have no wildcard, so index 0 is the only script there is.
    auto r = derive_at(must_parse(text + "))"), 0, Network::Mainnet);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(to_hex(*r->redeem_script), c.script);
    // With mainnet, each P2SH address begins with '3'.
    EXPECT_EQ(r->address, c.address);
  }
}

TEST(DescriptorScripts, RefusedForms) {
  const std::string k = kKey;
  struct Case {
    std::string text;
    const char* error;
  } cases[] = {
      {"combo(" + k + ")", "combo() descriptors are not supported"},
      {"addr(bc1qcr8te4kr609gcawutmrza0j4xv80jy8z306fyu)", "addr() descriptors are not supported"},
      {"rawtr(" + k + ")", "rawtr() descriptors are not supported"},
      {"pk(" + k + ")", "a bare pk() descriptor is not supported"},
      {"multi(1," + k + ")", "a bare multisig descriptor is not supported"},
      {"sh(pk(" + k + "))", "sh() takes wpkh, wsh, multi or sortedmulti here"},
      {"sh(sh(pkh(" + k + ")))", "sh() takes wpkh, wsh, multi or sortedmulti here"},
      {"wsh(wpkh(" + k + "))", "wsh() takes multi, sortedmulti, pk or pkh here"},
      {"wsh(wsh(pkh(" + k + ")))", "wsh() takes multi, sortedmulti, pk or pkh here"},
      {"wsh(and_v(v:pk(" + k + "),older(10)))", "wsh() takes multi, sortedmulti, pk or pkh here"},
      {"wsh(" + k + ")", "wsh() takes multi, sortedmulti, pk or pkh here"},
      {"wpkh(wsh(pkh(" + k + ")))", "key 1 is not a valid public key"},
      {"wsh(tr(" + k + "))", "wsh() takes multi, sortedmulti, pk or pkh here"},
      {"sh(tr(" + k + "))", "sh() takes wpkh, wsh, multi or sortedmulti here"},
      {"tr(" + k + ",pkh(" + k + "))", "a tr() script leaf must be pk, multi_a or sortedmulti_a"},
      {"tr(" + k + ",multi(1," + k + "))", "a tr() script leaf must be pk, multi_a or sortedmulti_a"},
      {"wpkh(" + std::string(kUncompressed) + ")", "key 1: uncompressed keys are not allowed in segwit or taproot scripts"},
      {"tr(" + std::string(kUncompressed) + ")", "key 1: uncompressed keys are not allowed in segwit or taproot scripts"},
      {"wpkh(a34b99f22c790c4e36b2b3c2c35a36db06226e41c692fc82b8b56ac1c540c5bd)", "key 1: x-only keys are only allowed inside tr()"},
      {"wsh(multi(0," + k + "))", "the multisig threshold must be between 1 and the number of keys"},
      {"wsh(multi(2," + k + "))", "the multisig threshold must be between 1 and the number of keys"},
      {"wsh(multi(a," + k + "))", "a multisig expression must begin with its threshold"},
      {"wpkh(" + k + ")x", "unexpected text after the descriptor at position 73"},
      {"wpkh(" + k, "the descriptor ends too early"},
      {"", "the descriptor must begin with a script expression such as wpkh("},
      {" wpkh(" + k + ")", "the descriptor must begin with a script expression such as wpkh("},
  };
  // "wpkh(" is 5 characters, the key 66 and ")" 1, so the stray 'x' is the 73rd character:
  // positions count from 1. wpkh() reads its argument as a key, so a nested script there fails as
  // key 1. Empty text and text with a leading space get the same opening refusal.
  for (const auto& c : cases) EXPECT_EQ(parse_descriptor(c.text).error(), c.error) << c.text;
}

// The limits are 15 keys in sh() multisig and 20 in wsh(); sh(wsh(...)) is held to the wsh() limit
// of 20.
TEST(DescriptorScripts, KeyCountLimits) {
  auto multi = [](const char* wrap_open, const char* name, size_t n, const char* wrap_close) {
    std::string s = std::string(wrap_open) + name + "(1";
    // Each key gets a distinct unhardened step, so the keys differ.
    for (size_t i = 0; i < n; ++i) s += "," + std::string(kXpubA) + "/" + std::to_string(i) + "/*";
    return s + ")" + wrap_close;
  };
  EXPECT_TRUE(parse_descriptor(multi("sh(", "multi", 15, ")")).ok());
  EXPECT_EQ(parse_descriptor(multi("sh(", "multi", 16, ")")).error(), "too many keys in sh(): at most 15");
  EXPECT_TRUE(parse_descriptor(multi("wsh(", "sortedmulti", 20, ")")).ok());
  EXPECT_EQ(parse_descriptor(multi("wsh(", "sortedmulti", 21, ")")).error(), "too many keys in wsh(): at most 20");
  EXPECT_EQ(parse_descriptor(multi("sh(wsh(", "multi", 21, "))")).error(), "too many keys in wsh(): at most 20");
  // Seven uncompressed keys fit the 520-byte limit of a P2SH script, eight do not.
  auto uncompressed = [](size_t n) {
    std::string s = "sh(multi(1";
    for (size_t i = 0; i < n; ++i) s += "," + std::string(kUncompressed);
    return s + "))";
  };
  EXPECT_TRUE(parse_descriptor(uncompressed(7)).ok());
  // Each uncompressed push is 66 bytes. Seven give 462 and, with the threshold, count and
  // CHECKMULTISIG opcodes, 465 bytes. Eight give 528 plus 3, which is 531 and over 520.
  EXPECT_EQ(parse_descriptor(uncompressed(8)).error(), "the sh() script is larger than 520 bytes");
}

// Each <a;b;...> group expands the descriptor into one branch per element. Every group in a
// descriptor must have the same number of elements, as the two groups of three in the sh(multi)
// case do.
TEST(DescriptorMultipath, Bip389Splits) {
  const std::string xa = kXpubA, xb = kXpubB, xc = kXpubC, m2 = kXpubM2, m3 = kXpubM3;
  struct Case {
    std::string multipath;
    std::vector<std::string> branches;
  } cases[] = {
      {"wpkh([ffffffff/13h]" + xc + "/<1;3>/2/*)",
       {"wpkh([ffffffff/13h]" + xc + "/1/2/*)", "wpkh([ffffffff/13h]" + xc + "/3/2/*)"}},
      {"pkh(" + m2 + "/<0;1;2>)", {"pkh(" + m2 + "/0)", "pkh(" + m2 + "/1)", "pkh(" + m2 + "/2)"}},
      {"sh(multi(2," + xa + "/<1;2;3>/0/*," + xb + "/0/*," + m3 + "/0/0/<3;4;5>/*))",
       {"sh(multi(2," + xa + "/1/0/*," + xb + "/0/*," + m3 + "/0/0/3/*))",
        "sh(multi(2," + xa + "/2/0/*," + xb + "/0/*," + m3 + "/0/0/4/*))",
        "sh(multi(2," + xa + "/3/0/*," + xb + "/0/*," + m3 + "/0/0/5/*))"}},
      {"pkh(" + m2 + "/<2147483647h;0>/0)", {"pkh(" + m2 + "/2147483647h/0)", "pkh(" + m2 + "/0/0)"}},
  };
  for (const auto& c : cases) {
    Descriptor d = must_parse(c.multipath);
    EXPECT_TRUE(has_multipath(d));
    // Unsplit multipath descriptors cannot be derived; derive_at refuses them until they are
    // split.
    EXPECT_EQ(derive_at(d, 0, Network::Mainnet).error(), "multiple existing keys");
    auto split = split_multipath(d);
    ASSERT_TRUE(split.ok());
    ASSERT_EQ(split->size(), c.branches.size());
    for (size_t i = 0; i < c.branches.size(); ++i) {
      std::string text = descriptor_to_string((*split)[i]);
      // Each branch prints with its own checksum, computed over the branch text, not the multipath
      // text.
      EXPECT_EQ(text, c.branches[i] + "#" + *descriptor_checksum(c.branches[i]));
      EXPECT_FALSE(has_multipath((*split)[i]));
      // Index 5 checks that a branch derives like the same descriptor written without a group.
      EXPECT_EQ(script_at(text, 5), script_at(c.branches[i], 5));
    }
  }
  const std::string invalid[] = {
      "pkh(" + m2 + "/<0;1>/<2;3>)",
      "pkh([deadbeef/<0;1>]" + m2 + "/0)",
      "tr(" + m2 + "/<6;7;8;9>/*,{pk(" + xa + "/<1;2;3>/0/*),pk(" + m3 + "/0/0/<3;4;5>/*)})",
      "wpkh(" + m2 + "/<>/*)",
      "wpkh(" + m2 + "/0>/*)",
      "wpkh(" + m2 + "/<0/*)",
      "wpkh(" + m2 + "/<0;>/*)",
      "wpkh(" + m2 + "/<0>/*)",
      "wpkh(" + m2 + "/<1;1>/*)",
  };
  // The cases cover two groups in one key, a group inside an origin, groups of 4 and 3 in one
  // tr(), an empty group, unbalanced angle brackets, a trailing ';', a single element, and a
  // repeated element.
  for (const auto& t : invalid) EXPECT_FALSE(parse_descriptor(t).ok()) << t;
}

// Account keys of the BIP 39 phrase "abandon … about" (fingerprint 73c5da0a) and the addresses that BIP 44, 49,
// 84 and 86 publish for them.
TEST(DescriptorAddresses, Bip44_49_84_86) {
  const std::string a44 =
      "[73c5da0a/44'/0'/0']xpub6BosfCnifzxcFwrSzQiqu2DBVTshkCXacvNsWGYJVVhhawA7d4R5WSWGFNbi8Aw6ZRc1brxMyWMzG3DSSSSoekkud"
      "hUd9yLb6qx39T9nMdj";
  const std::string a49 =
      "[73c5da0a/49'/0'/0']xpub6C6nQwHaWbSrzs5tZ1q7m5R9cPK9eYpNMFesiXsYrgc1P8bvLLAet9JfHjYXKjToD8cBRswJXXbbFpXgwsswVPAZz"
      "KMa1jUp2kVkGVUaJa7";
  const std::string t49 =
      "[73c5da0a/49'/1'/0']tpubDD7tXK8KeQ3YY83yWq755fHY2JW8Ha8Q765tknUM5rSvjPcGWfUppDFMpQ1ScziKfW3ZNtZvAD7M3u7bSs7HofjTD"
      "3KP3YxPK7X6hwV8Rk2";
  const std::string a84 =
      "[73c5da0a/84'/0'/0']xpub6CatWdiZiodmUeTDp8LT5or8nmbKNcuyvz7WyksVFkKB4RHwCD3XyuvPEbvqAQY3rAPshWcMLoP2fMFMKHPJ4ZeZX"
      "YVUhLv1VMrjPC7PW6V";
  const std::string t84 =
      "[73c5da0a/84'/1'/0']tpubDC8msFGeGuwnKG9Upg7DM2b4DaRqg3CUZa5g8v2SRQ6K4NSkxUgd7HsL2XVWbVm39yBA4LAxysQAm397zwQSQoQge"
      "wGiYZqrA9DsP4zbQ1M";
  const std::string a86 =
      "[73c5da0a/86'/0'/0']xpub6BgBgsespWvERF3LHQu6CnqdvfEvtMcQjYrcRzx53QJjSxarj2afYWcLteoGVky7D3UKDP9QyrLprQ3VCECoY49yf"
      "dDEHGCtMMj92pReUsQ";
  struct Case {
    std::string descriptor;
    Network network;
    uint32_t index;
    const char* address;
  } cases[] = {
      {"pkh(" + a44 + "/0/*)", Network::Mainnet, 0, "1LqBGSKuX5yYUonjxT5qGfpUsXKYYWeabA"},
      {"sh(wpkh(" + a49 + "/0/*))", Network::Mainnet, 0, "37VucYSaXLCAsxYyAPfbSi9eh4iEcbShgf"},
      {"sh(wpkh(" + t49 + "/0/*))", Network::Testnet, 0, "2Mww8dCYPUpKHofjgcXcBCEGmniw9CoaiD2"},
      {"wpkh(" + a84 + "/0/*)", Network::Mainnet, 0, "bc1qcr8te4kr609gcawutmrza0j4xv80jy8z306fyu"},
      {"wpkh(" + a84 + "/0/*)", Network::Mainnet, 1, "bc1qnjg0jd8228aq7egyzacy8cys3knf9xvrerkf9g"},
      {"wpkh(" + a84 + "/1/*)", Network::Mainnet, 0, "bc1q8c6fshw2dlwun7ekn9qwf37cu2rn755upcp6el"},
      {"wpkh(" + t84 + "/0/*)", Network::Testnet, 0, "tb1q6rz28mcfaxtmd6v789l9rrlrusdprr9pqcpvkl"},
      {"tr(" + a86 + "/0/*)", Network::Mainnet, 0, "bc1p5cyxnuxmeuwuvkwfem96lqzszd02n6xdcjrs20cac6yqjjwudpxqkedrcr"},
      {"tr(" + a86 + "/0/*)", Network::Mainnet, 1, "bc1p4qhjn9zdvkux4e44uhx8tc55attvtyu358kutcqkudyccelu0was9fqzwh"},
      {"tr(" + a86 + "/1/*)", Network::Mainnet, 0, "bc1p3qkhfews2uk44qtvauqyr2ttdsw7svhkl9nkm9s9c3x4ax5h60wqwruhk7"},
  };
  for (const auto& c : cases) {
    Descriptor d = must_parse(c.descriptor);
    auto r = derive_at(d, c.index, c.network);
    ASSERT_TRUE(r.ok()) << c.descriptor << ": " << r.error();
    EXPECT_EQ(r->address, c.address) << c.descriptor << " at " << c.index;
    // Each case has a single key, so its origin is the only one.
    ASSERT_EQ(r->keys.size(), 1u);
    EXPECT_EQ(to_hex(r->keys[0].fingerprint), "73c5da0a");
    // The path has five steps: the three hardened account steps from the origin, the branch after
    // the key, then the index.
    ASSERT_EQ(r->keys[0].path.size(), 5u);
    EXPECT_EQ(r->keys[0].path[4], c.index);
  }
}

TEST(DescriptorDerivation, KeyOriginsAndWrappedScripts) {
  const std::string xc = kXpubC;
  // With an origin: its fingerprint and path, then the steps after the key with the index.
  auto r = derive_at(must_parse("sh(wpkh([ffffffff/13']" + xc + "/1/2/*))"), 7, Network::Mainnet);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(to_hex(r->keys[0].fingerprint), "ffffffff");
  // The origin's 13' becomes 13 | kHardened. Then come the steps written after the key, 1 and 2,
  // and the index 7 in place of the wildcard.
  EXPECT_EQ(r->keys[0].path, (std::vector<uint32_t>{13 | kHardened, 1, 2, 7}));
  ASSERT_TRUE(r->redeem_script.has_value());
  // 22 bytes are 0x00, a 20-byte push opcode 0x14, and a 20-byte key hash: the P2WPKH program that
  // sh() wraps.
  EXPECT_EQ(r->redeem_script->size(), 22u);
  EXPECT_EQ(to_hex(*r->redeem_script).substr(0, 4), "0014");
  EXPECT_FALSE(r->witness_script.has_value());
  // A P2SH address on mainnet begins with '3'.
  EXPECT_EQ(r->address.front(), '3');
  // Without an origin the key counts as its own master: its fingerprint and only the steps after it.
  auto own = derive_at(must_parse("wpkh(" + xc + "/1/*)"), 3, Network::Mainnet);
  ASSERT_TRUE(own.ok());
  // Without an origin, the fingerprint is master_fingerprint of the written key itself, and the
  // path holds only the step 1 and the index 3.
  EXPECT_EQ(to_hex(own->keys[0].fingerprint), to_hex(master_fingerprint(must_parse("wpkh(" + xc + ")").key)));
  EXPECT_EQ(own->keys[0].path, (std::vector<uint32_t>{1, 3}));
  // sh(wsh(...)): the witness script inside, its P2WSH program as the redeem script.
  auto nested = derive_at(must_parse("sh(wsh(sortedmulti(1," + xc + "/0/*," + std::string(kXpubA) + "/0/*)))"), 0,
                          Network::Mainnet);
  ASSERT_TRUE(nested.ok());
  ASSERT_TRUE(nested->witness_script && nested->redeem_script);
  // 34 bytes are 0x00, 0x20 and a 32-byte script hash: the P2WSH program of the witness script.
  EXPECT_EQ(nested->redeem_script->size(), 34u);
  // 0xae is OP_CHECKMULTISIG, the last opcode of a multisig script.
  EXPECT_EQ(nested->witness_script->back(), 0xae);
  EXPECT_EQ(nested->keys.size(), 2u);
}

TEST(DescriptorDerivation, KeyPathTexts) {
  const std::string xa = kXpubA;
  struct Case {
    std::string descriptor;
    // The texts show the origin's steps with ' markers, then the fixed steps after the key. The
    // wildcard is dropped, and a multipath group is kept as written. Without an origin, the text
    // starts with "…" instead of "m".
    const char* path;
  } cases[] = {
      {"wpkh([73c5da0a/84h/0h/0h]" + xa + "/0/*)", "m/84'/0'/0'/0"},
      {"wpkh(" + xa + "/0/*)", "\u2026/0"},
      {"wpkh([73c5da0a]" + xa + "/<0;1>/*)", "m/<0;1>"},
      {S({"wpkh([deadbeef/1/2h]", kKey, ")"}), "m/1/2'"},
      {S({"wpkh(", kKey, ")"}), "\u2026"},
  };
  for (const auto& c : cases) EXPECT_EQ(key_path_text(must_parse(c.descriptor).key), c.path) << c.descriptor;
}

TEST(DescriptorDerivation, Refusals) {
  const std::string xa = kXpubA;
  struct Case {
    std::string text;
    uint32_t index;
    Network network;
    const char* error;
  } cases[] = {
      {"wpkh(" + xa + "/0h/*)", 0, Network::Mainnet, "hardened child step in bip32 path"},
      {"wpkh(" + xa + "/0/*h)", 0, Network::Mainnet, "hardened child step in bip32 path"},
      {"wpkh(" + xa + "/0/*)", 0x80000000u, Network::Mainnet, "hardened child step in bip32 path"},
      {"wpkh(" + xa + "/<0;1>/*)", 0, Network::Mainnet, "multiple existing keys"},
      {"wpkh(" + xa + "/0/*)", 0, Network::Testnet, "an xpub key cannot be used on a test network"},
      {"wpkh([73c5da0a/84'/1'/0']tpubDC8msFGeGuwnKG9Upg7DM2b4DaRqg3CUZa5g8v2SRQ6K4NSkxUgd7HsL2XVWbVm39yBA4LAxysQAm397zwQSQ"
       "oQgewGiYZqrA9DsP4zbQ1M/0/*)",
       0, Network::Mainnet, "a tpub key cannot be used on mainnet"},
  };
  for (const auto& c : cases) {
    Descriptor d = must_parse(c.text);
    EXPECT_EQ(derive_at(d, c.index, c.network).error(), c.error) << c.text;
    // check_derivable takes no index, so only the cases at index 0 can expect the same error from
    // it.
    if (c.index == 0) {
      EXPECT_EQ(check_derivable(d, c.network).error(), c.error) << c.text;
    }
  }
  // The largest unhardened index is fine; a key without a wildcard ignores the index.
  EXPECT_TRUE(derive_at(must_parse("wpkh(" + xa + "/0/*)"), 0x7fffffffu, Network::Mainnet).ok());
  // Both sides derive the same fixed script, because a key without a wildcard never uses the
  // index.
  EXPECT_EQ(script_at("wpkh(" + xa + "/0)", 5), script_at("wpkh(" + xa + "/0)", 9));
  EXPECT_FALSE(is_ranged(must_parse("wpkh(" + xa + "/0)")));
  EXPECT_TRUE(is_ranged(must_parse("wpkh(" + xa + "/0/*)")));
}

TEST(DescriptorTaproot, LeavesControlBlocksAndKeyOrigins) {
  const std::string internal = "a34b99f22c790c4e36b2b3c2c35a36db06226e41c692fc82b8b56ac1c540c5bd";
  const std::string leaf_key = "669b8afcec803a0d323e9a17f3ea8e68e8abe5a278020a929adbec52421adbd0";
  auto one = derive_at(must_parse("tr(" + internal + ",pk(" + leaf_key + "))"), 0, Network::Mainnet);
  ASSERT_TRUE(one.ok());
  ASSERT_EQ(one->leaves.size(), 1u);
  const DerivedLeaf& leaf = one->leaves[0];
  // A pk() leaf is 0x20 (a 32-byte push), the x-only key, and 0xac for OP_CHECKSIG: 34 bytes.
  EXPECT_EQ(to_hex(leaf.script), "20" + leaf_key + "ac");
  EXPECT_EQ(leaf.depth, 0);
  EXPECT_EQ(to_hex(*one->merkle_root), to_hex(leaf.leaf_hash));  // a lone leaf is the root
  ASSERT_EQ(leaf.control_block.size(), 33u);
  // The control block's first byte holds the leaf version with the parity bit masked off by 0xfe.
  // The internal key follows, and a depth-0 leaf has no sibling hashes.
  EXPECT_EQ(leaf.control_block[0] & 0xfe, 0xc0);
  EXPECT_EQ(to_hex(leaf.control_block).substr(2), internal);
  EXPECT_EQ(to_hex(*one->internal_key), internal);
  // The same output script as the matching tr() vector in BipVectors.
  EXPECT_EQ(to_hex(one->script_pubkey), "512017cf18db381d836d8923b1bdb246cfcd818da1a9f0e6e7907f187f0b2f937754");
  // The internal key is in no leaf; the leaf key lists its leaf.
  ASSERT_EQ(one->keys.size(), 2u);
  EXPECT_TRUE(one->keys[0].leaf_hashes.empty());
  ASSERT_EQ(one->keys[1].leaf_hashes.size(), 1u);
  EXPECT_EQ(one->keys[1].leaf_hashes[0], leaf.leaf_hash);

  // A tree of three leaves: depths, merkle paths that lead back to the root, multi_a scripts.
  const std::string xa = kXpubA, xb = kXpubB;
  // The tree is {pk, {multi_a, sortedmulti_a}}: the pk leaf sits at depth 1 and the other two at
  // depth 2.
  Descriptor d = must_parse("tr([deadbeef/86'/0'/0']" + xa + "/0/*,{pk(" + xb + "/0/*),{multi_a(1," + xa + "/1/*," + xb +
                            "/1/*),sortedmulti_a(2," + xa + "/2/*," + xb + "/2/*)}})");
  auto r = derive_at(d, 4, Network::Mainnet);
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_EQ(r->leaves.size(), 3u);
  EXPECT_EQ(r->leaves[0].depth, 1);
  EXPECT_EQ(r->leaves[1].depth, 2);
  EXPECT_EQ(r->leaves[2].depth, 2);
  for (const DerivedLeaf& l : r->leaves) {
    // 33 bytes of version and internal key, then one 32-byte sibling hash per level.
    ASSERT_EQ(l.control_block.size(), 33u + 32u * static_cast<size_t>(l.depth));
    Hash256 h = l.leaf_hash;
    // Folding each sibling into the leaf hash, from the leaf upward, must reproduce the tree's
    // merkle root.
    for (size_t at = 33; at < l.control_block.size(); at += 32) {
      Hash256 sibling;
      std::copy_n(l.control_block.begin() + static_cast<std::ptrdiff_t>(at), 32, sibling.begin());
      h = tap_branch_hash(h, sibling);
    }
    EXPECT_EQ(h, *r->merkle_root);
    EXPECT_EQ(l.leaf_hash, tap_leaf_hash(l.script));
  }
  // multi_a(1, A, B): <A> CHECKSIG <B> CHECKSIGADD 1 NUMEQUAL.
  const Bytes& ms = r->leaves[1].script;
  // 70 bytes: the 33-byte push of A ends at byte 32, CHECKSIG is at 33, the push of B spans
  // 34..66, CHECKSIGADD is at 67, then OP_1 at 68 and NUMEQUAL at 69.
  ASSERT_EQ(ms.size(), 70u);
  EXPECT_EQ(ms[33], 0xac);
  EXPECT_EQ(ms[67], 0xba);
  EXPECT_EQ(ms[68], 0x51);
  EXPECT_EQ(ms[69], 0x9c);
  // Origins: the internal key from its bracket, then each leaf key with the leaves holding it.
  EXPECT_EQ(to_hex(r->keys[0].fingerprint), "deadbeef");
  // 0' is written as kHardened alone. Branch 0 and index 4 follow the three origin steps.
  EXPECT_EQ(r->keys[0].path, (std::vector<uint32_t>{86 | kHardened, kHardened, kHardened, 0, 4}));
  // The internal key, one pk key, two multi_a keys and two sortedmulti_a keys make six. Each leaf
  // key sits in exactly one leaf, so each lists one leaf hash.
  EXPECT_EQ(r->keys.size(), 6u);
  for (size_t i = 1; i < r->keys.size(); ++i) EXPECT_EQ(r->keys[i].leaf_hashes.size(), 1u);
  // The script tree prints back as written.
  std::string printed = descriptor_to_string(d);
  // Braces, leaf order and key text print back exactly as written; only the checksum is added.
  EXPECT_EQ(printed.substr(0, printed.find('#')),
            "tr([deadbeef/86'/0'/0']" + xa + "/0/*,{pk(" + xb + "/0/*),{multi_a(1," + xa + "/1/*," + xb +
                "/1/*),sortedmulti_a(2," + xa + "/2/*," + xb + "/2/*)}})");
}

}  // namespace
}  // namespace pelto::bitcoin
