// Coins: the coin record, its one row reader and JSON form, and every write to `utxos`: the user's (freeze
// flag, label, cost basis) and the sync's (the chain columns of what a scan reports). Every other feature
// reads coins through the functions below.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/row_reader.h"
#include "db/sqlite.h"
#include "util/json.h"
#include "util/result.h"

namespace pelto {

// One row of `utxos`. Field order is the key order of the JSON answer (not the table's column order).
struct Utxo {
  std::string id;
  std::string wallet_id;
  std::optional<std::string> address_id;  // null when unknown or when the address row was deleted
  std::string txid;
  int64_t vout = 0;
  int64_t amount_sats = 0;
  int64_t confirmations = 0;
  std::optional<int64_t> block_height;  // null while unconfirmed
  std::optional<std::string> block_time;
  bool is_change = false;
  bool is_frozen = false;  // kept out of spend and consolidation plans; still counts as unspent
  std::optional<std::string> label;
  std::optional<double> acquisition_cost_fiat;
  std::optional<std::string> acquisition_date;  // YYYY-MM-DD
  std::optional<std::string> acquisition_note;
  std::optional<int64_t> privacy_risk_score;
  bool spent = false;
  std::optional<std::string> spent_txid;
  std::optional<std::string> spent_at;
  std::optional<std::string> unseen_since;  // set while a scan no longer reports a coin that carries user data
  std::string created_at;
};

// A coin is a usable tax lot only when both its cost and its acquisition date are set.
inline bool has_cost_basis(const Utxo& coin) {
  return coin.acquisition_cost_fiat.has_value() && coin.acquisition_date.has_value();
}

// Reads the current result row over `utxos` by column name, so the statement may select more columns ("u.*",
// joins) in any order; the reader is made once per statement and looks each column up once. A missing
// column, or a NULL or wrongly typed value where the record needs another, fails with the database layer's
// text naming the column. Boolean columns read true for any non-zero value.
Result<Utxo> map_utxo_row(const db::RowReader& row);
// Steps a prepared statement over `utxos` (parameters already bound) and reads every row, in the
// statement's order; the first row that cannot be read ends it with that failure and no list.
Result<std::vector<Utxo>> collect_utxo_rows(db::Statement& query);
// The coin as the JSON object answered to the front end: 21 keys in record order, absent values as null.
Json write_utxo(const Utxo& coin);

// Which coins `list_utxos` answers; every field is optional and an absent one sets no condition.
struct UtxoFilter {
  std::optional<std::string> wallet_id;
  std::optional<int64_t> min_amount_sats;
  std::optional<int64_t> max_amount_sats;
  std::optional<bool> is_frozen;
  std::optional<bool> include_spent;     // true also lists spent coins
  std::optional<std::string> label_contains;  // LIKE '%text%': % and _ inside act as wildcards
  std::optional<bool> include_archived;  // true also lists coins of archived wallets
};

// The coins that pass the filter, largest amount first. The statement's text depends only on which fields
// are present, so each combination is prepared once per connection.
Result<std::vector<Utxo>> query_utxos(db::Connection& conn, const UtxoFilter& filter);

// The user's writes. Each is one statement addressed by the coin's id and touches only its own columns.
// Freezing or labelling an id that matches no coin changes nothing and is not a failure.
Status write_utxo_frozen(db::Connection& conn, std::string_view id, bool frozen);
Status write_utxo_label(db::Connection& conn, std::string_view id, const std::optional<std::string>& label);
// Writes cost, date and note together (NULL for each absent one); answers whether a coin had that id.
Result<bool> write_utxo_basis(db::Connection& conn, std::string_view id, std::optional<double> cost_fiat,
                              const std::optional<std::string>& acquired_on, const std::optional<std::string>& note);

// Unspent coins of non-archived wallets, and how many of them have both a cost and a date. Frozen coins
// count.
struct TaxReadinessCounts {
  int64_t total = 0;
  int64_t with_basis = 0;
};
Result<TaxReadinessCounts> count_tax_readiness(db::Connection& conn);

// The sync's writes. They run inside the sync's one write transaction: `begin_coin_scan` first, then a
// write per coin the scan reports, then `reconcile_unseen_coins`.

// The chain columns of a coin a scan reports unspent.
struct ScannedCoin {
  std::string txid;
  int64_t vout = 0;
  int64_t amount_sats = 0;
  int64_t confirmations = 0;
  std::optional<int64_t> block_height;  // null while unconfirmed
  bool is_change = false;
};

// Starts a scan's coin writes with no coin yet reported.
Status begin_coin_scan(db::Connection& conn);
// Stores a coin a descriptor wallet's scan reports unspent: adds it, or brings its confirmations and height
// up to date and clears spent and unseen_since. Answers true when the row is new.
Result<bool> store_scanned_coin(db::Connection& conn, std::string_view wallet_id, std::string_view address_id,
                                const ScannedCoin& coin);
// The same for an address wallet's listed coin, except that a stored coin keeps the height it was first
// stored with.
Result<bool> store_listed_coin(db::Connection& conn, std::string_view wallet_id, std::string_view address_id,
                               const ScannedCoin& coin);
// Marks a stored coin spent (a coin the scan saw spent that was never stored stays absent).
Status mark_coin_spent(db::Connection& conn, std::string_view wallet_id, std::string_view txid, int64_t vout);
// Coins of the wallet the scan did not report: those that carry user data (frozen, label, cost basis) are
// marked spent and stamped unseen_since; the others are deleted.
Status reconcile_unseen_coins(db::Connection& conn, std::string_view wallet_id);

}  // namespace pelto
