#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "crypto/aes_gcm.h"
#include "crypto/argon2id.h"
#include "crypto/vault.h"
#include "test_hex.h"
#include "util/base64.h"

namespace pelto {
namespace {

using testing::bytes_of;
using testing::from_hex;
using testing::to_hex;

constexpr const char* kPassphrase = "correct horse battery staple";
// salt 00 01 .. 0f, unpadded.
constexpr const char* kFixedSalt = "AAECAwQFBgcICQoLDA0ODw";

KdfParams fixed_params() {
  KdfParams p;
  p.salt_b64 = kFixedSalt;
  p.mem_cost_kib = kNewVaultMemKib;
  p.time_cost = kNewVaultTimeCost;
  p.parallelism = kNewVaultParallelism;
  return p;
}

TEST(Argon2id, Rfc9106Vector) {
  std::vector<uint8_t> pwd(32, 0x01), salt(16, 0x02), secret(8, 0x03), ad(12, 0x04), out(32);
  ASSERT_TRUE(argon2id_raw(pwd, salt, secret, ad, {32, 3, 4}, out).ok());
  EXPECT_EQ(to_hex(out), "0d640df58d78766c08c037a34a8b53c9d01ef0452d75b65eb52520e96b01e659");
}

TEST(VaultKdf, NewVaultCostsWithFixedSalt) {
  auto key = derive_vault_key(bytes_of(kPassphrase), fixed_params());
  ASSERT_TRUE(key.ok()) << key.error();
  EXPECT_EQ(to_hex(key->bytes()), "818259b6310026a8e0dbac5d2e6927abcfdb07b32258fac4f61b18b80f929085");
}

TEST(VaultKdf, RefusedParameters) {
  struct Case {
    const char* name;
    std::string salt;
    uint32_t m, t, p;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"padded salt", "AAECAwQFBgcICQoLDA0ODw==", 19456, 2, 1, "kdf error: salt is not valid base64: invalid character '=' at offset 22"},
      {"salt under 4 chars", "AAE", 19456, 2, 1, "kdf error: salt must be 4 to 64 base64 characters, found 3"},
      {"salt over 64 chars", std::string(68, 'A'), 19456, 2, 1, "kdf error: salt must be 4 to 64 base64 characters, found 68"},
      {"non-canonical salt", "AAECAwQFBgcICQoLDA0ODx", 19456, 2, 1,
       "kdf error: salt is not valid base64: invalid last character at offset 21 (non-zero unused bits)"},
      {"salt of 3 bytes", "AAEC", 19456, 2, 1, "kdf error: Salt is too short"},
      {"memory under 8", kFixedSalt, 7, 2, 1, "kdf error: Memory cost is too small"},
      {"memory under 8 per lane", kFixedSalt, 31, 2, 4, "kdf error: Memory cost is too small"},
      {"zero passes", kFixedSalt, 19456, 0, 1, "kdf error: Time cost is too small"},
      {"zero lanes", kFixedSalt, 19456, 2, 0, "kdf error: Too few lanes"},
      {"memory over the limit", kFixedSalt, 524289, 2, 1, "kdf error: memory cost 524289 KiB is above the limit of 524288"},
      {"passes over the limit", kFixedSalt, 19456, 11, 1, "kdf error: time cost 11 is above the limit of 10"},
      {"lanes over the limit", kFixedSalt, 19456, 2, 1u << 24, "kdf error: parallelism 16777216 is above the limit of 8"},
  };
  for (const auto& c : cases) {
    KdfParams p = fixed_params();
    p.salt_b64 = c.salt;
    p.mem_cost_kib = c.m;
    p.time_cost = c.t;
    p.parallelism = c.p;
    auto key = derive_vault_key(bytes_of(kPassphrase), p);
    ASSERT_FALSE(key.ok()) << c.name;
    EXPECT_EQ(key.error(), c.error) << c.name;
  }
}

TEST(VaultKdf, LimitsThemselvesAreAccepted) {
  KdfParams p = fixed_params();
  p.mem_cost_kib = 64;
  p.time_cost = kMaxTimeCost;
  p.parallelism = kMaxParallelism;
  EXPECT_TRUE(derive_vault_key(bytes_of(kPassphrase), p).ok());
}

// The canary sealing plumbing against a value computed independently, with the constant and nonce
// fixed: key from the fixed salt, nonce 00..0b, plaintext "pelto-vault-canary".
TEST(VaultCanary, SealsToKnownCiphertext) {
  auto key = derive_vault_key(bytes_of(kPassphrase), fixed_params());
  ASSERT_TRUE(key.ok());
  std::vector<uint8_t> nonce = from_hex("000102030405060708090a0b"), sealed;
  ASSERT_TRUE(aes256gcm_seal(key->bytes(), nonce, {}, bytes_of("pelto-vault-canary"), sealed));
  EXPECT_EQ(base64_encode(nonce), "AAECAwQFBgcICQoL");
  EXPECT_EQ(base64_encode(sealed), "r9CjaeU5ZxSxOCd8MR3HqHwpPYWyRRItgFir3NXdPs7WCg==");
}

class VaultUnlock : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto made = create_kdf_params(bytes_of(kPassphrase));
    ASSERT_TRUE(made.ok()) << made.error();
    made_ = new NewVault(std::move(*made));
  }
  static void TearDownTestSuite() { delete made_; }
  static NewVault* made_;
};
NewVault* VaultUnlock::made_ = nullptr;

