// Output descriptors (BIP 380 to 386 and 389) with public keys only: parsing with the checksum checked,
// canonical text, multipath splitting, and derivation at an index into scripts, addresses and key origins.
//
// Supported forms: pkh(KEY), wpkh(KEY), sh(wpkh(KEY)), sh(multi|sortedmulti), wsh(SCRIPT), sh(wsh(SCRIPT))
// with SCRIPT one of multi, sortedmulti, pk, pkh; tr(KEY) and tr(KEY,TREE) whose leaves are pk, multi_a or
// sortedmulti_a. Everything else is refused. No message ever repeats the text it was given: keys are named
// by their position.
//
// Parsing gives a plain value; derivation at an index is a separate pure step. A parsed descriptor keeps,
// for each extended key, the key already derived along its fixed steps, so each index costs one child
// derivation per key.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bitcoin/bip32.h"
#include "bitcoin/hash.h"
#include "bitcoin/network.h"
#include "bitcoin/script.h"
#include "util/result.h"

namespace pelto::bitcoin {

struct KeyOrigin {
  Fingerprint fingerprint{};
  std::vector<uint32_t> path;  // hardened steps carry kHardened
};

enum class KeyFormat { Compressed, Uncompressed, XOnly, Extended };
enum class Wildcard { None, Unhardened, Hardened };

struct KeyExpr {
  std::optional<KeyOrigin> origin;
  KeyFormat format = KeyFormat::Compressed;
  Bytes pubkey;   // Compressed (33 bytes), Uncompressed (65) or XOnly (32)
  ExtPubKey xpub; // Extended
  // Steps written after an extended key. The step at multipath_at (when set) is a placeholder for the
  // values of the multipath step "<a;b;...>".
  std::vector<uint32_t> steps;
  std::optional<size_t> multipath_at;
  std::vector<uint32_t> multipath;
  Wildcard wildcard = Wildcard::None;
  bool apostrophe = false;  // hardened steps are written back with "'" (else "h"), as the text had them
  // The extended key derived along all its steps, when none is hardened and there is no multipath step.
  std::optional<ExtPubKey> prepared;
};

enum class ScriptKind { Pk, Pkh, Multi, SortedMulti, MultiA, SortedMultiA };

struct ScriptExpr {
  ScriptKind kind = ScriptKind::Pk;
  uint32_t threshold = 0;  // multisig kinds
  std::vector<KeyExpr> keys;
};

// A node of a taproot script tree: a leaf (index into Descriptor::leaves) or a branch of two nodes.
struct TapTreeNode {
  int leaf = -1;
  int left = -1;
  int right = -1;
};

enum class DescriptorKind { Pkh, Wpkh, ShWpkh, Sh, Wsh, ShWsh, Tr };

struct Descriptor {
  DescriptorKind kind = DescriptorKind::Pkh;
  KeyExpr key;        // Pkh, Wpkh, ShWpkh; the internal key of Tr
  ScriptExpr script;  // Sh (multi, sortedmulti), Wsh and ShWsh (multi, sortedmulti, pk, pkh)
  std::vector<ScriptExpr> leaves;  // Tr: the leaf scripts, left to right
  std::vector<TapTreeNode> tree;   // Tr: nodes; tree[0] is the root when there is a tree
};

// Parses a descriptor (no trimming). A "#" must be followed by the 8-character checksum, which must match.
// Private keys (WIF, xprv, tprv and the like) fail with "private key material is not stored".
Result<Descriptor> parse_descriptor(std::string_view text);

// The 8-character BIP 380 checksum of a descriptor text without "#"; fails on a character outside the
// descriptor character set.
Result<std::string> descriptor_checksum(std::string_view body);

// The canonical text followed by "#" and its checksum.
std::string descriptor_to_string(const Descriptor& descriptor);

// True when some key has a multipath step "<a;b;...>".
bool has_multipath(const Descriptor& descriptor);
// True when some key ends in a wildcard ("/*"): the descriptor names a range of scripts.
bool is_ranged(const Descriptor& descriptor);
// One single-path descriptor per multipath branch, in the order of the lists; a descriptor without a
// multipath step gives itself.
Result<std::vector<Descriptor>> split_multipath(const Descriptor& descriptor);

// Every key in the order written (the internal key of tr first, then the leaves left to right).
std::vector<const KeyExpr*> descriptor_keys(const Descriptor& descriptor);
// The master fingerprint of a key: from its origin, else the key's own (BIP 32 fingerprint of the key).
Fingerprint master_fingerprint(const KeyExpr& key);

// The path of a key as people read it: "m", the origin's steps and the steps after the key, without the
// wildcard; a key without an origin starts with "…" in place of "m". Hardened steps end in "'"
// (m/84'/0'/0'/0).
std::string key_path_text(const KeyExpr& key);

// Succeeds when the descriptor can be derived on the network: no multipath step ("multiple existing keys"),
// no hardened step below a public key ("hardened child step in bip32 path"), and extended keys of the
// network's kind (xpub on mainnet, tpub on the test networks).
Status check_derivable(const Descriptor& descriptor, Network network);

struct DerivedKey {
  Bytes pubkey;  // as the script uses it: 33 or 65 bytes, or 32 (x-only) under tr
  Fingerprint fingerprint{};
  std::vector<uint32_t> path;         // origin path, then the steps after the key with the index
  std::vector<Hash256> leaf_hashes;   // tr: the leaves whose script holds this key
};

struct DerivedLeaf {
  Bytes script;
  uint8_t leaf_version = kTapLeafVersion;
  Hash256 leaf_hash{};
  int depth = 0;        // in the tree; the root's children are at depth 1
  Bytes control_block;  // (leaf version | parity), internal key, the merkle path from the leaf up
};

struct Derived {
  Bytes script_pubkey;
  std::string address;
  std::optional<Bytes> redeem_script;   // sh(...)
  std::optional<Bytes> witness_script;  // wsh(...) and sh(wsh(...))
  std::vector<DerivedKey> keys;         // in descriptor_keys order
  // tr only
  std::optional<XOnlyKey> internal_key;
  std::optional<XOnlyKey> output_key;
  std::optional<Hash256> merkle_root;
  std::vector<DerivedLeaf> leaves;      // depth-first, left to right
};

// The scripts, address and key origins at an index (ignored when the descriptor has no wildcard).
// Fails as check_derivable does, and with "hardened child step in bip32 path" for an index of 2^31 or more
// or a hardened wildcard.
Result<Derived> derive_at(const Descriptor& descriptor, uint32_t index, Network network);

}  // namespace pelto::bitcoin
