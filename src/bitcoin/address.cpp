#include "bitcoin/address.h"

#include <algorithm>

#include "bitcoin/base58.h"
#include "bitcoin/bech32.h"
#include "bitcoin/script.h"

namespace pelto::bitcoin {
namespace {

bool looks_segwit(std::string_view text) {
  // Base58 addresses begin with 1, 3, m, n or 2, so a known human-readable part marks a segwit address
  // and a damaged one gets a segwit error rather than a base58 one.
  auto lower_prefix = [&](std::string_view p) {
    if (text.size() < p.size()) return false;
    for (size_t i = 0; i < p.size(); ++i) {
      char c = text[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != p[i]) return false;
    }
    return true;
  };
  return lower_prefix("bc1") || lower_prefix("tb1") || lower_prefix("bcrt1");
}

}  // namespace

Result<Address> decode_address(std::string_view text) {
  if (text.empty()) return fail("empty address");
  Address a;
  if (looks_segwit(text)) {
    auto wp = decode_segwit_address(text);
    if (!wp) return wp.take_error();
    if (wp->hrp != "bc" && wp->hrp != "tb" && wp->hrp != "bcrt") return fail("unknown segwit address prefix");
    a.kind = AddressKind::Witness;
    a.hrp = wp->hrp;
    a.witness_version = wp->version;
    a.program = wp->program;
    a.text = *encode_segwit_address(a.hrp, a.witness_version, a.program);
    return a;
  }
  auto payload = base58check_decode(text);
  if (!payload) {
    // A segwit address with an unknown prefix would fail as base58 with a puzzling message.
    if (text.find('1') != std::string_view::npos && bech32_decode(text).ok()) return fail("unknown segwit address prefix");
    return payload.take_error();
  }
  if (payload->size() != 21) return fail("base58 address has the wrong length");
  a.base58_version = (*payload)[0];
  switch (a.base58_version) {
    case 0x00: case 0x6f: a.kind = AddressKind::P2pkh; break;
    case 0x05: case 0xc4: a.kind = AddressKind::P2sh; break;
    default: return fail("unknown base58 address version");
  }
  a.program.assign(payload->begin() + 1, payload->end());
  a.text = std::string(text);
  return a;
}

bool address_on_network(const Address& a, Network network) {
  const NetworkParams& p = network_params(network);
  switch (a.kind) {
    case AddressKind::P2pkh: return a.base58_version == p.p2pkh_version;
    case AddressKind::P2sh: return a.base58_version == p.p2sh_version;
    case AddressKind::Witness: return a.hrp == p.hrp;
  }
  return false;
}

Result<Address> parse_address_for_network(std::string_view text, Network network) {
  Address a = PELTO_TRY(decode_address(text));
  if (!address_on_network(a, network)) return fail("address belongs to another network");
  return a;
}

Bytes script_for_address(const Address& a) {
  Hash160 h{};
  switch (a.kind) {
    case AddressKind::P2pkh:
      std::copy_n(a.program.begin(), 20, h.begin());
      return p2pkh_script(h);
    case AddressKind::P2sh:
      std::copy_n(a.program.begin(), 20, h.begin());
      return p2sh_script(h);
    case AddressKind::Witness:
      return witness_program_script(a.witness_version, a.program);
  }
  return {};
}

Result<std::string> encode_address(ByteView s, Network network) {
  const NetworkParams& p = network_params(network);
  auto base58_address = [](uint8_t version, ByteView hash) {
    Bytes payload{version};
    payload.insert(payload.end(), hash.begin(), hash.end());
    return base58check_encode(payload);
  };
  if (s.size() == 25 && s[0] == 0x76 && s[1] == 0xa9 && s[2] == 20 && s[23] == 0x88 && s[24] == 0xac)
    return base58_address(p.p2pkh_version, s.subspan(3, 20));
  if (s.size() == 23 && s[0] == 0xa9 && s[1] == 20 && s[22] == 0x87)
    return base58_address(p.p2sh_version, s.subspan(2, 20));
  if (s.size() >= 4 && s.size() <= 42 && (s[0] == 0 || (s[0] >= 0x51 && s[0] <= 0x60)) && s[1] == s.size() - 2) {
    int version = s[0] == 0 ? 0 : s[0] - 0x50;
    auto text = encode_segwit_address(p.hrp, version, s.subspan(2));
    if (text) return text;
  }
  return fail("script has no address form");
}

std::string electrum_script_hash(ByteView script_pubkey) {
  Hash256 h = sha256(script_pubkey);
  std::reverse(h.begin(), h.end());
  return to_hex(h);
}

}  // namespace pelto::bitcoin