TEST_F(VaultUnlock, NewParametersHaveTheStoredShape) {
  const auto& p = made_->params;
  EXPECT_EQ(p.salt_b64.size(), 22u);
  EXPECT_EQ(p.mem_cost_kib, 19456u);
  EXPECT_EQ(p.time_cost, 2u);
  EXPECT_EQ(p.parallelism, 1u);
  EXPECT_EQ(p.canary_nonce_b64.size(), 16u);
  EXPECT_EQ(p.canary_ct_b64.size(), 48u);
  auto again = create_kdf_params(bytes_of(kPassphrase));
  ASSERT_TRUE(again.ok());
  EXPECT_NE(again->params.salt_b64, p.salt_b64);
}

TEST_F(VaultUnlock, RightPassphraseGivesTheSetUpKey) {
  auto key = unlock_with_passphrase(bytes_of(kPassphrase), made_->params);
  ASSERT_TRUE(key.ok()) << key.error();
  EXPECT_TRUE(*key == made_->key);
}

TEST_F(VaultUnlock, NearMissesAreIncorrect) {
  // Trailing space, letter case, and "é" composed (NFC) versus decomposed (NFD).
  for (const char* wrong : {"correct horse battery staple ", "Correct horse battery staple", "", "caf\xc3\xa9"}) {
    auto key = unlock_with_passphrase(bytes_of(wrong), made_->params);
    ASSERT_FALSE(key.ok()) << wrong;
    EXPECT_EQ(key.error(), "incorrect passphrase") << wrong;
  }
  auto nfc = create_kdf_params(bytes_of("caf\xc3\xa9 caf\xc3\xa9"));
  ASSERT_TRUE(nfc.ok());
  EXPECT_EQ(unlock_with_passphrase(bytes_of("cafe\xcc\x81 cafe\xcc\x81"), nfc->params).error(), "incorrect passphrase");
  EXPECT_TRUE(unlock_with_passphrase(bytes_of("caf\xc3\xa9 caf\xc3\xa9"), nfc->params).ok());
}

