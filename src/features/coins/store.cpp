#include "features/coins/store.h"

#include "db/row_reader.h"

namespace pelto {
namespace {

// The coin's fields once, in record order: the row reader and the JSON writer both walk this list.
template <class Record, class Visit>
void each_utxo_field(Record& c, Visit&& visit) {
  visit("id", c.id);
  visit("wallet_id", c.wallet_id);
  visit("address_id", c.address_id);
  visit("txid", c.txid);
  visit("vout", c.vout);
  visit("amount_sats", c.amount_sats);
  visit("confirmations", c.confirmations);
  visit("block_height", c.block_height);
  visit("block_time", c.block_time);
  visit("is_change", c.is_change);
  visit("is_frozen", c.is_frozen);
  visit("label", c.label);
  visit("acquisition_cost_fiat", c.acquisition_cost_fiat);
  visit("acquisition_date", c.acquisition_date);
  visit("acquisition_note", c.acquisition_note);
  visit("privacy_risk_score", c.privacy_risk_score);
  visit("spent", c.spent);
  visit("spent_txid", c.spent_txid);
  visit("spent_at", c.spent_at);
  visit("unseen_since", c.unseen_since);
  visit("created_at", c.created_at);
}

// Reads each field by its column name; keeps the first failure and skips the rest.
struct ColumnReader {
  const db::RowReader& row;
  std::optional<Error> failure;

  template <class T>
  void take(Result<T> read, T& field) {
    if (read.ok()) field = std::move(read).value();
    else failure = read.take_error();
  }
  void operator()(const char* name, std::string& f) { if (!failure) take(row.text(name), f); }
  void operator()(const char* name, std::optional<std::string>& f) { if (!failure) take(row.opt_text(name), f); }
  void operator()(const char* name, int64_t& f) { if (!failure) take(row.integer(name), f); }
  void operator()(const char* name, std::optional<int64_t>& f) { if (!failure) take(row.opt_integer(name), f); }
  void operator()(const char* name, std::optional<double>& f) { if (!failure) take(row.opt_real(name), f); }
  void operator()(const char* name, bool& f) {
    if (failure) return;
    int64_t flag = 0;
    take(row.integer(name), flag);
    f = flag != 0;
  }
};

struct JsonWriter {
  Json& out;
  template <class T>
  void operator()(const char* name, const T& value) { out[name] = value; }
  template <class T>
  void operator()(const char* name, const std::optional<T>& value) {
    out[name] = value ? Json(*value) : Json(nullptr);
  }
};

}  // namespace

Result<Utxo> map_utxo_row(const db::Statement& row) {
  db::RowReader reader(row);
  ColumnReader read{reader, std::nullopt};
  Utxo coin;
  each_utxo_field(coin, read);
  if (read.failure) return std::move(*read.failure);
  return coin;
}

Result<std::vector<Utxo>> collect_utxo_rows(db::Statement& query) {
  std::vector<Utxo> out;
  while (PELTO_TRY(query.step())) out.push_back(PELTO_TRY(map_utxo_row(query)));
  return out;
}

Json write_utxo(const Utxo& coin) {
  Json out = Json::object();
  each_utxo_field(coin, JsonWriter{out});
  return out;
}

}  // namespace pelto
