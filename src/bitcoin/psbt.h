// Unsigned PSBTs (BIP 174 version 0, BIP 371 for taproot) for an external signer, and the size estimate
// that the planners make once inputs and outputs are known.
//
// The builder is pure: plain records in, Base64 text out. Every input carries its witness UTXO (never the
// full previous transaction) and the key origins, scripts and taproot data of the wallet descriptor fixed at
// the input's index; every output with a signing origin carries the same for the change. A PSBT is built
// only when every input has a signing origin whose descriptor produces the input's own output script.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "bitcoin/address.h"
#include "bitcoin/descriptors.h"
#include "bitcoin/network.h"
#include "util/result.h"

namespace pelto::bitcoin {

// Where an address came from: a wallet descriptor text (as stored, carrying at least one "[" key origin)
// and the derivation index.
struct SigningOrigin {
  std::string descriptor;
  uint32_t index = 0;
};

// A coin to spend. The order of inputs is the transaction's input order.
struct PsbtInput {
  std::string txid;  // 64 hex characters, in the usual (reversed) display order
  uint32_t vout = 0;
  uint64_t amount_sats = 0;
  std::string address;
  std::optional<SigningOrigin> origin;
};

// An output: a destination (no origin) or the wallet's own change or consolidation address (with origin).
struct PsbtOutput {
  std::string address;
  uint64_t amount_sats = 0;
  std::optional<SigningOrigin> origin;
};

// The address parsed for the network (mainnet "bc" and versions 0/5; testnet and signet "tb" and 111/196;
// regtest "bcrt" and 111/196). Fails with "invalid address: {text}".
Result<Address> parse_psbt_address(std::string_view text, Network network);

// Virtual bytes: 10.5 plus per input P2PKH 148, P2SH 91, v0 20-byte 68, v0 32-byte 105, v1 32-byte 57.5,
// other witness 100; per output P2PKH 34, P2SH 32, v0 20-byte 31, any 32-byte program 43, other witness 40.
// Not rounded. Fails with the first address that parse_psbt_address refuses.
Result<double> estimate_vbytes(const std::vector<PsbtInput>& inputs, const std::vector<PsbtOutput>& outputs,
                               Network network);

// The smallest output amount that relays at the usual dust rule (3 sat/vB of the output plus the input that
// would spend it): P2PKH 546, P2SH 540, P2WPKH 294, P2WSH and P2TR 330.
uint64_t dust_limit_sats(const Address& address);

// What the builder answers: the PSBT as standard Base64 with "=" padding, the size estimate over the same
// inputs and outputs, and the sums; fee_sats is inputs minus outputs, 0 when the outputs are larger.
struct BuiltPsbt {
  std::string psbt_base64;
  double vbytes = 0;
  uint64_t total_input_sats = 0;
  uint64_t total_output_sats = 0;
  uint64_t fee_sats = 0;
};

enum class PsbtErrorKind {
  InvalidTxid,      // subject: the txid text
  InvalidAddress,   // subject: the address text
  Psbt,             // reason: the PSBT layer's message
  NoInputs,
  NoOutputs,
  UnsignableInput,  // wallet_name, subject (txid), vout; reason, when set: how the wallet is added again with
                    // its origin, in place of kAgainWithOrigin
  ChangeKeyOrigin,  // subject (address), reason
  InputMetadata,    // subject (txid), vout, reason
  LegacyInput,      // subject (txid), vout: a signer needs the full previous transaction, never included
};

// How a wallet added from an extended key is added again with its origin, completing "add the wallet …".
inline constexpr std::string_view kAgainWithOrigin = "again with its master fingerprint and derivation path";

struct PsbtBuildError {
  PsbtErrorKind kind = PsbtErrorKind::NoInputs;
  std::string subject;
  uint32_t vout = 0;
  std::string reason;
  std::string wallet_name;
};

// The user-facing text of a build failure.
std::string format_psbt_build_error(const PsbtBuildError& error);

using PsbtBuildResult = std::variant<BuiltPsbt, PsbtBuildError>;

// Builds the unsigned PSBT: transaction version 2, lock time 0, every input with sequence 0xFFFFFFFD in the
// given order, outputs in the given order. Checks in this order: no inputs, no outputs, each txid, each
// output address, then per input its address, its origin (none: UnsignableInput), the origin's descriptor
// parsed and fixed at its index (InputMetadata with the parser's or deriver's reason, or "descriptor does not
// produce this input's address"), and legacy inputs (pkh, sh(multi)) refused; then per output with an origin
// the same checks (ChangeKeyOrigin, "descriptor does not produce this change address"). Nothing partial is
// answered. wallet_name appears only in the UnsignableInput text.
PsbtBuildResult build_psbt(const std::vector<PsbtInput>& inputs, const std::vector<PsbtOutput>& outputs,
                           Network network, std::string_view wallet_name);

// True for the descriptor kinds whose inputs build_psbt refuses as LegacyInput: pkh and sh(multi), whose
// signers need the whole previous transaction, which the PSBT never carries.
bool is_legacy_kind(DescriptorKind kind);

// The build as the planners use it: the PSBT, or the failure's text.
Result<BuiltPsbt> psbt_error_text(PsbtBuildResult result);

}  // namespace pelto::bitcoin
