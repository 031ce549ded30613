#include "bitcoin/hash.h"

#include <openssl/evp.h>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

#include <algorithm>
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

namespace {

constexpr uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
constexpr Sha256Words kInitialState = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                       0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

inline uint32_t rotr(uint32_t x, int n) { return x >> n | x << (32 - n); }

// One compression of a padded block from the initial state, a round at a time.
void compress_portably(const Sha256Block& block, Sha256Words& out) {
  uint32_t w[64];
  for (size_t i = 0; i < 16; ++i) w[i] = block[i];
  for (size_t i = 16; i < 64; ++i) {
    const uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = kInitialState[0], b = kInitialState[1], c = kInitialState[2], d = kInitialState[3];
  uint32_t e = kInitialState[4], f = kInitialState[5], g = kInitialState[6], h = kInitialState[7];
  for (size_t i = 0; i < 64; ++i) {
    const uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRoundConstants[i] + w[i];
    const uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  const uint32_t state[8] = {a, b, c, d, e, f, g, h};
  for (size_t i = 0; i < 8; ++i) out[i] = kInitialState[i] + state[i];
}

#if defined(__x86_64__)
// One compression of each padded block from the initial state, with the SHA extensions: four rounds a step,
// the message schedule made four words at a time alongside. The blocks' rounds are interleaved, as each
// round waits on the one before.
template <size_t N>
__attribute__((target("sha,sse4.1,ssse3"))) void compress_with_sha_instructions(const Sha256Block* blocks,
                                                                                 Sha256Words* outs) {
  const __m128i abef_start = _mm_set_epi32(0x6a09e667, 0xbb67ae85, 0x510e527f, 0x9b05688c);
  const __m128i cdgh_start = _mm_set_epi32(0x3c6ef372, 0xa54ff53a, 0x1f83d9ab, 0x5be0cd19);
  __m128i abef[N], cdgh[N], w[N][4];
  for (size_t b = 0; b < N; ++b) {
    abef[b] = abef_start;
    cdgh[b] = cdgh_start;
  }
  // Unrolled whole, so that every lane's state and schedule stay in registers.
#pragma GCC unroll 16
  for (int i = 0; i < 16; ++i) {
    const __m128i round_constants = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kRoundConstants + 4 * i));
#pragma GCC unroll 8
    for (size_t b = 0; b < N; ++b) {
      __m128i& m = w[b][i % 4];
      if (i < 4) m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks[b].data() + 4 * i));
      const __m128i k = _mm_add_epi32(m, round_constants);
      cdgh[b] = _mm_sha256rnds2_epu32(cdgh[b], abef[b], k);
      if (i >= 3 && i < 15) {
        __m128i& next = w[b][(i + 1) % 4];
        next = _mm_add_epi32(next, _mm_alignr_epi8(m, w[b][(i + 3) % 4], 4));
        next = _mm_sha256msg2_epu32(next, m);
      }
      abef[b] = _mm_sha256rnds2_epu32(abef[b], cdgh[b], _mm_shuffle_epi32(k, 0x0E));
      if (i >= 1 && i < 13) w[b][(i + 3) % 4] = _mm_sha256msg1_epu32(w[b][(i + 3) % 4], m);
    }
  }
  for (size_t b = 0; b < N; ++b) {
    // From ABEF and CDGH back to ABCD and EFGH.
    const __m128i feba = _mm_shuffle_epi32(_mm_add_epi32(abef[b], abef_start), 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(_mm_add_epi32(cdgh[b], cdgh_start), 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(outs[b].data()), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(outs[b].data() + 4), _mm_alignr_epi8(dchg, feba, 8));
  }
}
#endif

}  // namespace

bool has_sha_instructions() {
#if defined(__x86_64__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  const bool ssse3_sse41 = (c & (1u << 9)) && (c & (1u << 19));
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  return ssse3_sse41 && (b & (1u << 29));
#else
  return false;
#endif
}

void sha256_of_blocks_portably(std::span<const Sha256Block> blocks, Sha256Words* out) {
  for (size_t i = 0; i < blocks.size(); ++i) compress_portably(blocks[i], out[i]);
}

void sha256_of_blocks(std::span<const Sha256Block> blocks, Sha256Words* out) {
#if defined(__x86_64__)
  static const bool fast = has_sha_instructions();
  if (fast) {
    constexpr size_t kLanes = 4;
    size_t from = 0;
    for (; from + kLanes <= blocks.size(); from += kLanes)
      compress_with_sha_instructions<kLanes>(blocks.data() + from, out + from);
    if (from == blocks.size()) return;
    // The last few fill every lane all the same: fewer lanes would take nearly as long.
    Sha256Block last[kLanes];
    Sha256Words hashes[kLanes];
    for (size_t b = 0; b < kLanes; ++b) last[b] = blocks[std::min(from + b, blocks.size() - 1)];
    compress_with_sha_instructions<kLanes>(last, hashes);
    std::copy(hashes, hashes + (blocks.size() - from), out + from);
    return;
  }
#endif
  sha256_of_blocks_portably(blocks, out);
}

void sha256_one_block(std::span<const ByteView> messages, Hash256* out) {
  constexpr size_t kBatch = 8;
  for (size_t from = 0; from < messages.size(); from += kBatch) {
    const size_t n = std::min(kBatch, messages.size() - from);
    Sha256Block blocks[kBatch];
    Sha256Words hashes[kBatch];
    size_t blocked = 0;  // the messages short enough for one block come first
    for (size_t i = 0; i < n && messages[from + i].size() <= kOneBlockMessage; ++i, ++blocked) {
      const ByteView m = messages[from + i];
      blocks[i].fill(0);
      for (size_t at = 0; at < m.size(); ++at) blocks[i][at / 4] |= uint32_t{m[at]} << (24 - 8 * (at % 4));
      pad_one_block(blocks[i], m.size());
    }
    sha256_of_blocks(std::span<const Sha256Block>(blocks, blocked), hashes);
    for (size_t i = 0; i < blocked; ++i)
      for (size_t at = 0; at < 32; ++at) out[from + i][at] = static_cast<uint8_t>(hashes[i][at / 4] >> (24 - 8 * (at % 4)));
    for (size_t i = blocked; i < n; ++i) out[from + i] = sha256(messages[from + i]);
  }
}

Hash256 sha256_one_block(ByteView data) {
  Hash256 out;
  sha256_one_block(std::span<const ByteView>(&data, 1), &out);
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
