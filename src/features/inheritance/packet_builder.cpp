#include "features/inheritance/packet_builder.h"

#include <chrono>
#include <limits>
#include <set>
#include <tuple>

#include "features/nodes/configs.h"
#include "features/wallets/wallet.h"
#include "features/coins/store.h"
#include "features/inheritance/sealed_notes.h"
#include "features/inheritance/store.h"
#include "util/time.h"
#include "util/unicode.h"

namespace pelto {
namespace {

constexpr const char* kSelectWallets = "SELECT * FROM wallets WHERE archived = 0 ORDER BY created_at ASC";
constexpr const char* kSelectAllWallets = "SELECT * FROM wallets ORDER BY created_at ASC";
constexpr const char* kSelectUnspent = "SELECT * FROM utxos WHERE wallet_id = ?1 AND spent = 0";
constexpr const char* kSelectLots =
    "SELECT * FROM utxos WHERE wallet_id = ?1 AND spent = 0 AND acquisition_date IS NOT NULL "
    "AND acquisition_cost_fiat IS NOT NULL ORDER BY acquisition_date ASC, txid ASC, vout ASC";

constexpr const char* kManualWarning = "Manual balance entry: there is no on-chain data an heir could import.";
constexpr const char* kAddressOnlyWarning =
    "An heir cannot reconstruct signing or spend planning for this wallet without extra information you store in "
    "notes. Only the watched addresses are listed.";
constexpr const char* kOriginMissingWarning =
    "Fingerprint or derivation path not stored: the xpub can be watched, but spending will need them from the "
    "device or your notes.";
constexpr const char* kNoKeyDataWarning = "No descriptor or xpub is stored for this wallet.";

std::string wallet_kind(const std::string& source_type) {
  if (source_type == "address") return "address_only";
  if (source_type == "multisig_descriptor") return "multisig";
  if (source_type == "descriptor") return "descriptor";
  if (source_type == "manual") return "manual";
  return "xpub";
}

// Whether an heir can rebuild the wallet from the packet alone, and what to warn about when not fully.
void judge_for_heir(PacketWallet& w) {
  const bool key_data = w.descriptor || w.xpub || w.multisig;
  w.heir_warning.reset();
  if (w.kind == "manual") {
    w.heir_can_reconstruct = false;
    w.heir_warning = kManualWarning;
  } else if (w.kind == "address_only") {
    w.heir_can_reconstruct = false;
    w.heir_warning = kAddressOnlyWarning;
  } else if (!key_data) {
    w.heir_can_reconstruct = false;
    w.heir_warning = kNoKeyDataWarning;
  } else {
    w.heir_can_reconstruct = true;
    if (w.kind == "xpub" && (!w.master_fingerprint || !w.derivation_path)) w.heir_warning = kOriginMissingWarning;
  }
}

std::optional<PacketMultisig> packet_multisig(db::Connection& conn, const std::string& wallet_id, Status& failure) {
  auto config = find_multisig_config(conn, wallet_id);
  // An unreadable configuration only leaves the field empty; its cosigner list must read.
  if (!config.ok() || !*config) return std::nullopt;
  auto cosigners = load_cosigners(conn, (*config)->id);
  if (!cosigners) {
    failure = cosigners.take_error();
    return std::nullopt;
  }
  PacketMultisig m{(*config)->threshold_m, (*config)->total_n, (*config)->script_type, {}};
  for (const Cosigner& c : *cosigners)
    m.cosigners.push_back(PacketCosigner{c.label, c.xpub, c.fingerprint, c.derivation_path, c.hardware_model});
  return m;
}

int64_t saturating_add(int64_t a, int64_t b) {
  int64_t sum;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

Result<std::optional<PacketSnapshot>> packet_snapshot(db::Connection& conn, const Wallet& wallet) {
  if (!wallet.last_synced_at) {
    auto imported = load_wallet_snapshot(conn, wallet.id);
    if (!imported) return std::optional<PacketSnapshot>();
    return std::optional<PacketSnapshot>(PacketSnapshot{imported->balance_sats, imported->utxo_count, imported->as_of});
  }
  auto query = PELTO_TRY(conn.prepare(kSelectUnspent));
  query.bind(1, wallet.id);
  PacketSnapshot s{0, 0, *wallet.last_synced_at};
  for (const Utxo& coin : PELTO_TRY(collect_utxo_rows(query))) {
    s.balance_sats = saturating_add(s.balance_sats, coin.amount_sats);
    ++s.utxo_count;
  }
  return std::optional<PacketSnapshot>(std::move(s));
}

Result<PacketWallet> packet_wallet(db::Connection& conn, const Wallet& wallet) {
  PacketWallet w;
  w.id = wallet.id;
  w.name = wallet.name;
  w.kind = wallet_kind(wallet.source_type);
  w.source_type = wallet.source_type;
  w.network = wallet.network;
  w.custody_type = wallet.custody_type;
  w.archived = wallet.archived;
  w.master_fingerprint = wallet.master_fingerprint;
  w.derivation_path = wallet.derivation_path;
  w.descriptor = wallet.descriptor;
  w.change_descriptor = wallet.change_descriptor;
  w.xpub = wallet.xpub;
  Status cosigner_failure;
  w.multisig = packet_multisig(conn, wallet.id, cosigner_failure);
  PELTO_CHECK(cosigner_failure);
  if (wallet.source_type == "address") w.addresses = PELTO_TRY(load_watched_addresses(conn, wallet.id));
  w.snapshot = PELTO_TRY(packet_snapshot(conn, wallet));
  judge_for_heir(w);
  return w;
}

PacketNode packet_node(const NodeConfig& c) {
  return PacketNode{c.label, c.kind, c.host, c.port, c.kind == "electrum" && c.use_tls, c.use_tor, c.cookie_path,
                    c.is_default};
}

// Opens the wallet notes, the letter and the review note, in that order; the first that fails ends it.
Status open_packet_notes(const AppState& state, db::Connection& conn, Packet& packet) {
  for (PacketWallet& w : packet.wallets) w.note = PELTO_TRY(decrypt_inheritance_instructions(state, conn, w.id));
  packet.letter = PELTO_TRY(decrypt_inheritance_instructions(state, conn, std::nullopt));
  packet.review_note = PELTO_TRY(decrypt_review_note(state, conn));
  return {};
}

}  // namespace

Result<Packet> build_inheritance_packet(const AppState& state, db::Connection& conn, bool include_archived,
                                        bool include_notes) {
  Packet packet;
  std::vector<Wallet> wallets;
  {
    auto query = PELTO_TRY(conn.prepare(include_archived ? kSelectAllWallets : kSelectWallets));
    wallets = PELTO_TRY(collect_wallet_rows(query));
  }
  for (const Wallet& wallet : wallets) packet.wallets.push_back(PELTO_TRY(packet_wallet(conn, wallet)));

  std::vector<PacketNode> nodes;
  for (const NodeConfig& c : PELTO_TRY(list_enabled_node_configs(conn))) nodes.push_back(packet_node(c));
  packet.nodes = dedupe_packet_nodes(nodes);
  std::optional<std::string> electrum;
  if (auto node = first_electrum_node(packet.nodes)) electrum = node_host_port(*node);

  packet.review_by = load_review_by(conn);
  packet.generated_at = rfc3339_utc(std::chrono::system_clock::now());
  packet.checklist = packet_checklist(electrum);
  if (include_notes) PELTO_CHECK(open_packet_notes(state, conn, packet));
  return packet;
}

Status load_cost_basis_lots(db::Connection& conn, std::vector<PacketWallet>& wallets) {
  for (PacketWallet& w : wallets) {
    auto query = PELTO_TRY(conn.prepare(kSelectLots));
    query.bind(1, w.id);
    std::vector<PacketLot> lots;
    for (const Utxo& coin : PELTO_TRY(collect_utxo_rows(query))) {
      if (!has_cost_basis(coin)) continue;
      lots.push_back(PacketLot{coin.txid, coin.vout, coin.amount_sats, *coin.acquisition_date,
                               *coin.acquisition_cost_fiat, coin.acquisition_note});
    }
    w.cost_basis = std::move(lots);
  }
  return {};
}

std::vector<std::string> packet_checklist(const std::optional<std::string>& electrum_host_port) {
  return {
      "Install Sparrow (or any wallet that imports descriptors) on a computer you trust.",
      "Import each wallet below using its descriptor or xpub (with fingerprint and derivation path where listed). "
      "Address-only wallets need the extra information in the notes.",
      electrum_host_port
          ? "Point Sparrow's server setting at an electrs you control. This machine's current electrs: " +
                *electrum_host_port + ". Replace with yours: ______________"
          : "Point Sparrow's server setting at an electrs you control (no Electrum server is saved in Pelto): "
            "______________",
      "To spend, sign with a hardware wallet or the seed backup you already hold. Pelto does not provide seeds or "
      "keys, and you should never type a seed into Pelto.",
  };
}

std::vector<PacketNode> dedupe_packet_nodes(const std::vector<PacketNode>& nodes) {
  std::set<std::tuple<std::string, std::string, int64_t>> seen;
  std::set<std::string> kinds;
  std::vector<PacketNode> kept;
  for (const PacketNode& n : nodes) {
    if (n.port == 9332) continue;
    if (!seen.insert({n.kind, ascii_lower(n.host), n.port}).second) continue;
    if (!kinds.insert(n.kind).second) continue;
    kept.push_back(n);
  }
  return kept;
}

std::optional<PacketNode> first_electrum_node(const std::vector<PacketNode>& nodes) {
  for (const PacketNode& n : nodes)
    if (n.kind == "electrum") return n;
  return std::nullopt;
}

std::string node_host_port(const PacketNode& node) { return node.host + ":" + std::to_string(node.port); }

}  // namespace pelto
