// Multisig wallets: building the sorted-multisig descriptor pair and storing the vault with its cosigners.
#include "features/wallets/wallet.h"
#include "features/wallets/handlers.h"
#include "bitcoin/descriptors.h"
#include "bitcoin/network.h"
#include "bitcoin/screen_fields.h"
#include "bitcoin/wallet_descriptors.h"
#include "bitcoin/wallet_input.h"
#include "db/fields.h"
#include "db/row_reader.h"
#include "util/unicode.h"
#include "features/scores/store.h"
#include "util/uuid.h"

namespace pelto {

namespace {

namespace btc = bitcoin;

// source_type is fixed in the SQL text, the receive descriptor goes into descriptor and the change
// descriptor into change_descriptor.
constexpr const char* kInsertWallet =
    "INSERT INTO wallets (id, name, custody_type, risk_level, source_type, descriptor, change_descriptor, network) "
    "VALUES (?1, ?2, ?3, ?4, 'multisig_descriptor', ?5, ?6, ?7)";
// Cosigner rows point at this row's own id, through multisig_id, and not at the wallet id.
constexpr const char* kInsertConfig =
    "INSERT INTO multisig_configs (id, wallet_id, threshold_m, total_n, script_type) VALUES (?1,?2,?3,?4,?5)";
// sort_order keeps each cosigner's position in the argument list, so load_cosigners returns them
// in the order they were entered, even though sortedmulti orders the keys inside the script.
constexpr const char* kInsertCosigner =
    "INSERT INTO multisig_cosigners (id, multisig_id, label, xpub, fingerprint, derivation_path, is_mine, "
    "hardware_model, sort_order) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)";
constexpr const char* kSelectConfig =
    "SELECT id, wallet_id, threshold_m, total_n, script_type FROM multisig_configs WHERE wallet_id = ?1";
constexpr const char* kSelectCosigners =
    "SELECT id, label, xpub, fingerprint, derivation_path, is_mine, hardware_model FROM multisig_cosigners "
    "WHERE multisig_id = ?1 ORDER BY sort_order ASC";

// A value that is missing, or holds only white space, counts as blank.
bool blank(const std::optional<std::string>& v) { return !v || trim_white_space(*v).empty(); }

// Every key in the descriptor needs an origin, so both fingerprint and derivation path are
// required; the error names the cosigner by its quoted label.
Status check_cosigner_origin(const Cosigner& c) {
  if (blank(c.fingerprint) || blank(c.derivation_path)) {
    return btc::wallet_input_error(btc::WalletInputErrorKind::MissingCosignerOrigin, btc::quote_input(c.label));
  }
  return {};
}

// The row's columns, which are also the argument record's and the answer's keys in order.
constexpr Field<Cosigner> kCosignerFields[] = {
    {"id", &Cosigner::id},
    {"label", &Cosigner::label},
    {"xpub", &Cosigner::xpub},
    {"fingerprint", &Cosigner::fingerprint},
    {"derivation_path", &Cosigner::derivation_path},
    {"is_mine", &Cosigner::is_mine},
    {"hardware_model", &Cosigner::hardware_model},
};

}  // namespace

// Every check and the building of both descriptors happen before the savepoint opens, so a refused
// vault writes nothing. The rows are then inserted in this order: wallet, security config,
// multisig config, cosigners.
Result<Wallet> insert_multisig_wallet(db::Connection& conn, const std::string& name, const std::string& custody_type,
                                      const std::string& risk_level, const std::string& network, int64_t threshold_m,
                                      const std::vector<Cosigner>& cosigners, const std::string& script_type) {
  for (const Cosigner& c : cosigners) PELTO_CHECK(btc::screen_user_texts({c.xpub, c.fingerprint, c.derivation_path}));
  PELTO_CHECK(check_custody_type(custody_type));
  PELTO_CHECK(check_risk_level(risk_level));
  PELTO_CHECK(check_wallet_network(network));
  const btc::Network net = btc::parse_network(network);
  // Refusing fewer than two cosigners first means n is at least 2 in the threshold check below.
  if (cosigners.size() < 2) return btc::wallet_input_error(btc::WalletInputErrorKind::TooFewCosigners);
  // Other thresholds and script types would store a vault whose descriptors never sync, or whose addresses
  // are not the vault's.
  const int64_t n = static_cast<int64_t>(cosigners.size());
  // With 3 cosigners, a threshold of 2 passes, while 0 or 4 fails with "between 1 and 3".
  if (threshold_m < 1 || threshold_m > n) {
    return fail("multisig threshold must be between 1 and " + std::to_string(n) + " (the number of cosigners)");
  }
  if (script_type != "p2wsh" && script_type != "p2sh-p2wsh") {
    return fail("unsupported multisig script type: " + btc::quote_input(script_type) + " (use \"p2wsh\" or \"p2sh-p2wsh\")");
  }

  std::string receive_keys;
  std::string change_keys;
  for (const Cosigner& c : cosigners) {
    PELTO_CHECK(check_cosigner_origin(c));
    std::string origin = PELTO_TRY(btc::build_key_origin(*c.fingerprint, *c.derivation_path));
    // The network check runs before normalization, so a key from the wrong network is reported
    // with the cosigner's label in single quotes.
    if (Status s = btc::check_key_network(c.xpub, net); !s.ok()) return fail("cosigner " + btc::quote_input(c.label, "'") + ": " + s.error());
    btc::NormalizedKey key = PELTO_TRY(btc::normalize_extended_key(c.xpub, net));
    // A comma goes before every key except the first, so neither list starts or ends with one.
    if (!receive_keys.empty()) {
      receive_keys += ",";
      change_keys += ",";
    }
    receive_keys += origin + key.key + "/0/*";
    change_keys += origin + key.key + "/1/*";
  }
  const std::string m = std::to_string(threshold_m);
  std::string receive = "sortedmulti(" + m + "," + receive_keys + ")";
  std::string change = "sortedmulti(" + m + "," + change_keys + ")";
  // After the check above, only two script types reach this point: p2sh-p2wsh nests the script in
  // sh(wsh(...)), and p2wsh uses plain wsh(...).
  if (script_type == "p2sh-p2wsh") {
    receive = "sh(wsh(" + receive + "))";
    change = "sh(wsh(" + change + "))";
  } else {
    receive = "wsh(" + receive + ")";
    change = "wsh(" + change + ")";
  }

  // A vault the engine cannot read (more keys than a script may hold, say) would be stored and then fail
  // every sync; no command removes a wallet, so refuse it here.
  if (auto parsed = btc::parse_descriptor(receive); !parsed) {
    return btc::wallet_input_error(btc::WalletInputErrorKind::InvalidDescriptor, parsed.error());
  }

  // Both ids are made up front because the cosigner rows need config_id.
  std::string wallet_id = new_uuid_v4();
  std::string config_id = new_uuid_v4();
  // The savepoint is released only after the stored row is read back; an error at any earlier step
  // returns before release.
  auto savepoint = PELTO_TRY(db::Savepoint::begin(conn, "insert_multisig_wallet"));
  {
    auto stmt = PELTO_TRY(conn.prepare(kInsertWallet));
    stmt.bind_all(wallet_id, name, custody_type, risk_level, receive, change, network);
    PELTO_CHECK(stmt.run());
  }
  // The security config row is written inside the same savepoint, right after the wallet row it
  // refers to.
  PELTO_CHECK(scores::create_wallet_security_config(conn, wallet_id, true));
  {
    auto stmt = PELTO_TRY(conn.prepare(kInsertConfig));
    stmt.bind_all(config_id, wallet_id, threshold_m, n, script_type);
    PELTO_CHECK(stmt.run());
  }
  // The index i becomes the cosigner's sort_order, and each row gets a fresh id whatever id the
  // argument record carried.
  for (size_t i = 0; i < cosigners.size(); ++i) {
    const Cosigner& c = cosigners[i];
    auto stmt = PELTO_TRY(conn.prepare(kInsertCosigner));
    stmt.bind_all(new_uuid_v4(), config_id, c.label, c.xpub, c.fingerprint, c.derivation_path, c.is_mine,
                  c.hardware_model, static_cast<int64_t>(i));
    PELTO_CHECK(stmt.run());
  }
  // The wallet is read back inside the savepoint, so the returned Wallet includes the values the
  // table filled in itself.
  Wallet stored = PELTO_TRY(load_wallet(conn, wallet_id));
  PELTO_CHECK(savepoint->release());
  return stored;
}

// The arguments use camelCase keys. The threshold is read as u8 and widened to int64_t when passed
// on, and each cosigner record is read through kCosignerFields.
Result<Json> handle_add_multisig_wallet(AppState& state, Args& args) {
  std::string name = PELTO_TRY(args.text("name"));
  std::string custody = PELTO_TRY(args.text("custodyType"));
  std::string risk = PELTO_TRY(args.text("riskLevel"));
  std::string network = PELTO_TRY(args.text("network"));
  uint8_t threshold = PELTO_TRY(args.u8("thresholdM"));
  auto rows = PELTO_TRY(args.record_list("cosigners"));
  std::vector<Cosigner> cosigners;
  for (const FieldReader& row : rows)
    PELTO_CHECK(read_arg_fields<Cosigner>(row, cosigners.emplace_back(), kCosignerFields));
  std::string script_type = PELTO_TRY(args.text("scriptType"));
  // The names are screened here and not in insert_multisig_wallet, which an imported packet's vaults go
  // through as they were written.
  PELTO_CHECK(btc::screen_note_texts({name}));
  for (const Cosigner& c : cosigners) PELTO_CHECK(btc::screen_user_texts({c.label, c.hardware_model}));
  auto conn = PELTO_TRY(state.connection_from_state());
  return write_wallet(
      PELTO_TRY(insert_multisig_wallet(*conn, name, custody, risk, network, threshold, cosigners, script_type)));
}

// A wallet with no multisig config row gets JSON null; cosigners are listed in sort_order.
Result<Json> handle_get_multisig_config(AppState& state, Args& args) {
  std::string wallet_id = PELTO_TRY(args.text("walletId"));
  auto conn = PELTO_TRY(state.connection_from_state());
  auto config = PELTO_TRY(find_multisig_config(*conn, wallet_id));
  if (!config) return Json(nullptr);
  Json out = Json::object();
  out["id"] = config->id;
  out["wallet_id"] = config->wallet_id;
  out["threshold_m"] = config->threshold_m;
  out["total_n"] = config->total_n;
  out["script_type"] = config->script_type;
  Json list = Json::array();
  for (const Cosigner& c : PELTO_TRY(load_cosigners(*conn, config->id)))
    list.push_back(write_fields<Cosigner>(c, kCosignerFields));
  out["cosigners"] = std::move(list);
  return out;
}

// Only the first matching config row is read, and each column is read by name, so a missing or
// mistyped column fails the lookup.
Result<std::optional<MultisigConfig>> find_multisig_config(db::Connection& conn, std::string_view wallet_id) {
  auto stmt = PELTO_TRY(conn.prepare(kSelectConfig));
  stmt.bind(1, wallet_id);
  if (!PELTO_TRY(stmt.step())) return std::optional<MultisigConfig>();
  db::RowReader r(stmt);
  MultisigConfig c;
  c.id = PELTO_TRY(r.text("id"));
  c.wallet_id = PELTO_TRY(r.text("wallet_id"));
  c.threshold_m = PELTO_TRY(r.integer("threshold_m"));
  c.total_n = PELTO_TRY(r.integer("total_n"));
  c.script_type = PELTO_TRY(r.text("script_type"));
  return std::optional<MultisigConfig>(std::move(c));
}

// One RowReader over the statement is made before stepping and reused for every row, each filling
// a new default Cosigner.
Result<std::vector<Cosigner>> load_cosigners(db::Connection& conn, std::string_view multisig_id) {
  auto stmt = PELTO_TRY(conn.prepare(kSelectCosigners));
  stmt.bind(1, multisig_id);
  std::vector<Cosigner> out;
  db::RowReader r(stmt);
  while (PELTO_TRY(stmt.step())) PELTO_CHECK(read_row_fields<Cosigner>(r, out.emplace_back(), kCosignerFields));
  return out;
}

}  // namespace pelto
