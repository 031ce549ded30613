#include "bitcoin/hash.h"

#include <openssl/evp.h>

#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>

namespace pelto::bitcoin {
namespace {

// Fetching an algorithm is the slow part of an OpenSSL digest; fetch each one once for the process.
struct Algorithms {
  EVP_MD* sha256 = nullptr;
  EVP_MD* sha512 = nullptr;
  EVP_MD* ripemd160 = nullptr;
};

const Algorithms& algorithms() {
  static const Algorithms algs = [] {
    Algorithms a;
    a.sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    a.sha512 = EVP_MD_fetch(nullptr, "SHA512", nullptr);
    a.ripemd160 = EVP_MD_fetch(nullptr, "RIPEMD160", nullptr);
    if (!a.sha256 || !a.sha512 || !a.ripemd160) throw std::runtime_error("OpenSSL lacks a needed digest");
    return a;
  }();
  return algs;
}

// One reusable digest context per thread.
struct Ctx {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  ~Ctx() { EVP_MD_CTX_free(ctx); }
};

EVP_MD_CTX* thread_ctx() {
  thread_local Ctx c;
  return c.ctx;
}

void digest(const EVP_MD* md, std::initializer_list<ByteView> parts, uint8_t* out) {
  EVP_MD_CTX* ctx = thread_ctx();
  unsigned int len = 0;
  if (EVP_DigestInit_ex2(ctx, md, nullptr) != 1) throw std::runtime_error("digest init failed");
  for (ByteView p : parts) EVP_DigestUpdate(ctx, p.data(), p.size());
  EVP_DigestFinal_ex(ctx, out, &len);
}

}  // namespace

Hash256 sha256(ByteView data) {
  Hash256 out;
  digest(algorithms().sha256, {data}, out.data());
  return out;
}

Hash256 sha256d(ByteView data) { return sha256(sha256(data)); }

Hash160 hash160(ByteView data) {
  Hash160 out;
  Hash256 inner = sha256(data);
  digest(algorithms().ripemd160, {inner}, out.data());
  return out;
}

Hash256 tagged_hash(std::string_view tag, ByteView data) {
  Hash256 t = sha256({reinterpret_cast<const uint8_t*>(tag.data()), tag.size()});
  Hash256 out;
  digest(algorithms().sha256, {t, t, data}, out.data());
  return out;
}

std::array<uint8_t, 64> hmac_sha512(ByteView key, ByteView data) {
  constexpr size_t kBlock = 128;
  uint8_t k[kBlock] = {};
  if (key.size() > kBlock) {
    digest(algorithms().sha512, {key}, k);
  } else {
    std::memcpy(k, key.data(), key.size());
  }
  uint8_t ipad[kBlock], opad[kBlock];
  for (size_t i = 0; i < kBlock; ++i) {
    ipad[i] = k[i] ^ 0x36;
    opad[i] = k[i] ^ 0x5c;
  }
  uint8_t inner[64];
  digest(algorithms().sha512, {ByteView(ipad, kBlock), data}, inner);
  std::array<uint8_t, 64> out;
  digest(algorithms().sha512, {ByteView(opad, kBlock), ByteView(inner, 64)}, out.data());
  return out;
}

std::string to_hex(ByteView data) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s(data.size() * 2, '0');
  for (size_t i = 0; i < data.size(); ++i) {
    s[2 * i] = kDigits[data[i] >> 4];
    s[2 * i + 1] = kDigits[data[i] & 15];
  }
  return s;
}

bool from_hex(std::string_view text, Bytes& out) {
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  if (text.size() % 2 != 0) return false;
  out.clear();
  out.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    int hi = nibble(text[i]), lo = nibble(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<uint8_t>(hi << 4 | lo));
  }
  return true;
}

}  // namespace pelto::bitcoin