TEST_F(VaultUnlock, DamagedCanary) {
  const std::string decryption = "decryption failure (data may be corrupt or key is wrong)";
  auto key = made_->key;
  auto seal_as_canary = [&](std::string_view plaintext) {
    KdfParams p = made_->params;
    auto sealed = encrypt_blob(key, plaintext);
    p.canary_nonce_b64 = base64_encode(sealed->nonce);
    p.canary_ct_b64 = base64_encode(sealed->ciphertext);
    return p;
  };
  struct Case {
    const char* name;
    KdfParams params;
    std::string error;
  };
  std::vector<Case> cases;
  cases.push_back({"ciphertext not base64", made_->params, decryption});
  cases.back().params.canary_ct_b64 = "not base64!";
  cases.push_back({"nonce not base64", made_->params, decryption});
  cases.back().params.canary_nonce_b64 = "AAECAwQFBgcICQo";  // unpadded
  cases.push_back({"11-byte nonce", made_->params, "incorrect passphrase"});
  cases.back().params.canary_nonce_b64 = base64_encode(from_hex("0102030405060708090a0b"));
  cases.push_back({"canary followed by more bytes", seal_as_canary(std::string(kVaultCanary) + "!"), "incorrect passphrase"});
  cases.push_back({"another text", seal_as_canary("pelto:vault:canarX"), "incorrect passphrase"});
  for (const auto& c : cases) {
    auto got = unlock_with_passphrase(bytes_of(kPassphrase), c.params);
    ASSERT_FALSE(got.ok()) << c.name;
    EXPECT_EQ(got.error(), c.error) << c.name;
  }
  EXPECT_TRUE(unlock_with_passphrase(bytes_of(kPassphrase), seal_as_canary(kVaultCanary)).ok());
}

TEST(VaultSealing, RoundTripsAndRefusesDamage) {
  VaultKey key(std::span<const uint8_t, 32>(from_hex(std::string(64, '7')).data(), 32));
  auto a = encrypt_blob(key, std::string_view("rpc password"));
  auto b = encrypt_blob(key, std::string_view("rpc password"));
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(a->nonce.size(), 12u);
  EXPECT_EQ(a->ciphertext.size(), 12u + 16u);
  EXPECT_NE(a->nonce, b->nonce);
  EXPECT_NE(a->ciphertext, b->ciphertext);
  EXPECT_EQ(decrypt_blob(key, a->nonce, a->ciphertext)->view(), "rpc password");

  auto empty = encrypt_blob(key, std::string_view());
  ASSERT_EQ(empty->ciphertext.size(), 16u);
  auto opened = decrypt_blob(key, empty->nonce, empty->ciphertext);
  ASSERT_TRUE(opened.ok());
  EXPECT_TRUE(opened->empty());

  const std::string failure = "decryption failure (data may be corrupt or key is wrong)";
  auto flipped = a->ciphertext;
  flipped[0] ^= 1;
  std::vector<uint8_t> n11(a->nonce.begin(), a->nonce.end() - 1), n13 = a->nonce;
  n13.push_back(0);
  VaultKey other;
  EXPECT_EQ(decrypt_blob(key, a->nonce, flipped).error(), failure);
  EXPECT_EQ(decrypt_blob(key, n11, a->ciphertext).error(), failure);
  EXPECT_EQ(decrypt_blob(key, n13, a->ciphertext).error(), failure);
  EXPECT_EQ(decrypt_blob(other, a->nonce, a->ciphertext).error(), failure);
  EXPECT_EQ(decrypt_blob(key, a->nonce, std::span(a->ciphertext).first(15)).error(), failure);
}

// NIST CAVP AES-256-GCM vectors with 96-bit IVs and 128-bit tags, from the encrypt and decrypt files.
struct GcmVector {
  std::map<std::string, std::string> fields;
  bool fails = false;
  std::string where;
};

