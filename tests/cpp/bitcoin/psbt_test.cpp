/*
 * Builds PSBTs from coins and outputs derived from descriptors, then checks both the summary
 * figures and the raw key/value maps that were written. Helpers derive addresses from descriptors
 * and wrap them as inputs that carry their descriptor and index. A small decoder splits the base64
 * PSBT after its magic into the global map, one map per input and one per output. The tests cover
 * where derivation origins land, which fields each descriptor kind gets and in what key order, the
 * exact refusal messages, a fee that never goes below zero, and which address prefixes each
 * network accepts.
 */
#include <gtest/gtest.h>

#include <map>

#include "bitcoin/descriptors.h"
#include "bitcoin/psbt.h"
#include "bitcoin/secret_screen.h"
#include "util/base64.h"

namespace pelto::bitcoin {
namespace {

// BIP 32 test-vector keys, written with a key origin as a wallet stores them.
constexpr const char* kXpub =
    "xpub6ERApfZwUNrhLCkDtcHTcxd75RbzS1ed54G1LkBUHQVHQKqhMkhgbmJbZRkrgZw4koxb5JaHWkY4ALHY2grBGRjaDMzQLcgJvLJuZZvRcEL";
constexpr const char* kXpub2 =
    "xpub68NZiKmJWnxxS6aaHmn81bvJeTESw724CRDs6HbuccFQN9Ku14VQrADWgqbhhTHBaohPX4CjNLf9fq9MYo6oDaPPLPxSb7gwQN3ih19Zm4Y";
constexpr const char* kXpub3 =
    "xpub69H7F5d8KSRgmmdJg2KhpAK8SR3DjMwAdkxj3ZuxV27CprR9LgpeyGmXUbC6wb7ERfvrnKZjXoUmmDznezpbZb7ap6r1D3tgFxHmwMkQTPH";
// 64 hex characters ending in "54"; the serialized transaction stores it byte-reversed, so 0x54
// comes first.
constexpr const char* kTxid = "0f715baf5d4c2ed329785cef29e562f73488c8a2bb9dbc5700b361d54b9b0554";
constexpr const char* kDestination = "bc1qw508d6qejxtdg4y5r3zarvary0c5xw7kv8f3t4";
// Used where a txid or an address is expected; the refusal text must not repeat it.
constexpr const char* kWif = "5HueCGU8rMjxEXxiPuD5BDku4MkFqeZyd4dZ1jvhTVqvbTLvyTJ";

std::string with_origin(const char* shape, const char* chain) {
  std::string text = shape;
  auto key = std::string("[d34db33f/84h/0h/0h]") + kXpub + "/" + chain + "/*";
  text.replace(text.find("K"), 1, key);
  return text;
}

// Records a test failure if the descriptor does not parse or derive, and then returns an empty
// address.
std::string address_at(const std::string& descriptor, uint32_t index, Network net = Network::Mainnet) {
  auto d = parse_descriptor(descriptor);
  EXPECT_TRUE(d.ok()) << descriptor;
  auto derived = derive_at(*d, index, net);
  EXPECT_TRUE(derived.ok()) << descriptor;
  return derived.ok() ? derived->address : "";
}

// The origin records the same descriptor and index used to derive the address, so the builder can
// derive it again and match it.
PsbtInput coin(const std::string& descriptor, uint32_t index, uint64_t amount, uint32_t vout = 0) {
  return PsbtInput{kTxid, vout, amount, address_at(descriptor, index), SigningOrigin{descriptor, index}};
}

// A PSBT read back into its maps, for looking at what was written.
struct Decoded {
  std::vector<std::vector<std::pair<Bytes, Bytes>>> maps;  // global, inputs..., outputs...
};

// Reads a Bitcoin CompactSize. A first byte below 0xfd is the value itself; 0xfd, 0xfe and 0xff
// are followed by 2, 4 or 8 little-endian bytes. For example fd 00 01 reads as 256. `at` moves
// past everything read, and b.at throws on overrun.
uint64_t read_compact(const Bytes& b, size_t& at) {
  uint8_t first = b.at(at++);
  int size = first < 0xfd ? 0 : first == 0xfd ? 2 : first == 0xfe ? 4 : 8;
  if (size == 0) return first;
  uint64_t v = 0;
  for (int i = 0; i < size; ++i) v |= uint64_t{b.at(at++)} << (8 * i);
  return v;
}

// A length prefix followed by that many bytes; `at` ends just after them.
Bytes read_sized(const Bytes& b, size_t& at) {
  uint64_t n = read_compact(b, at);
  Bytes out(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n));
  at += n;
  return out;
}

// Checks the five-byte PSBT magic, then reads `map_count` maps, each a run of key/value pairs
// ended by a 0x00 byte. It then requires every byte to be consumed, so callers must pass exactly 1
// + inputs + outputs.
Decoded decode(const std::string& base64, size_t map_count) {
  auto bytes = base64_decode(base64);
  EXPECT_TRUE(bytes.ok());
  Decoded d;
  EXPECT_EQ(Bytes(bytes->begin(), bytes->begin() + 5), (Bytes{0x70, 0x73, 0x62, 0x74, 0xff}));
  size_t at = 5;
  for (size_t m = 0; m < map_count; ++m) {
    d.maps.emplace_back();
    while (bytes->at(at) != 0x00) {
      Bytes key = read_sized(*bytes, at);
      Bytes value = read_sized(*bytes, at);
      d.maps.back().emplace_back(std::move(key), std::move(value));
    }
    ++at;
  }
  EXPECT_EQ(at, bytes->size());
  return d;
}

// The first byte of each key is its type, listed in the order written.
std::vector<uint8_t> key_types(const std::vector<std::pair<Bytes, Bytes>>& map) {
  std::vector<uint8_t> types;
  for (const auto& [key, value] : map) types.push_back(key.at(0));
  return types;
}

uint32_t le32(const Bytes& b, size_t at) {
  return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}

TEST(BuildPsbt, WpkhSpendWithChangeCarriesOriginsWhereTheyBelong) {
  const std::string receive = with_origin("wpkh(K)", "0");
  const std::string change = with_origin("wpkh(K)", "1");
  const std::vector<PsbtInput> inputs{coin(receive, 7, 100'000)};
  const std::vector<PsbtOutput> outputs{{kDestination, 60'000, std::nullopt},
                                        {address_at(change, 3), 39'000, SigningOrigin{change, 3}}};
  auto built = psbt_error_text(build_psbt(inputs, outputs, Network::Mainnet, "Cold"));
  ASSERT_TRUE(built.ok()) << built.error();
  // 100,000 in minus 60,000 and 39,000 out leaves a fee of 1,000.
  EXPECT_EQ(built->fee_sats, 1'000u);
  EXPECT_EQ(built->total_input_sats, 100'000u);
  // The expected size adds an overhead of 10.5 to 68 for the one input and 31 for each of the two
  // outputs.
  EXPECT_DOUBLE_EQ(built->vbytes, 10.5 + 68 + 31 + 31);

  Decoded d = decode(built->psbt_base64, 4);
  ASSERT_EQ(d.maps[0].size(), 1u);  // the unsigned transaction only
  const Bytes& tx = d.maps[0][0].second;
  EXPECT_EQ(le32(tx, 0), 2u);                        // version
  EXPECT_EQ(tx[4], 1);                               // one input
  // Offset 5 is the first byte of the input's txid, after the 4-byte version and the 1-byte count.
  EXPECT_EQ(tx[5], 0x54);                            // txid bytes reversed
  // Offset 41 = 4 version + 1 count + 32 txid + 4 output index, which is the signature script's
  // length byte.
  EXPECT_EQ(tx[4 + 1 + 32 + 4], 0);                  // empty signature script
  // The input's sequence field comes right after the empty script.
  EXPECT_EQ(le32(tx, 4 + 1 + 32 + 4 + 1), 0xFFFFFFFDu);
  EXPECT_EQ(le32(tx, tx.size() - 4), 0u);            // lock time

  // Input: witness UTXO, then the key's derivation with fingerprint and full path 84h/0h/0h/0/7.
  EXPECT_EQ(key_types(d.maps[1]), (std::vector<uint8_t>{0x01, 0x06}));
  const Bytes& origin = d.maps[1][1].second;
  // A 4-byte fingerprint followed by five 4-byte path elements.
  ASSERT_EQ(origin.size(), 4u + 5 * 4);
  EXPECT_EQ(Bytes(origin.begin(), origin.begin() + 4), (Bytes{0xd3, 0x4d, 0xb3, 0x3f}));
  // 0x80000054 is 84 + 0x80000000, the hardened 84h step.
  EXPECT_EQ(le32(origin, 4), 0x80000054u);
  // Offset 16 = 4 + 3*4 is the fourth path element, the chain; offset 20 is the address index.
  EXPECT_EQ(le32(origin, 16), 0u);
  EXPECT_EQ(le32(origin, 20), 7u);
  // The destination's map is empty; the change's holds its derivation at 84h/0h/0h/1/3.
  EXPECT_TRUE(d.maps[2].empty());
  EXPECT_EQ(key_types(d.maps[3]), (std::vector<uint8_t>{0x02}));
  // The change output's path ends in chain 1 and index 3, matching the SigningOrigin given above.
  EXPECT_EQ(le32(d.maps[3][0].second, 16), 1u);
  EXPECT_EQ(le32(d.maps[3][0].second, 20), 3u);
}

TEST(BuildPsbt, FieldsByDescriptorKind) {
  struct Case {
    const char* name;
    std::string descriptor;
    std::vector<uint8_t> input_types;
    std::vector<uint8_t> output_types;
  } cases[] = {
      {"sh(wpkh)", with_origin("sh(wpkh(K))", "0"), {0x01, 0x04, 0x06}, {0x00, 0x02}},
      {"wsh(sortedmulti)",
       "wsh(sortedmulti(2,[d34db33f/48h/0h/0h/2h]" + std::string(kXpub) + "/0/*,[0badf00d/48h/0h/0h/2h]" + kXpub2 +
           "/0/*,[cafebabe/48h/0h/0h/2h]" + kXpub3 + "/0/*))",
       {0x01, 0x05, 0x06, 0x06, 0x06},
       {0x01, 0x02, 0x02, 0x02}},
      {"sh(wsh(multi))",
       "sh(wsh(multi(1,[d34db33f/48h/0h/0h/1h]" + std::string(kXpub) + "/0/*,[0badf00d/48h/0h/0h/1h]" + kXpub2 + "/0/*)))",
       {0x01, 0x04, 0x05, 0x06, 0x06},
       {0x00, 0x01, 0x02, 0x02}},
      {"tr key path", with_origin("tr(K)", "0"), {0x01, 0x16, 0x17}, {0x05, 0x07}},
      {"tr with tree",
       with_origin("tr(K,{pk(", "0") + "[0badf00d/86h/0h/0h]" + kXpub2 + "/0/*),pk([cafebabe/86h/0h/0h]" + kXpub3 + "/0/*)})",
       {0x01, 0x15, 0x15, 0x16, 0x16, 0x16, 0x17, 0x18},
       {0x05, 0x06, 0x07, 0x07, 0x07}},
  };
  // Each case spends its own address at index 2 and pays back to index 9 with an origin, so both
  // the input and the output maps get the fields that descriptor kind needs. The multisig cases
  // must write one derivation entry per key, three for the three-key sortedmulti.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<PsbtInput> inputs{coin(c.descriptor, 2, 50'000)};
    const std::vector<PsbtOutput> outputs{{address_at(c.descriptor, 9), 49'000, SigningOrigin{c.descriptor, 9}}};
    auto built = psbt_error_text(build_psbt(inputs, outputs, Network::Mainnet, "W"));
    ASSERT_TRUE(built.ok()) << built.error();
    Decoded d = decode(built->psbt_base64, 3);
    EXPECT_EQ(key_types(d.maps[1]), c.input_types);
    EXPECT_EQ(key_types(d.maps[2]), c.output_types);
    // Starts at map 1, skipping the global map. Keys inside each map must be strictly increasing,
    // which rules out both unsorted and duplicated entries.
    for (size_t m = 1; m < d.maps.size(); ++m)
      for (size_t k = 1; k < d.maps[m].size(); ++k) EXPECT_LT(d.maps[m][k - 1].first, d.maps[m][k].first);
  }
}

TEST(BuildPsbt, Refusals) {
  const std::string receive = with_origin("wpkh(K)", "0");
  const std::string change = with_origin("wpkh(K)", "1");
  const PsbtInput good = coin(receive, 1, 80'000);
  const PsbtOutput to{kDestination, 10'000, std::nullopt};
  PsbtInput no_origin = coin(receive, 2, 5'000, 1);
  // The same coin at vout 1 with its origin removed, so the error must name txid:1.
  no_origin.origin.reset();
  PsbtInput short_txid = good;
  short_txid.txid = std::string(kTxid).substr(1);
  PsbtInput wif_txid = good;
  wif_txid.txid = kWif;
  PsbtInput wrong_index = good;
  // The address was derived at index 1 but the origin claims index 2, so deriving again gives a
  // different address.
  wrong_index.origin->index = 2;
  PsbtInput multipath = good;
  multipath.origin->descriptor = "wpkh([d34db33f/84h/0h/0h]" + std::string(kXpub) + "/<0;1>/*)";
  PsbtInput hardened = good;
  hardened.origin->index = 0x80000000u;
  const std::string pkh = with_origin("pkh(K)", "0");
  const std::string legacy_multi = "sh(sortedmulti(1,[d34db33f/45h]" + std::string(kXpub) + "/0/*))";
  // The change address is derived at index 4 while its origin says 5.
  const PsbtOutput bad_change{address_at(change, 4), 1'000, SigningOrigin{change, 5}};

  struct Case {
    const char* name;
    std::vector<PsbtInput> inputs;
    std::vector<PsbtOutput> outputs;
    std::string text;
  } cases[] = {
      {"no inputs, no outputs", {}, {}, "no inputs selected"},
      {"no outputs", {good}, {}, "no outputs"},
      {"txid of 63 characters", {short_txid}, {to}, "invalid txid: " + short_txid.txid},
      {"testnet destination", {good}, {{"tb1qw508d6qejxtdg4y5r3zarvary0c5xw7kxpjzsx", 1, {}}},
       "invalid address: tb1qw508d6qejxtdg4y5r3zarvary0c5xw7kxpjzsx"},
      // A key given for a txid or an address is not repeated.
      {"a WIF key for a txid", {wif_txid}, {to}, std::string("invalid txid: ") + kNotShownInput},
      {"a WIF key for the destination", {good}, {{kWif, 1, {}}}, std::string("invalid address: ") + kNotShownInput},
      {"second input without origin", {good, no_origin}, {to},
       "wallet 'Cold' has no known signing origin (master fingerprint + derivation path) for input " + std::string(kTxid) +
           ":1 — add the wallet again with its master fingerprint and derivation path before building a spend; Pelto "
           "will not emit a PSBT it can't prove is signable"},
      {"input origin at another index", {wrong_index}, {to},
       "could not derive signing metadata for input " + std::string(kTxid) +
           ":0: descriptor does not produce this input's address"},
      {"multipath origin", {multipath}, {to},
       "could not derive signing metadata for input " + std::string(kTxid) + ":0: multiple existing keys"},
      {"hardened index", {hardened}, {to},
       "could not derive signing metadata for input " + std::string(kTxid) + ":0: hardened child step in bip32 path"},
      {"change one index off", {good}, {to, bad_change},
       "could not attach key origin to change output " + bad_change.address +
           ": descriptor does not produce this change address"},
  };
  for (const auto& c : cases) {
    // "no inputs selected" for a case with neither inputs nor outputs shows that inputs are
    // checked before outputs.
    EXPECT_EQ(psbt_error_text(build_psbt(c.inputs, c.outputs, Network::Mainnet, "Cold")).error(), c.text) << c.name;
  }

  // Legacy inputs would need the full previous transaction: refused with the reason and what to do.
  for (const auto& descriptor : {pkh, legacy_multi}) {
    auto r = psbt_error_text(build_psbt({coin(descriptor, 0, 9'000)}, {to}, Network::Mainnet, "Old"));
    ASSERT_FALSE(r.ok()) << descriptor;
    EXPECT_NE(r.error().find("legacy (non-segwit)"), std::string::npos) << r.error();
    EXPECT_NE(r.error().find("Freeze it"), std::string::npos) << r.error();
  }
}

TEST(BuildPsbt, FeeNeverNegativeAndNetworksTellPrefixes) {
  const std::string receive = with_origin("wpkh(K)", "0");
  auto built = psbt_error_text(
      build_psbt({coin(receive, 0, 1'000)}, {{kDestination, 5'000, std::nullopt}}, Network::Mainnet, "W"));
  ASSERT_TRUE(built.ok());
  EXPECT_EQ(built->fee_sats, 0u);

  // A tpub-based wallet on the test networks: signet takes tb1, regtest refuses it and takes bcrt1.
  const std::string tpub_descriptor =
      "wpkh([d34db33f/84h/1h/0h]tpubD6NzVbkrYhZ4XgiXtGrdW5XDAPFCL9h7we1vwNCpn8tGbBcgfVYjXyhWo4E1xkh56hjod1RhGjxbaTLV3X4"
      "FyWuejifB9jusQ46QzG87VKp/0/*)";
  for (auto [network, destination, ok] :
       {std::tuple{Network::Signet, "tb1qw508d6qejxtdg4y5r3zarvary0c5xw7kxpjzsx", true},
        std::tuple{Network::Regtest, "tb1qw508d6qejxtdg4y5r3zarvary0c5xw7kxpjzsx", false},
        std::tuple{Network::Regtest, "bcrt1qw508d6qejxtdg4y5r3zarvary0c5xw7kygt080", true}}) {
    // The input's address is derived on the network under test, so only the destination's prefix
    // decides each case.
    PsbtInput input{kTxid, 0, 10'000, address_at(tpub_descriptor, 0, network), SigningOrigin{tpub_descriptor, 0}};
    auto r = psbt_error_text(build_psbt({input}, {{destination, 9'000, std::nullopt}}, network, "T"));
    EXPECT_EQ(r.ok(), ok) << destination << (r.ok() ? "" : r.error());
  }
}

}  // namespace
}  // namespace pelto::bitcoin
