// AES-256-GCM with a 12-byte nonce and a 16-byte tag appended to the ciphertext.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "crypto/secure_buffer.h"

namespace pelto {

inline constexpr size_t kGcmNonceSize = 12;
inline constexpr size_t kGcmTagSize = 16;

// Encrypts `plaintext` under `key` and `nonce` (which must be 12 bytes), authenticating `aad` too.
// Answers ciphertext ‖ tag, or false in `ok` when OpenSSL fails.
bool aes256gcm_seal(std::span<const uint8_t, 32> key, std::span<const uint8_t> nonce, std::span<const uint8_t> aad,
                    std::span<const uint8_t> plaintext, std::vector<uint8_t>& out);
// The same into a buffer the caller sized to plaintext.size() + 16, so large inputs are encrypted in place
// of a larger buffer without another copy. Answers false when the size is wrong or OpenSSL fails.
bool aes256gcm_seal_into(std::span<const uint8_t, 32> key, std::span<const uint8_t> nonce,
                         std::span<const uint8_t> aad, std::span<const uint8_t> plaintext, std::span<uint8_t> out);

// Opens ciphertext ‖ tag. Answers false (and leaves `out` empty) for a nonce that is not 12 bytes, a
// ciphertext shorter than the tag or a tag that does not verify; never hands out partial plaintext.
bool aes256gcm_open(std::span<const uint8_t, 32> key, std::span<const uint8_t> nonce, std::span<const uint8_t> aad,
                    std::span<const uint8_t> sealed, SecureBytes& out);

// Opens ciphertext ‖ tag where it lies: on success the first sealed.size() - 16 bytes hold the plaintext;
// on any failure the whole span is overwritten with zeros, so no unverified plaintext is left behind.
bool aes256gcm_open_in_place(std::span<const uint8_t, 32> key, std::span<const uint8_t> nonce,
                             std::span<const uint8_t> aad, std::span<uint8_t> sealed);

// Decrypts `bytes` where they lie, taken to begin `offset` bytes (a multiple of 16) into the ciphertext of
// a seal under `key` and `nonce`, without the tag's check: a look at part of a file too large to hold
// whole, which proves nothing until the tag is verified. False for a nonce that is not 12 bytes, an offset
// out of step or past what one nonce seals, or when OpenSSL fails.
bool aes256gcm_decrypt_unverified_at(std::span<const uint8_t, 32> key, std::span<const uint8_t> nonce,
                                     uint64_t offset, std::span<uint8_t> bytes);

// Fills `into` with the sealed bytes (ciphertext ‖ tag) from `offset`; false when they cannot be had.
using SealedBytesReader = std::function<bool(uint64_t offset, std::span<uint8_t> into)>;

// Whether ciphertext ‖ tag of `sealed_size` bytes, read a piece at a time, verifies under `key`, `nonce`
// and `aad`. No more than one piece is held, and its plaintext is wiped.
bool aes256gcm_verify_in_pieces(std::span<const uint8_t, 32> key, std::span<const uint8_t> nonce,
                                std::span<const uint8_t> aad, uint64_t sealed_size, const SealedBytesReader& read);

}  // namespace pelto