std::vector<GcmVector> read_gcm_vectors(const std::string& path) {
  std::ifstream in(path);
  std::vector<GcmVector> out;
  std::string line, section;
  GcmVector cur;
  int lineno = 0;
  auto flush = [&] {
    if (!cur.fields.empty() && section.find("IVlen = 96") != std::string::npos &&
        section.find("Taglen = 128") != std::string::npos)
      out.push_back(cur);
    cur = {};
  };
  while (std::getline(in, line)) {
    ++lineno;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (line[0] == '[') {
      flush();
      if (line.rfind("[Keylen", 0) == 0) section.clear();
      section += line;
      continue;
    }
    if (line.rfind("Count", 0) == 0) {
      flush();
      cur.where = path + ":" + std::to_string(lineno);
    }
    if (line == "FAIL") cur.fails = true;
    auto eq = line.find(" = ");
    if (eq != std::string::npos) cur.fields[line.substr(0, eq)] = line.substr(eq + 3);
    else if (line.back() == '=') cur.fields[line.substr(0, line.find(' '))] = "";
  }
  flush();
  return out;
}

SealedBytesReader reader_of(std::span<const uint8_t> sealed) {
  return [sealed](uint64_t offset, std::span<uint8_t> into) {
    if (offset > sealed.size() || into.size() > sealed.size() - offset) return false;
    std::copy_n(sealed.begin() + static_cast<ptrdiff_t>(offset), into.size(), into.begin());
    return true;
  };
}

TEST(AesGcm, NistCavpVectors) {
  const std::string dir = "/usr/lib/python3/dist-packages/cryptography_vectors/ciphers/AES/GCM/";
  size_t checked = 0;
  for (const char* file : {"gcmEncryptExtIV256.rsp", "gcmDecrypt256.rsp"}) {
    auto vectors = read_gcm_vectors(dir + file);
    ASSERT_FALSE(vectors.empty()) << "missing " << dir << file;
    for (const auto& v : vectors) {
      auto key = from_hex(v.fields.at("Key"));
      auto iv = from_hex(v.fields.at("IV"));
      auto aad = from_hex(v.fields.at("AAD"));
      auto ct = from_hex(v.fields.at("CT"));
      auto tag = from_hex(v.fields.at("Tag"));
      auto sealed = ct;
      sealed.insert(sealed.end(), tag.begin(), tag.end());
      std::span<const uint8_t, 32> k(key.data(), 32);
      SecureBytes opened;
      bool ok = aes256gcm_open(k, iv, aad, sealed, opened);
      // Verifying piece by piece agrees with opening whole.
      EXPECT_EQ(aes256gcm_verify_in_pieces(k, iv, aad, sealed.size(), reader_of(sealed)), ok) << v.where;
      if (v.fails) {
        EXPECT_FALSE(ok) << v.where;
        EXPECT_TRUE(opened.empty()) << v.where;
      } else {
        ASSERT_TRUE(ok) << v.where;
        auto pt = from_hex(v.fields.at("PT"));
        EXPECT_EQ(to_hex(opened.bytes()), to_hex(pt)) << v.where;
        // So does decrypting from any block onwards without the tag.
        for (size_t at = 0; at < ct.size(); at += 16) {
          std::vector<uint8_t> part(ct.begin() + static_cast<ptrdiff_t>(at), ct.end());
          ASSERT_TRUE(aes256gcm_decrypt_unverified_at(k, iv, at, part)) << v.where;
          EXPECT_EQ(to_hex(part), to_hex(std::span(pt).subspan(at))) << v.where << " at " << at;
        }
        std::vector<uint8_t> again;
        ASSERT_TRUE(aes256gcm_seal(k, iv, aad, pt, again)) << v.where;
        EXPECT_EQ(to_hex(again), to_hex(sealed)) << v.where;
      }
      ++checked;
    }
  }
  EXPECT_GT(checked, 300u);
}

