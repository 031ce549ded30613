// Byte buffers for secrets (vault keys, passphrases, opened fields): their memory is overwritten with
// zeros whenever it is released, resized away or moved from, so no stale copy outlives its use.
#pragma once

#include <openssl/crypto.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace pelto {

// Overwrites memory with zeros in a way the compiler may not drop.
inline void wipe_memory(void* data, size_t size) {
  if (data != nullptr && size > 0) OPENSSL_cleanse(data, size);
}

// Overwrites a string's bytes (the heap or the in-place buffer) and empties it.
inline void wipe_string(std::string& s) {
  wipe_memory(s.data(), s.size());
  s.clear();
}

// A growable byte buffer that wipes itself. Copies are explicit (clone) so a secret is never copied by
// accident; moving hands the memory over and leaves the source empty.
class SecureBytes {
 public:
  SecureBytes() = default;
  explicit SecureBytes(size_t size) { resize(size); }
  SecureBytes(const uint8_t* data, size_t size) { assign(data, size); }
  explicit SecureBytes(std::span<const uint8_t> bytes) { assign(bytes.data(), bytes.size()); }
  explicit SecureBytes(std::string_view text) {
    assign(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  }
  SecureBytes(SecureBytes&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  SecureBytes& operator=(SecureBytes&& other) noexcept {
    if (this != &other) {
      release();
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
      capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
  }
  SecureBytes(const SecureBytes&) = delete;
  SecureBytes& operator=(const SecureBytes&) = delete;
  ~SecureBytes() { release(); }

  SecureBytes clone() const { return SecureBytes(data_, size_); }

  // Sets the size; growing moves the bytes into a new block and wipes the old one, new bytes are zero.
  void resize(size_t size) {
    if (size > capacity_) {
      auto* fresh = new uint8_t[size]();
      if (size_ > 0) std::memcpy(fresh, data_, size_);
      release();
      data_ = fresh;
      capacity_ = size;
    } else if (size < size_) {
      wipe_memory(data_ + size, size_ - size);
    }
    size_ = size;
  }
  void assign(const uint8_t* data, size_t size) {
    resize(0);
    resize(size);
    if (size > 0) std::memcpy(data_, data, size);
  }
  void clear() { resize(0); }

  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::span<const uint8_t> bytes() const { return {data_, size_}; }
  // The bytes read as text (passphrases and opened fields are UTF-8).
  std::string_view view() const { return {reinterpret_cast<const char*>(data_), size_}; }

  bool operator==(const SecureBytes& other) const {
    return size_ == other.size_ && (size_ == 0 || std::memcmp(data_, other.data_, size_) == 0);
  }

 private:
  void release() {
    wipe_memory(data_, capacity_);
    delete[] data_;
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
  }
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// The 32-byte vault key. Each copy wipes itself when it goes away.
class VaultKey {
 public:
  static constexpr size_t kSize = 32;
  VaultKey() { bytes_.fill(0); }
  explicit VaultKey(std::span<const uint8_t, kSize> bytes) { std::memcpy(bytes_.data(), bytes.data(), kSize); }
  VaultKey(const VaultKey& other) = default;
  VaultKey& operator=(const VaultKey& other) = default;
  ~VaultKey() { wipe(); }

  void wipe() { wipe_memory(bytes_.data(), kSize); }
  uint8_t* data() { return bytes_.data(); }
  const uint8_t* data() const { return bytes_.data(); }
  std::span<const uint8_t, kSize> bytes() const { return std::span<const uint8_t, kSize>(bytes_); }
  bool operator==(const VaultKey& other) const { return CRYPTO_memcmp(bytes_.data(), other.bytes_.data(), kSize) == 0; }

 private:
  std::array<uint8_t, kSize> bytes_;
};

}  // namespace pelto
