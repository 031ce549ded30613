// Output scripts, the scripts inside them (multisig, tapscript leaves) and the taproot commitment.
#pragma once

#include <optional>
#include <vector>

#include "bitcoin/bip32.h"
#include "bitcoin/hash.h"

namespace pelto::bitcoin {

using XOnlyKey = std::array<uint8_t, 32>;

Bytes p2pkh_script(const Hash160& key_hash);
Bytes p2sh_script(const Hash160& script_hash);
Bytes p2wpkh_script(const Hash160& key_hash);
Bytes p2wsh_script(const Hash256& script_hash);
Bytes p2tr_script(const XOnlyKey& output_key);
// OP_n (or OP_0) followed by the pushed program.
Bytes witness_program_script(int version, ByteView program);

// The script that pays to a script: P2SH of its HASH160, P2WSH of its SHA-256.
Bytes p2sh_of(ByteView redeem_script);
Bytes p2wsh_of(ByteView witness_script);

// <key> OP_CHECKSIG, for a 33/65-byte key or a 32-byte x-only key in a tapscript leaf.
Bytes pk_script(ByteView key);
// OP_DUP OP_HASH160 <HASH160(key)> OP_EQUALVERIFY OP_CHECKSIG.
Bytes pkh_script(ByteView key);
// <k> <key>... <n> OP_CHECKMULTISIG.
Bytes multisig_script(uint32_t threshold, const std::vector<Bytes>& keys);
// <key1> OP_CHECKSIG <key2> OP_CHECKSIGADD ... <k> OP_NUMEQUAL (BIP 387).
Bytes multi_a_script(uint32_t threshold, const std::vector<XOnlyKey>& keys);

// Appends n in Bitcoin's compact size form (1, 3, 5 or 9 bytes, little endian after the marker).
void append_compact_size(Bytes& out, uint64_t n);

inline constexpr uint8_t kTapLeafVersion = 0xc0;
Hash256 tap_leaf_hash(ByteView script, uint8_t leaf_version = kTapLeafVersion);
// The branch hash of two children, which are sorted first (BIP 341).
Hash256 tap_branch_hash(const Hash256& a, const Hash256& b);

struct TaprootOutput {
  XOnlyKey output_key;
  int parity = 0;  // of the tweaked point: the low bit of a control block's first byte
};

// Q = P + H_TapTweak(P || merkle_root)G, with no root for a key-path-only output. Fails only when the
// internal key is not on the curve or the tweak is out of range.
std::optional<TaprootOutput> taproot_tweak(const XOnlyKey& internal_key, const std::optional<Hash256>& merkle_root);

// The x-only form of a compressed key (its last 32 bytes).
XOnlyKey xonly_of(const PubKey& key);

}  // namespace pelto::bitcoin
