// Adding a single-key, descriptor, address or manual wallet.
#include "features/wallets/wallet.h"
#include "features/wallets/handlers.h"
#include "bitcoin/descriptors.h"
#include "bitcoin/network.h"
#include "bitcoin/screen_fields.h"
#include "bitcoin/secret_screen.h"
#include "bitcoin/wallet_descriptors.h"
#include "bitcoin/wallet_input.h"
#include "db/fields.h"
#include "util/unicode.h"
#include "features/scores/store.h"
#include "features/wallets/store.h"
#include "util/uuid.h"

namespace pelto {

namespace {

namespace btc = bitcoin;

constexpr const char* kInsertWallet =
    "INSERT INTO wallets (id, name, custody_type, risk_level, source_type, descriptor, change_descriptor, xpub, "
    "master_fingerprint, derivation_path, network, manual_balance_sats, manual_cost_basis_fiat, color, notes) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)";

constexpr const char* kOriginTogether = "master fingerprint and derivation path must be provided together, or not at all";

// The purpose step of a derivation path ("86" of "m/86'/0'/0'"), as written, without its hardened mark.
std::string path_purpose(std::string_view path) {
  std::string_view v = trim_white_space(path);
  while (v.substr(0, 2) == "m/") v.remove_prefix(2);
  v = v.substr(0, v.find('/'));
  while (!v.empty() && (v.back() == '\'' || v.back() == 'h' || v.back() == 'H')) v.remove_suffix(1);
  return std::string(v);
}

// A plain xpub says nothing of its script, so its path's purpose decides; the two purposes we cannot
// build single-key descriptors for would otherwise end up watched as legacy addresses.
Status refuse_unbuildable_purpose(btc::KeyPrefixKind key_kind, std::string_view path) {
  if (key_kind != btc::KeyPrefixKind::Legacy) return {};
  std::string purpose = path_purpose(path);
  if (purpose == "86") {
    return fail("an xpub with derivation path purpose 86' belongs to a taproot wallet: add the wallet by its "
                "descriptor (tr(...)) instead");
  }
  if (purpose == "48") {
    return fail("an xpub with derivation path purpose 48' belongs to a multisig wallet: add the wallet by its "
                "descriptor, or as a multisig vault with every cosigner, instead");
  }
  return {};
}

struct Descriptors {
  std::optional<std::string> receive;
  std::optional<std::string> change;
};

Result<Descriptors> extended_key_descriptors(const NewWallet& in, bool has_origin) {
  if (!in.xpub) return fail("xpub value required");
  const btc::Network network = btc::parse_network(in.network);
  PELTO_CHECK(btc::check_key_network(*in.xpub, network));
  btc::NormalizedKey key = PELTO_TRY(btc::normalize_extended_key(*in.xpub, network));
  std::string origin;
  btc::KeyPrefixKind kind = key.kind;
  if (has_origin) {
    origin = PELTO_TRY(btc::build_key_origin(*in.master_fingerprint, *in.derivation_path));
    PELTO_CHECK(refuse_unbuildable_purpose(key.kind, *in.derivation_path));
    kind = PELTO_TRY(btc::single_key_kind(key.kind, std::string_view(*in.derivation_path)));
  }
  // Only the multisig kinds have no single-key pair.
  auto pair = btc::single_key_descriptors(kind, origin, key.key);
  if (!pair) {
    return btc::wallet_input_error(btc::WalletInputErrorKind::InvalidDescriptor,
                                   "multisig extended keys must be supplied via the multisig wallet flow");
  }
  return Descriptors{pair->receive, pair->change};
}

// A descriptor the sync cannot derive (extended keys of the other kind of network than the wallet's, a
// hardened step after a public key) would be stored and then fail every sync; no command removes a wallet,
// so refuse it here.
Status check_descriptor_derivable(const std::optional<std::string>& text, btc::Network network) {
  if (!text) return {};
  auto parsed = btc::parse_descriptor(trim_white_space(*text));
  if (!parsed) return {};
  for (const btc::KeyExpr* key : btc::descriptor_keys(*parsed)) {
    if (key->format != btc::KeyFormat::Extended) continue;
    PELTO_CHECK(btc::check_key_version_network(key->xpub.version, network, "the descriptor's extended public key"));
  }
  if (Status usable = btc::check_derivable(*parsed, network); !usable.ok()) {
    return btc::wallet_input_error(btc::WalletInputErrorKind::InvalidDescriptor, usable.error());
  }
  return {};
}

Result<Descriptors> checked_derivable(Descriptors d, const NewWallet& in) {
  const btc::Network network = btc::parse_network(in.network);
  PELTO_CHECK(check_descriptor_derivable(d.receive, network));
  PELTO_CHECK(check_descriptor_derivable(d.change, network));
  return d;
}

Result<Descriptors> pasted_descriptors(const NewWallet& in) {
  if (!in.descriptor) return fail("descriptor value required");
  auto split = PELTO_TRY(btc::parse_wallet_descriptor(*in.descriptor));
  if (split) return checked_derivable(Descriptors{split->receive, split->change}, in);
  // Stored trimmed: surrounding white space would make every later parse of the stored text fail.
  std::string receive = std::string(trim_white_space(*in.descriptor));
  if (in.change_descriptor) {
    auto change_split = PELTO_TRY(btc::parse_wallet_descriptor(*in.change_descriptor));
    if (change_split) {
      return btc::wallet_input_error(btc::WalletInputErrorKind::InvalidDescriptor,
                                     "the change descriptor must be a single descriptor, not a pair");
    }
    return checked_derivable(Descriptors{receive, std::string(trim_white_space(*in.change_descriptor))}, in);
  }
  return checked_derivable(Descriptors{receive, btc::derive_change_descriptor(std::nullopt, receive)}, in);
}

Result<Descriptors> descriptors_for(const NewWallet& in, bool has_origin) {
  const std::string& type = in.source_type;
  if (type == "xpub" || type == "ypub" || type == "zpub") return extended_key_descriptors(in, has_origin);
  if (type == "manual") return Descriptors{};
  if (type == "address") {
    if (!in.descriptor) return fail("address value required");
    return Descriptors{PELTO_TRY(btc::check_address_for_network(*in.descriptor, btc::parse_network(in.network))), std::nullopt};
  }
  if (type == "descriptor") return pasted_descriptors(in);
  // The dialog's kind for a text the classifier does not know: the user's answer, not a caller's mistake.
  if (type == "unknown") {
    return fail("Pelto cannot tell what the pasted text is: add a wallet by its descriptor, its xpub, ypub or zpub, "
                "or one of its bitcoin addresses");
  }
  return fail("unsupported source_type: " + btc::quote_input(type));
}

// A key-origin field counts when given and not blank; it is stored trimmed.
std::optional<std::string> origin_field(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  std::string_view t = trim_white_space(*value);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

// `add_wallet`'s `input` keys, in the order they are read.
constexpr Field<NewWallet> kNewWalletFields[] = {
    {"name", &NewWallet::name},
    {"custody_type", &NewWallet::custody_type},
    {"risk_level", &NewWallet::risk_level},
    {"source_type", &NewWallet::source_type},
    {"descriptor", &NewWallet::descriptor},
    {"change_descriptor", &NewWallet::change_descriptor},
    {"xpub", &NewWallet::xpub},
    {"master_fingerprint", &NewWallet::master_fingerprint},
    {"derivation_path", &NewWallet::derivation_path},
    {"network", &NewWallet::network},
    {"manual_balance_sats", &NewWallet::manual_balance_sats},
    {"manual_cost_basis_fiat", &NewWallet::manual_cost_basis_fiat},
    {"color", &NewWallet::color},
    {"notes", &NewWallet::notes},
};

}  // namespace

Result<NewWallet> read_new_wallet(const FieldReader& r) {
  NewWallet w;
  PELTO_CHECK(read_arg_fields<NewWallet>(r, w, kNewWalletFields));
  return w;
}

Result<Wallet> insert_wallet(db::Connection& conn, const NewWallet& in) {
  for (const auto* field : {&in.descriptor, &in.change_descriptor, &in.xpub, &in.master_fingerprint,
                            &in.derivation_path}) {
    if (!*field) continue;
    if (auto refusal = btc::screen_secret_value(**field)) return fail(*refusal);
  }
  PELTO_CHECK(check_custody_type(in.custody_type));
  PELTO_CHECK(check_risk_level(in.risk_level));
  PELTO_CHECK(check_wallet_network(in.network));
  std::optional<std::string> fingerprint = origin_field(in.master_fingerprint);
  std::optional<std::string> path = origin_field(in.derivation_path);
  if (fingerprint.has_value() != path.has_value()) return fail(kOriginTogether);

  Descriptors d = PELTO_TRY(descriptors_for(in, fingerprint.has_value()));

  std::string id = new_uuid_v4();
  auto savepoint = PELTO_TRY(db::Savepoint::begin(conn, "insert_wallet"));
  {
    auto stmt = PELTO_TRY(conn.prepare(kInsertWallet));
    stmt.bind_all(id, in.name, in.custody_type, in.risk_level, in.source_type, d.receive, d.change, in.xpub,
                  fingerprint, path, in.network, in.manual_balance_sats, in.manual_cost_basis_fiat, in.color,
                  in.notes);
    PELTO_CHECK(stmt.run());
  }
  PELTO_CHECK(scores::create_wallet_security_config(conn, id, false));
  if (in.source_type == "address") PELTO_CHECK(add_watched_address(conn, id, *d.receive));
  Wallet stored = PELTO_TRY(load_wallet(conn, id));
  PELTO_CHECK(savepoint->release());
  return stored;
}

std::string classify_source_text(std::string_view text) {
  std::string_view v = trim_white_space(text);
  if (v.empty()) return "unknown";
  if (v.front() == '[' || v.find('(') != std::string_view::npos) return "descriptor";
  auto starts = [&](std::string_view p) { return v.substr(0, p.size()) == p; };
  if (starts("xpub") || starts("tpub")) return "xpub";
  if (starts("ypub") || starts("upub")) return "ypub";
  if (starts("zpub") || starts("vpub")) return "zpub";
  // Every network's address prefixes, so that a regtest address is checked, and refused, as an address.
  if (starts("1") || starts("3") || starts("bc1") || starts("tb1") || starts("bcrt1") || starts("m") || starts("n") ||
      starts("2")) {
    return "address";
  }
  return "unknown";
}

Result<Json> handle_add_wallet(AppState& state, Args& args) {
  FieldReader input = PELTO_TRY(args.record("input"));
  NewWallet wallet = PELTO_TRY(read_new_wallet(input));
  // Here and not in insert_wallet, which an imported packet's wallets go through as they were written.
  PELTO_CHECK(btc::screen_note_texts({wallet.name, wallet.notes, wallet.color}));
  auto conn = PELTO_TRY(state.connection_from_state());
  return write_wallet(PELTO_TRY(insert_wallet(*conn, wallet)));
}

Result<Json> handle_detect_source_type(AppState&, Args& args) {
  std::string input = PELTO_TRY(args.text("input"));
  return Json(classify_source_text(input));
}

}  // namespace pelto
