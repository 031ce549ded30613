// The inheritance packet: everything an heir, or someone helping one, needs to watch the holder's wallets
// and plan spends from them, and nothing that can spend. Built by the packet builder, written as the JSON
// export, embedded in the family letter, answered to the Inheritance page and read back by the import.
//
// Every field is always written, in the order of the records below, also when it is null or an empty
// list. Two text forms exist: the pretty form of the files (two-space indentation, no line feed at the
// end) and the compact form of the command answer (no white space between tokens).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "util/json.h"

namespace pelto {

inline constexpr uint32_t kPacketFormatVersion = 2;

inline constexpr const char* kWatchOnlyNotice =
    "This packet lets someone WATCH and plan spends for these wallets. It contains no seeds, private keys, RPC "
    "passwords or vault passphrase, and it cannot move funds. Spending needs the signing devices or seed backups, "
    "which Pelto never holds.";

struct PacketCosigner {
  std::string label;
  std::string xpub;
  std::optional<std::string> fingerprint;
  std::optional<std::string> derivation_path;
  std::optional<std::string> hardware_model;
};

struct PacketMultisig {
  int64_t threshold_m = 0;
  int64_t total_n = 0;  // as stored, not counted from the cosigners
  std::string script_type;
  std::vector<PacketCosigner> cosigners;  // in their stored order
};

// The last known balance: the unspent coins of a synced wallet, or an imported snapshot.
struct PacketSnapshot {
  int64_t balance_sats = 0;
  int64_t utxo_count = 0;
  std::string as_of;
};

// One unspent coin with a recorded cost basis.
struct PacketLot {
  std::string txid;
  int64_t vout = 0;
  int64_t amount_sats = 0;
  std::string acquired_at;
  double cost_fiat = 0;  // written as null when not finite
  std::optional<std::string> note;
};

struct PacketWallet {
  std::string id;
  std::string name;
  std::string kind;  // "descriptor", "multisig", "manual", "address_only" or "xpub"
  std::string source_type;
  std::string network;
  std::string custody_type;
  bool archived = false;
  std::optional<std::string> master_fingerprint;
  std::optional<std::string> derivation_path;
  std::optional<std::string> descriptor;
  std::optional<std::string> change_descriptor;
  std::optional<std::string> xpub;
  std::optional<PacketMultisig> multisig;
  std::vector<std::string> addresses;  // address wallets only
  bool heir_can_reconstruct = false;
  std::optional<std::string> heir_warning;
  std::optional<PacketSnapshot> snapshot;
  std::vector<PacketLot> cost_basis;  // only in a JSON export that asks for it
  std::optional<std::string> note;    // only when notes are included
};

// A saved server an heir may use; never an RPC user name, password or cookie contents.
struct PacketNode {
  std::string label;
  std::string kind;  // "electrum" or "bitcoin_core_rpc"
  std::string host;
  int64_t port = 0;
  bool use_tls = false;  // always false for a Bitcoin Core node
  bool use_tor = false;
  std::optional<std::string> cookie_path;
  bool is_default = false;
};

struct Packet {
  uint32_t format_version = kPacketFormatVersion;
  std::string generated_at;  // RFC 3339, UTC, "+00:00"
  std::string watch_only_notice = kWatchOnlyNotice;
  std::vector<PacketWallet> wallets;
  std::vector<PacketNode> nodes;
  std::vector<std::string> checklist;
  std::optional<std::string> letter;
  std::optional<std::string> review_by;
  std::optional<std::string> review_note;
};

// The JSON value of each record, keys in record order.
Json write_packet_cosigner(const PacketCosigner& cosigner);
Json write_packet_multisig(const PacketMultisig& multisig);
Json write_packet_snapshot(const PacketSnapshot& snapshot);
Json write_packet_lot(const PacketLot& lot);
Json write_packet_wallet(const PacketWallet& wallet);
Json write_packet_node(const PacketNode& node);
Json write_packet(const Packet& packet);

// The pretty text of the files: two-space indentation, non-ASCII written as UTF-8, no line feed at the end.
// Bytes that are not UTF-8 in a stored text are written as U+FFFD. Numbers never depend on the locale.
std::string packet_to_json(const Packet& packet);
// The same packet without white space between tokens.
std::string packet_to_compact_json(const Packet& packet);

}  // namespace pelto
