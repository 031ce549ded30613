// Wallets: the wallet record, adding single-key, address, manual and multisig wallets, and balances.
// Only this module writes `wallets`, `addresses`, `multisig_configs` and `multisig_cosigners`; everyone
// else reads wallets through the functions below and writes through store.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dispatch/args.h"
#include "db/sqlite.h"
#include "util/json.h"
#include "util/result.h"

namespace pelto {

// One row of `wallets`. Field order is the key order of the JSON answer.
struct Wallet {
  std::string id;
  std::string name;
  std::string custody_type;
  std::string risk_level;
  std::string source_type;
  std::optional<std::string> descriptor;  // receive descriptor; the address itself for an address wallet
  std::optional<std::string> change_descriptor;
  std::optional<std::string> xpub;  // as the user gave it (zpub stays zpub)
  std::optional<std::string> master_fingerprint;
  std::optional<std::string> derivation_path;
  std::string network;
  int64_t gap_limit = 20;
  bool is_watch_only = true;
  std::optional<int64_t> manual_balance_sats;
  std::optional<double> manual_cost_basis_fiat;
  std::optional<std::string> color;
  std::optional<std::string> icon;
  std::optional<std::string> notes;
  bool archived = false;
  std::optional<std::string> last_synced_at;
  std::string created_at;
  std::string updated_at;
};

// What a new single-key, address or manual wallet is made from (`add_wallet`'s `input`, and the packet
// import).
struct NewWallet {
  std::string name;
  std::string custody_type;
  std::string risk_level;
  std::string source_type;
  std::optional<std::string> descriptor;
  std::optional<std::string> change_descriptor;
  std::optional<std::string> xpub;
  std::optional<std::string> master_fingerprint;
  std::optional<std::string> derivation_path;
  std::string network;
  std::optional<int64_t> manual_balance_sats;
  std::optional<double> manual_cost_basis_fiat;
  std::optional<std::string> color;
  std::optional<std::string> notes;
};

// One key of a multisig wallet.
struct Cosigner {
  std::string id;
  std::string label;
  std::string xpub;
  std::optional<std::string> fingerprint;
  std::optional<std::string> derivation_path;
  bool is_mine = false;
  std::optional<std::string> hardware_model;
};

// One wallet's worth by the wallet balance rule.
struct WalletBalance {
  std::string wallet_id;
  std::string custody_type;
  std::string risk_level;
  int64_t balance_sats = 0;
  bool is_snapshot = false;  // the figure is an imported snapshot, not coins or a hand-entered balance
};

// Imported snapshots are ignored outside 0..21 million BTC.
inline constexpr int64_t kMaxSnapshotSats = 2'100'000'000'000'000;

// Reads one `wallets` row by column name; fails with the database layer's text on a column of the wrong
// storage type.
Result<Wallet> map_wallet_row(const db::Statement& row);
// The wallet with this id, or "Query returned no rows".
Result<Wallet> load_wallet(db::Connection& conn, std::string_view id);
// Every row of a prepared `wallets` query (parameters already bound), in the query's order.
Result<std::vector<Wallet>> collect_wallet_rows(db::Statement& query);
// The wallet as the JSON object answered to the front end.
Json write_wallet(const Wallet& wallet);

// A custody type, risk level or network outside the values the wallets table allows is refused with a
// message naming the field and every allowed value (cut short: the value is echoed at most 64 characters).
Status check_custody_type(std::string_view value);
Status check_risk_level(std::string_view value);
Status check_wallet_network(std::string_view value);

// `add_wallet`'s `input` record.
Result<NewWallet> read_new_wallet(const FieldReader& input);
// Screens, checks and stores a new non-multisig wallet with its security row (and, for an address wallet,
// its one address), all inside one savepoint: on any failure nothing is left behind. Answers the stored
// wallet or the user-facing message.
Result<Wallet> insert_wallet(db::Connection& conn, const NewWallet& input);
// What kind of public text was pasted: "descriptor", "xpub", "ypub", "zpub", "address" or "unknown".
std::string classify_source_text(std::string_view text);

// Screens, checks and stores a multisig wallet (wallet, security row, configuration, cosigners) inside one
// savepoint. The threshold must lie in 1..number of cosigners, the script type be "p2wsh" or
// "p2sh-p2wsh".
Result<Wallet> insert_multisig_wallet(db::Connection& conn, const std::string& name,
                                      const std::string& custody_type, const std::string& risk_level,
                                      const std::string& network, int64_t threshold_m,
                                      const std::vector<Cosigner>& cosigners, const std::string& script_type);

// The cosigners of an imported packet (anything with label, xpub, fingerprint, derivation_path and
// hardware_model), with empty ids and not marked as the user's own.
template <class PacketCosignerList>
std::vector<Cosigner> cosigners_from_packet(const PacketCosignerList& packet_cosigners) {
  std::vector<Cosigner> out;
  for (const auto& c : packet_cosigners) {
    out.push_back(Cosigner{"", c.label, c.xpub, c.fingerprint, c.derivation_path, false, c.hardware_model});
  }
  return out;
}

// Whether a stored wallet already holds this key text as its descriptor or xpub: none when no wallet does,
// else that wallet's archived flag. A failed look-up answers the database's text.
Result<std::optional<bool>> find_wallet_by_key(db::Connection& conn, std::string_view key);
// The same for a wallet with exactly this master fingerprint, derivation path and network.
Result<std::optional<bool>> find_wallet_by_origin(db::Connection& conn, std::string_view fingerprint,
                                                  std::string_view path, std::string_view network);

// A multisig wallet's configuration (one row of `multisig_configs`).
struct MultisigConfig {
  std::string id;
  std::string wallet_id;
  int64_t threshold_m = 0;
  int64_t total_n = 0;
  std::string script_type;  // "p2wsh" or "p2sh-p2wsh"
};

// The wallet's multisig configuration, or none when it has none; a database failure answers its text.
Result<std::optional<MultisigConfig>> find_multisig_config(db::Connection& conn, std::string_view wallet_id);
// The cosigners of a multisig configuration in their stored order.
Result<std::vector<Cosigner>> load_cosigners(db::Connection& conn, std::string_view multisig_id);
// The addresses a wallet watches, by derivation index, then address.
Result<std::vector<std::string>> load_watched_addresses(db::Connection& conn, std::string_view wallet_id);

// One balance per wallet in creation order, archived wallets only when asked for.
Result<std::vector<WalletBalance>> query_wallet_balances(db::Connection& conn, bool include_archived);


}  // namespace pelto
