#include "bitcoin/psbt.h"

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
  if (!parsed) return fail("invalid address: " + std::string(text));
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

}  // namespace pelto::bitcoin