// A seal of several of the pieces that verification reads at a time, and pieces of it opened alone.
TEST(AesGcm, ALargeSealIsVerifiedAndOpenedInPieces) {
  std::vector<uint8_t> key(32, 0x11), nonce(12, 0x22);
  const auto aad = bytes_of("header");
  std::vector<uint8_t> plain(3 * 1024 * 1024 + 100);
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 7 + i / 4096);
  std::span<const uint8_t, 32> k(key.data(), 32);
  std::vector<uint8_t> sealed;
  ASSERT_TRUE(aes256gcm_seal(k, nonce, aad, plain, sealed));
  EXPECT_TRUE(aes256gcm_verify_in_pieces(k, nonce, aad, sealed.size(), reader_of(sealed)));
  for (size_t at : {size_t{0}, size_t{1} << 20, plain.size() - 100}) {
    std::vector<uint8_t> page(sealed.begin() + static_cast<ptrdiff_t>(at), sealed.begin() + static_cast<ptrdiff_t>(at + 100));
    ASSERT_TRUE(aes256gcm_decrypt_unverified_at(k, nonce, at, page)) << at;
    EXPECT_TRUE(std::equal(page.begin(), page.end(), plain.begin() + static_cast<ptrdiff_t>(at))) << at;
  }
  std::vector<uint8_t> page(16);
  EXPECT_FALSE(aes256gcm_decrypt_unverified_at(k, nonce, 8, page)) << "an offset out of step";
  EXPECT_FALSE(aes256gcm_decrypt_unverified_at(k, nonce, uint64_t{1} << 36, page)) << "past what one nonce seals";
  EXPECT_FALSE(aes256gcm_decrypt_unverified_at(k, std::vector<uint8_t>(16, 0x22), 0, page)) << "a 16-byte nonce";

  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> change;
    uint64_t size_less = 0;
  } cases[] = {
      {"a byte of the last piece flipped", [](auto& f) { f[f.size() - 200] ^= 1; }},
      {"a byte of the tag flipped", [](auto& f) { f.back() ^= 1; }},
      {"one byte short", [](auto&) {}, 1},
  };
  for (const auto& c : cases) {
    auto damaged = sealed;
    c.change(damaged);
    EXPECT_FALSE(aes256gcm_verify_in_pieces(k, nonce, aad, damaged.size() - c.size_less, reader_of(damaged))) << c.name;
  }
  EXPECT_FALSE(aes256gcm_verify_in_pieces(k, nonce, bytes_of("other"), sealed.size(), reader_of(sealed)));
  EXPECT_FALSE(aes256gcm_verify_in_pieces(k, nonce, aad, sealed.size() + 1, reader_of(sealed))) << "a read past the end";
}

TEST(KdfParamsText, WritesCompactInFieldOrder) {
  KdfParams p = fixed_params();
  p.canary_nonce_b64 = "AAECAwQFBgcICQoL";
  p.canary_ct_b64 = "r9CjaeU5ZxSxOCd8MR3HqHwpPYWyRRItgFir3NXdPs7WCg==";
  const std::string text =
      R"({"salt_b64":"AAECAwQFBgcICQoLDA0ODw","mem_cost_kib":19456,"time_cost":2,"parallelism":1,)"
      R"("canary_nonce_b64":"AAECAwQFBgcICQoL","canary_ct_b64":"r9CjaeU5ZxSxOCd8MR3HqHwpPYWyRRItgFir3NXdPs7WCg=="})";
  EXPECT_EQ(write_kdf_params(p), text);
  auto back = parse_kdf_params(text);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(write_kdf_params(*back), text);
}

