#include "crypto/aes_gcm.h"

#include <openssl/evp.h>

#include <climits>
#include <cstring>
#include <memory>

namespace pelto {
namespace {

struct CtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

// OpenSSL takes lengths as int; larger inputs are fed in pieces.
constexpr size_t kChunk = size_t{1} << 30;

bool feed_aad(EVP_CIPHER_CTX* ctx, std::span<const uint8_t> aad, bool encrypt) {
  for (size_t at = 0; at < aad.size(); at += kChunk) {
    int len = 0;
    int piece = static_cast<int>(std::min(kChunk, aad.size() - at));
    int rc = encrypt ? EVP_EncryptUpdate(ctx, nullptr, &len, aad.data() + at, piece)
                     : EVP_DecryptUpdate(ctx, nullptr, &len, aad.data() + at, piece);
    if (rc != 1) return false;
  }
  return true;
}

}  // namespace

bool aes256gcm_seal(std::span<const uint8_t, 32> key, std::span<const uint8_t> nonce, std::span<const uint8_t> aad,
                    std::span<const uint8_t> plaintext, std::vector<uint8_t>& out) {
  out.assign(plaintext.size() + kGcmTagSize, 0);
  if (aes256gcm_seal_into(key, nonce, aad, plaintext, out)) return true;
  out.clear();
  return false;
}

bool aes256gcm_seal_into(std::span<const uint8_t, 32> key, std::span<const uint8_t> nonce,
                         std::span<const uint8_t> aad, std::span<const uint8_t> plaintext, std::span<uint8_t> out) {
  if (nonce.size() != kGcmNonceSize || out.size() != plaintext.size() + kGcmTagSize) return false;
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) != 1) return false;
  if (!feed_aad(ctx.get(), aad, true)) return false;
  size_t written = 0;
  for (size_t at = 0; at < plaintext.size(); at += kChunk) {
    int len = 0;
    int piece = static_cast<int>(std::min(kChunk, plaintext.size() - at));
    if (EVP_EncryptUpdate(ctx.get(), out.data() + written, &len, plaintext.data() + at, piece) != 1) return false;
    written += static_cast<size_t>(len);
  }
  int len = 0;
  return EVP_EncryptFinal_ex(ctx.get(), out.data() + written, &len) == 1 &&
         EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kGcmTagSize, out.data() + plaintext.size()) == 1;
}

bool aes256gcm_open(std::span<const uint8_t, 32> key, std::span<const uint8_t> nonce, std::span<const uint8_t> aad,
                    std::span<const uint8_t> sealed, SecureBytes& out) {
  out.clear();
  if (nonce.size() != kGcmNonceSize || sealed.size() < kGcmTagSize) return false;
  const size_t body = sealed.size() - kGcmTagSize;
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) != 1) return false;
  if (!feed_aad(ctx.get(), aad, false)) return false;
  SecureBytes plain(body);
  size_t written = 0;
  for (size_t at = 0; at < body; at += kChunk) {
    int len = 0;
    int piece = static_cast<int>(std::min(kChunk, body - at));
    if (EVP_DecryptUpdate(ctx.get(), plain.data() + written, &len, sealed.data() + at, piece) != 1) return false;
    written += static_cast<size_t>(len);
  }
  // OpenSSL has written plaintext before the tag is checked; `plain` wipes it if the check fails.
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kGcmTagSize,
                          const_cast<uint8_t*>(sealed.data() + body)) != 1) {
    return false;
  }
  int len = 0;
  if (EVP_DecryptFinal_ex(ctx.get(), plain.data() + written, &len) != 1) return false;
  out = std::move(plain);
  return true;
}

bool aes256gcm_open_in_place(std::span<const uint8_t, 32> key, std::span<const uint8_t> nonce,
                             std::span<const uint8_t> aad, std::span<uint8_t> sealed) {
  auto refuse = [&] {
    wipe_memory(sealed.data(), sealed.size());
    return false;
  };
  if (nonce.size() != kGcmNonceSize || sealed.size() < kGcmTagSize) return refuse();
  const size_t body = sealed.size() - kGcmTagSize;
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) != 1) return refuse();
  if (!feed_aad(ctx.get(), aad, false)) return refuse();
  uint8_t tag[kGcmTagSize];
  std::memcpy(tag, sealed.data() + body, kGcmTagSize);
  for (size_t at = 0; at < body; at += kChunk) {
    int len = 0;
    int piece = static_cast<int>(std::min(kChunk, body - at));
    if (EVP_DecryptUpdate(ctx.get(), sealed.data() + at, &len, sealed.data() + at, piece) != 1) return refuse();
  }
  int len = 0;
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kGcmTagSize, tag) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), sealed.data() + body, &len) != 1)
    return refuse();
  return true;
}

bool aes256gcm_decrypt_unverified_at(std::span<const uint8_t, 32> key, std::span<const uint8_t> nonce,
                                     uint64_t offset, std::span<uint8_t> bytes) {
  // GCM encrypts block i of the plaintext with counter block nonce ‖ (i + 2), the low 32 bits counting:
  // plain CTR from that block gives the same stream while the count does not wrap.
  constexpr uint64_t kBlock = 16;
  const uint64_t first = offset / kBlock + 2;
  const uint64_t blocks = (bytes.size() + kBlock - 1) / kBlock;
  if (nonce.size() != kGcmNonceSize || offset % kBlock != 0 || first + blocks > (uint64_t{1} << 32) ||
      bytes.size() > kChunk)
    return false;
  uint8_t counter[16];
  std::memcpy(counter, nonce.data(), kGcmNonceSize);
  for (int i = 0; i < 4; ++i) counter[kGcmNonceSize + i] = static_cast<uint8_t>(first >> (24 - 8 * i));
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  return ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_ctr(), nullptr, key.data(), counter) == 1 &&
         EVP_DecryptUpdate(ctx.get(), bytes.data(), &len, bytes.data(), static_cast<int>(bytes.size())) == 1;
}

bool aes256gcm_verify_in_pieces(std::span<const uint8_t, 32> key, std::span<const uint8_t> nonce,
                                std::span<const uint8_t> aad, uint64_t sealed_size, const SealedBytesReader& read) {
  if (nonce.size() != kGcmNonceSize || sealed_size < kGcmTagSize) return false;
  const uint64_t body = sealed_size - kGcmTagSize;
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) != 1) return false;
  if (!feed_aad(ctx.get(), aad, false)) return false;
  SecureBytes piece(size_t{1} << 20);
  for (uint64_t at = 0; at < body; at += piece.size()) {
    auto part = std::span(piece.data(), static_cast<size_t>(std::min<uint64_t>(piece.size(), body - at)));
    int len = 0;
    if (!read(at, part) ||
        EVP_DecryptUpdate(ctx.get(), part.data(), &len, part.data(), static_cast<int>(part.size())) != 1)
      return false;
  }
  uint8_t tag[kGcmTagSize];
  int len = 0;
  return read(body, tag) && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kGcmTagSize, tag) == 1 &&
         EVP_DecryptFinal_ex(ctx.get(), piece.data(), &len) == 1;
}

}  // namespace pelto
