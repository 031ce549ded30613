#include "bitcoin/psbt.h"

#include <algorithm>
#include <limits>
#include <map>

#include "bitcoin/block_header.h"
#include "bitcoin/descriptors.h"
#include "bitcoin/script.h"
#include "bitcoin/secret_screen.h"
#include "util/base64.h"

namespace pelto::bitcoin {

namespace {

double input_vbytes(const Address& a) {
  switch (a.kind) {
    case AddressKind::P2pkh: return 148;
    case AddressKind::P2sh: return 91;
    case AddressKind::Witness: break;
  }
  if (a.witness_version == 0 && a.program.size() == 20) return 68;
  if (a.witness_version == 0 && a.program.size() == 32) return 105;
  if (a.witness_version == 1 && a.program.size() == 32) return 57.5;
  return 100;
}

double output_vbytes(const Address& a) {
  switch (a.kind) {
    case AddressKind::P2pkh: return 34;
    case AddressKind::P2sh: return 32;
    case AddressKind::Witness: break;
  }
  if (a.witness_version == 0 && a.program.size() == 20) return 31;
  if ((a.witness_version == 0 || a.witness_version == 1) && a.program.size() == 32) return 43;
  return 40;
}

}  // namespace

Result<Address> parse_psbt_address(std::string_view text, Network network) {
  auto parsed = parse_address_for_network(text, network);
  if (!parsed) return fail("invalid address: " + quote_input(text));
  return std::move(parsed).value();
}

Result<double> estimate_vbytes(const std::vector<PsbtInput>& inputs, const std::vector<PsbtOutput>& outputs,
                               Network network) {
  double size = 10.5;
  for (const auto& input : inputs) size += input_vbytes(PELTO_TRY(parse_psbt_address(input.address, network)));
  for (const auto& output : outputs) size += output_vbytes(PELTO_TRY(parse_psbt_address(output.address, network)));
  return size;
}

uint64_t dust_limit_sats(const Address& address) {
  // Serialised output (value, script length, script) plus the input that spends it: 148 bytes for a
  // legacy input, 67 virtual bytes for a witness one; three satoshis per byte.
  const uint64_t script_size = script_for_address(address).size();
  const uint64_t output_size = 8 + 1 + script_size;
  const uint64_t spend_size = address.kind == AddressKind::Witness ? 67 : 148;
  return 3 * (output_size + spend_size);
}

namespace {

// Input and output key types (BIP 174, BIP 371).
enum : uint8_t {
  kInWitnessUtxo = 0x01,
  kInRedeemScript = 0x04,
  kInWitnessScript = 0x05,
  kInBip32Derivation = 0x06,
  kInTapLeafScript = 0x15,
  kInTapBip32Derivation = 0x16,
  kInTapInternalKey = 0x17,
  kInTapMerkleRoot = 0x18,
  kOutRedeemScript = 0x00,
  kOutWitnessScript = 0x01,
  kOutBip32Derivation = 0x02,
  kOutTapInternalKey = 0x05,
  kOutTapTree = 0x06,
  kOutTapBip32Derivation = 0x07,
};

constexpr uint32_t kSequence = 0xFFFFFFFD;

// A PSBT map: ordered by key bytes, which is key type first and then key data, as BIP 174 asks of a
// writer; equal keys cannot occur twice.
using PsbtMap = std::map<Bytes, Bytes>;

void put(PsbtMap& map, uint8_t type, ByteView key_data, Bytes value) {
  Bytes key{type};
  key.insert(key.end(), key_data.begin(), key_data.end());
  map.emplace(std::move(key), std::move(value));
}

void append_le(Bytes& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void append_sized(Bytes& out, ByteView data) {
  append_compact_size(out, data.size());
  out.insert(out.end(), data.begin(), data.end());
}

Bytes origin_value(const DerivedKey& key) {
  Bytes value(key.fingerprint.begin(), key.fingerprint.end());
  for (uint32_t step : key.path) append_le(value, step, 4);
  return value;
}

Bytes tap_origin_value(const DerivedKey& key) {
  std::vector<Hash256> hashes = key.leaf_hashes;
  std::sort(hashes.begin(), hashes.end());
  hashes.erase(std::unique(hashes.begin(), hashes.end()), hashes.end());
  Bytes value;
  append_compact_size(value, hashes.size());
  for (const auto& h : hashes) value.insert(value.end(), h.begin(), h.end());
  Bytes origin = origin_value(key);
  value.insert(value.end(), origin.begin(), origin.end());
  return value;
}

struct KeyTypes {
  uint8_t redeem_script, witness_script, bip32, tap_internal_key, tap_bip32;
};
constexpr KeyTypes kInputTypes{kInRedeemScript, kInWitnessScript, kInBip32Derivation, kInTapInternalKey,
                               kInTapBip32Derivation};
constexpr KeyTypes kOutputTypes{kOutRedeemScript, kOutWitnessScript, kOutBip32Derivation, kOutTapInternalKey,
                                kOutTapBip32Derivation};

// The fields both inputs and outputs take from a definite descriptor.
void fill_common(PsbtMap& map, const Derived& d, const KeyTypes& types) {
  if (d.redeem_script) put(map, types.redeem_script, {}, *d.redeem_script);
  if (d.witness_script) put(map, types.witness_script, {}, *d.witness_script);
  if (d.internal_key) {
    put(map, types.tap_internal_key, {}, Bytes(d.internal_key->begin(), d.internal_key->end()));
    for (const auto& key : d.keys) put(map, types.tap_bip32, key.pubkey, tap_origin_value(key));
  } else {
    for (const auto& key : d.keys) put(map, types.bip32, key.pubkey, origin_value(key));
  }
}

void fill_input(PsbtMap& map, const Derived& d) {
  fill_common(map, d, kInputTypes);
  if (d.merkle_root) put(map, kInTapMerkleRoot, {}, Bytes(d.merkle_root->begin(), d.merkle_root->end()));
  for (const auto& leaf : d.leaves) {
    Bytes value = leaf.script;
    value.push_back(leaf.leaf_version);
    put(map, kInTapLeafScript, leaf.control_block, std::move(value));
  }
}

void fill_output(PsbtMap& map, const Derived& d) {
  fill_common(map, d, kOutputTypes);
  if (!d.leaves.empty()) {
    Bytes tree;
    for (const auto& leaf : d.leaves) {
      tree.push_back(static_cast<uint8_t>(leaf.depth));
      tree.push_back(leaf.leaf_version);
      append_sized(tree, leaf.script);
    }
    put(map, kOutTapTree, {}, std::move(tree));
  }
}

void append_map(Bytes& out, const PsbtMap& map) {
  for (const auto& [key, value] : map) {
    append_sized(out, key);
    append_sized(out, value);
  }
  out.push_back(0x00);
}

struct Definite {
  DescriptorKind kind;
  Derived derived;
};

// Descriptors parsed once per build: a plan's inputs mostly share one or two descriptor texts.
using ParsedDescriptors = std::map<std::string, Result<Descriptor>, std::less<>>;

// The descriptor of an origin fixed at its index, or the parser's or deriver's reason.
Result<Definite> definite(const SigningOrigin& origin, Network network, ParsedDescriptors& parsed) {
  auto it = parsed.find(origin.descriptor);
  if (it == parsed.end()) it = parsed.emplace(origin.descriptor, parse_descriptor(origin.descriptor)).first;
  if (!it->second) return fail(it->second.error());
  const Descriptor& descriptor = *it->second;
  return Definite{descriptor.kind, PELTO_TRY(derive_at(descriptor, origin.index, network))};
}

uint64_t saturating_sum(uint64_t a, uint64_t b) {
  return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

}  // namespace

bool is_legacy_kind(DescriptorKind kind) { return kind == DescriptorKind::Pkh || kind == DescriptorKind::Sh; }

std::string format_psbt_build_error(const PsbtBuildError& e) {
  const std::string outpoint = e.subject + ":" + std::to_string(e.vout);
  switch (e.kind) {
    case PsbtErrorKind::InvalidTxid: return "invalid txid: " + quote_input(e.subject);
    case PsbtErrorKind::InvalidAddress: return "invalid address: " + quote_input(e.subject);
    case PsbtErrorKind::Psbt: return "psbt construction failed: " + e.reason;
    case PsbtErrorKind::NoInputs: return "no inputs selected";
    case PsbtErrorKind::NoOutputs: return "no outputs";
    case PsbtErrorKind::UnsignableInput:
      return "wallet '" + e.wallet_name + "' has no known signing origin (master fingerprint + derivation path) for input " +
             outpoint +
             " — add the wallet " + (e.reason.empty() ? std::string(kAgainWithOrigin) : e.reason) +
             " before building a spend; Pelto "
             "will not emit a PSBT it can't prove is signable";
    case PsbtErrorKind::ChangeKeyOrigin: return "could not attach key origin to change output " + e.subject + ": " + e.reason;
    case PsbtErrorKind::InputMetadata: return "could not derive signing metadata for input " + outpoint + ": " + e.reason;
    case PsbtErrorKind::LegacyInput:
      return "input " + outpoint +
             " is a legacy (non-segwit) coin: signing devices need its whole previous transaction, which Pelto does not "
             "put in a PSBT. Freeze it on the Coins page and plan again, or spend it with the wallet software that "
             "holds its keys";
  }
  return "psbt construction failed";
}

PsbtBuildResult build_psbt(const std::vector<PsbtInput>& inputs, const std::vector<PsbtOutput>& outputs,
                           Network network, std::string_view wallet_name) {
  if (inputs.empty()) return PsbtBuildError{PsbtErrorKind::NoInputs};
  if (outputs.empty()) return PsbtBuildError{PsbtErrorKind::NoOutputs};

  // The unsigned transaction.
  Bytes tx;
  append_le(tx, 2, 4);
  append_compact_size(tx, inputs.size());
  for (const auto& input : inputs) {
    Hash256 txid{};
    if (!from_reversed_hex(input.txid, txid)) return PsbtBuildError{PsbtErrorKind::InvalidTxid, input.txid};
    tx.insert(tx.end(), txid.begin(), txid.end());
    append_le(tx, input.vout, 4);
    tx.push_back(0x00);  // empty signature script
    append_le(tx, kSequence, 4);
  }
  std::vector<Bytes> output_scripts;
  append_compact_size(tx, outputs.size());
  for (const auto& output : outputs) {
    auto address = parse_psbt_address(output.address, network);
    if (!address) return PsbtBuildError{PsbtErrorKind::InvalidAddress, output.address};
    output_scripts.push_back(script_for_address(*address));
    append_le(tx, output.amount_sats, 8);
    append_sized(tx, output_scripts.back());
  }
  append_le(tx, 0, 4);  // lock time

  ParsedDescriptors parsed;
  std::vector<PsbtMap> input_maps(inputs.size());
  for (size_t i = 0; i < inputs.size(); ++i) {
    const PsbtInput& input = inputs[i];
    auto address = parse_psbt_address(input.address, network);
    if (!address) return PsbtBuildError{PsbtErrorKind::InvalidAddress, input.address};
    const Bytes script = script_for_address(*address);
    Bytes utxo;
    append_le(utxo, input.amount_sats, 8);
    append_sized(utxo, script);
    put(input_maps[i], kInWitnessUtxo, {}, std::move(utxo));

    if (!input.origin) {
      return PsbtBuildError{PsbtErrorKind::UnsignableInput, input.txid, input.vout, {}, std::string(wallet_name)};
    }
    auto fixed = definite(*input.origin, network, parsed);
    if (!fixed) return PsbtBuildError{PsbtErrorKind::InputMetadata, input.txid, input.vout, fixed.error()};
    if (fixed->derived.script_pubkey != script) {
      return PsbtBuildError{PsbtErrorKind::InputMetadata, input.txid, input.vout,
                            "descriptor does not produce this input's address"};
    }
    if (is_legacy_kind(fixed->kind)) return PsbtBuildError{PsbtErrorKind::LegacyInput, input.txid, input.vout};
    fill_input(input_maps[i], fixed->derived);
  }

  std::vector<PsbtMap> output_maps(outputs.size());
  for (size_t j = 0; j < outputs.size(); ++j) {
    const PsbtOutput& output = outputs[j];
    if (!output.origin) continue;
    auto fixed = definite(*output.origin, network, parsed);
    if (!fixed) return PsbtBuildError{PsbtErrorKind::ChangeKeyOrigin, output.address, 0, fixed.error()};
    if (fixed->derived.script_pubkey != output_scripts[j]) {
      return PsbtBuildError{PsbtErrorKind::ChangeKeyOrigin, output.address, 0,
                            "descriptor does not produce this change address"};
    }
    fill_output(output_maps[j], fixed->derived);
  }

  BuiltPsbt built;
  for (const auto& input : inputs) built.total_input_sats = saturating_sum(built.total_input_sats, input.amount_sats);
  for (const auto& output : outputs) built.total_output_sats = saturating_sum(built.total_output_sats, output.amount_sats);
  auto vbytes = estimate_vbytes(inputs, outputs, network);
  if (!vbytes) return PsbtBuildError{PsbtErrorKind::Psbt, {}, 0, vbytes.error()};
  built.vbytes = *vbytes;

  Bytes psbt{0x70, 0x73, 0x62, 0x74, 0xff};
  PsbtMap global;
  put(global, 0x00, {}, std::move(tx));
  append_map(psbt, global);
  for (const auto& map : input_maps) append_map(psbt, map);
  for (const auto& map : output_maps) append_map(psbt, map);
  built.psbt_base64 = base64_encode(psbt);
  built.fee_sats = built.total_input_sats >= built.total_output_sats ? built.total_input_sats - built.total_output_sats : 0;
  return built;
}

Result<BuiltPsbt> psbt_error_text(PsbtBuildResult result) {
  if (auto* error = std::get_if<PsbtBuildError>(&result)) return fail(format_psbt_build_error(*error));
  return std::get<BuiltPsbt>(std::move(result));
}

}  // namespace pelto::bitcoin