TEST(KdfParamsText, ReaderRefusals) {
  auto with = [](std::string_view mem, std::string_view extra = "") {
    return std::string(R"({"salt_b64":"AAECAwQFBgcICQoLDA0ODw","mem_cost_kib":)") + std::string(mem) +
           R"(,"time_cost":2,"parallelism":1,"canary_nonce_b64":"n","canary_ct_b64":"c")" + std::string(extra) + "}";
  };
  struct Case {
    const char* name;
    std::string text;
    std::string error_start;  // empty = accepted
  };
  const std::vector<Case> cases = {
      {"unknown key ignored", with("19456", R"(,"future":true)"), ""},
      {"largest u32", with("4294967295"), ""},
      {"missing key", R"({"salt_b64":"x","mem_cost_kib":1,"time_cost":2,"parallelism":1,"canary_nonce_b64":"n"})",
       "missing field `canary_ct_b64`"},
      {"repeated key", with("19456", R"(,"time_cost":3)"), "duplicate field `time_cost`"},
      {"negative", with("-1"), "invalid value for `mem_cost_kib`"},
      {"above u32", with("4294967296"), "invalid value for `mem_cost_kib`"},
      {"fraction", with("2.5"), "invalid value for `mem_cost_kib`"},
      {"text number", with("\"19456\""), "invalid value for `mem_cost_kib`"},
      {"salt not text", R"({"salt_b64":1,"mem_cost_kib":1,"time_cost":2,"parallelism":1,"canary_nonce_b64":"n","canary_ct_b64":"c"})",
       "invalid type for `salt_b64`"},
      {"not JSON", "salt=AAAA", "[json.exception.parse_error"},
      {"array", "[]", "invalid type"},
  };
  for (const auto& c : cases) {
    auto got = parse_kdf_params(c.text);
    if (c.error_start.empty()) {
      EXPECT_TRUE(got.ok()) << c.name << ": " << (got.ok() ? "" : got.error());
    } else {
      ASSERT_FALSE(got.ok()) << c.name;
      EXPECT_EQ(got.error().rfind(c.error_start, 0), 0u) << c.name << ": " << got.error();
    }
  }
}

TEST(VaultSlot, PutTakeCopy) {
  Vault vault;
  EXPECT_FALSE(vault.is_unlocked());
  EXPECT_FALSE(vault.copy_key().has_value());
  EXPECT_FALSE(vault.take_key());
  VaultKey a(std::span<const uint8_t, 32>(from_hex(std::string(64, 'a')).data(), 32));
  VaultKey b(std::span<const uint8_t, 32>(from_hex(std::string(64, 'b')).data(), 32));
  vault.put_key(a);
  vault.put_key(b);
  EXPECT_TRUE(*vault.copy_key() == b);
  EXPECT_TRUE(vault.with_key([&](const VaultKey* k) { return k != nullptr && *k == b; }));
  EXPECT_TRUE(vault.take_key());
  EXPECT_FALSE(vault.is_unlocked());
  EXPECT_TRUE(vault.with_key([](const VaultKey* k) { return k == nullptr; }));
}

TEST(Base64, StrictForms) {
  struct Case {
    const char* text;
    Base64Padding padding;
    const char* hex;  // null = refused
  };
  const std::vector<Case> cases = {
      {"", Base64Padding::Required, ""},
      {"Zg==", Base64Padding::Required, "66"},
      {"Zm8=", Base64Padding::Required, "666f"},
      {"Zm9v", Base64Padding::Required, "666f6f"},
      {"Zg", Base64Padding::Required, nullptr},
      {"Zh==", Base64Padding::Required, nullptr},
      {"Zg=", Base64Padding::Required, nullptr},
      {"Z===", Base64Padding::Required, nullptr},
      {"Zm 9v", Base64Padding::Required, nullptr},
      {"Zm-v", Base64Padding::Required, nullptr},
      {"Zg", Base64Padding::None, "66"},
      {"Zg==", Base64Padding::None, nullptr},
      {"Z", Base64Padding::None, nullptr},
      {"+/8", Base64Padding::None, "fbff"},
  };
  for (const auto& c : cases) {
    auto got = base64_decode(c.text, c.padding);
    if (!c.hex) {
      EXPECT_FALSE(got.ok()) << c.text;
      continue;
    }
    ASSERT_TRUE(got.ok()) << c.text << ": " << got.error();
    EXPECT_EQ(to_hex(*got), c.hex) << c.text;
    EXPECT_EQ(base64_encode(*got, c.padding), c.text);
  }
}

}  // namespace
}  // namespace pelto
