// The block-explorer commands: its settings (with the sealed API token), address lookups and the chain
// tip height.
#include "features/nodes/explorer.h"

#include <exception>

#include "bitcoin/secret_screen.h"
#include "dispatch/dispatcher.h"
#include "crypto/sealing.h"
#include "crypto/vault.h"
#include "db/meta.h"
#include "util/base64.h"
#include "util/text_decode.h"
#include "features/nodes/handlers.h"

namespace pelto {
namespace {

// Each setting is one db_meta key; the token takes three keys: base64 ciphertext, base64 nonce and
// the origin it was saved for.
constexpr const char* kEnabledKey = "explorer_enabled";
constexpr const char* kPresetKey = "explorer_preset";
constexpr const char* kBaseUrlKey = "explorer_base_url";
constexpr const char* kTokenCtKey = "explorer_token_ct";
constexpr const char* kTokenNonceKey = "explorer_token_nonce";
constexpr const char* kTokenOriginKey = "explorer_token_origin";
// Removes the three token keys in one statement.
constexpr std::string_view kDeleteToken = "DELETE FROM db_meta WHERE key IN (?1, ?2, ?3)";
constexpr const char* kPrivacyNote = "This server sees the addresses or fee requests you send.";

// A setting, with any database failure read as absent.
std::optional<std::string> get_db_meta_or_none(db::Connection& conn, std::string_view key) {
  // A failed read is treated the same as a missing key.
  auto value = db::get_db_meta(conn, key);
  return value.ok() ? *value : std::nullopt;
}

// A token counts as saved only when both the ciphertext and the nonce are present; the origin key
// is not required.
bool has_saved_explorer_token(db::Connection& conn) {
  return get_db_meta_or_none(conn, kTokenCtKey) && get_db_meta_or_none(conn, kTokenNonceKey);
}

std::string trim(std::string_view s) { return std::string(trim_unicode_white_space(s)); }

// Control characters would let a token split the request's header; refused when saving.
bool has_control_characters(std::string_view token) {
  // Refuses C0 controls and DEL byte by byte, and C1 controls by their two-byte UTF-8 form:
  // "\xC2\x85" is refused, while "é" (C3 A9) passes.
  for (size_t i = 0; i < token.size(); ++i) {
    auto c = static_cast<unsigned char>(token[i]);
    if (c < 0x20 || c == 0x7F) return true;
    if (c == 0xC2 && i + 1 < token.size() && static_cast<unsigned char>(token[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(token[i + 1]) <= 0x9F)
      return true;  // C1 controls U+0080..U+009F
  }
  return false;
}

std::string lossy_text(const SecureBytes& bytes);

// Runs a blocking explorer fetch, turning anything thrown into the command's text.
template <class F>
auto guarded_fetch(F&& fetch) -> decltype(fetch()) {
  // The answer has the same type as fetch's, so an exception becomes an ordinary failure carrying
  // its message.
  try {
    return fetch();
  } catch (const std::exception& e) {
    return fail(std::string("the explorer request failed: ") + e.what());
  }
}

// height and error become JSON null when absent.
Json explorer_height(bool enabled, std::optional<uint64_t> height, std::optional<std::string> error) {
  Json j = Json::object();
  j["enabled"] = enabled;
  j["height"] = json_or_null(height);
  j["error"] = json_or_null(error);
  return j;
}

std::string lossy_text(const SecureBytes& bytes) {
  // Invalid UTF-8 is replaced by utf8_lossy, and the plain copy of the decrypted bytes is zeroed
  // before it goes out of scope.
  std::string raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::string text = utf8_lossy(raw);
  std::fill(raw.begin(), raw.end(), '\0');
  return text;
}

}  // namespace

// Loads without the token, so no decryption is needed and the page opens with a locked vault;
// has_token comes only from the keys being present.
Outcome get_explorer_settings(AppState& state, Args&) {
  auto pool = PELTO_TRY(state.pool_from_state());
  auto conn = PELTO_TRY(pool->get());
  rpc::ExplorerSettings settings = PELTO_TRY(load_explorer_settings(state, *conn, false));
  Json view = Json::object();
  view["enabled"] = settings.enabled;
  view["preset"] = rpc::explorer_preset_name(settings.preset);
  view["base_url"] = settings.base_url;
  view["has_token"] = has_saved_explorer_token(*conn);
  view["token_origin"] = json_or_null(settings.token_origin);
  view["privacy_note"] = kPrivacyNote;
  return view;
}

// Validates everything before writing: URL screening, preset, the address check, then the token
// action; the settings keys are written last.
Outcome save_explorer_settings(AppState& state, Args& args) {
  FieldReader input = PELTO_TRY(args.record("input"));
  bool enabled = PELTO_TRY(input.boolean("enabled"));
  std::string preset_name = PELTO_TRY(input.text("preset"));
  std::string base_url = PELTO_TRY(input.text("base_url"));
  std::optional<std::string> token = PELTO_TRY(input.opt_text("token"));
  bool clear_token = PELTO_TRY(input.boolean("clear_token"));

  // Stored in clear, shown on the page and sent out with every lookup: screened before the address's own
  // check, whose message could repeat it, also for a key percent-encoded or a phrase written as folders.
  if (auto refusal = bitcoin::screen_exposed_text(base_url)) return fail(std::move(*refusal));
  // An unknown preset fails before any connection is taken.
  auto preset = rpc::parse_explorer_preset(preset_name);
  if (!preset) return fail("unknown explorer preset");
  std::optional<std::string> address;
  std::string trimmed_url = trim(base_url);
  // The address is checked only when a URL is given or the explorer is enabled, so saving disabled
  // with an empty URL passes and stores an empty base_url.
  if (!trimmed_url.empty() || enabled) address = PELTO_TRY(rpc::check_explorer_url(trimmed_url));

  auto pool = PELTO_TRY(state.pool_from_state());
  auto conn = PELTO_TRY(pool->get());
  // The saved origin and token state are read before anything changes, for the Keep check below.
  std::optional<std::string> saved_origin = get_db_meta_or_none(*conn, kTokenOriginKey);
  bool token_saved = has_saved_explorer_token(*conn);

  enum class TokenAction { Keep, Remove, Store } action = TokenAction::Keep;
  std::string new_token = token ? trim(*token) : std::string();
  std::string new_origin;
  // A new token wins over clear_token: it needs an address, no control characters and a transport
  // check, and its origin is recorded with it.
  if (!new_token.empty()) {
    if (!address) return fail("enter the server address before saving an API token");
    if (has_control_characters(new_token)) {
      return fail("the API token contains control characters (such as a line break or tab). Paste the token alone");
    }
    PELTO_CHECK(rpc::check_token_transport(*address));
    auto origin = rpc::url_origin(*address);
    if (!origin) return fail("not a valid URL");
    new_origin = *origin;
    action = TokenAction::Store;
  } else if (clear_token) {
    action = TokenAction::Remove;
  } else if (enabled && token_saved) {
    if (!address) return fail("enter the server address");
    PELTO_CHECK(rpc::check_token_origin(*address, saved_origin));
  }

  if (action == TokenAction::Remove) {
    auto stmt = PELTO_TRY(conn->prepare(kDeleteToken));
    stmt.bind_all(kTokenCtKey, kTokenNonceKey, kTokenOriginKey);
    PELTO_CHECK(stmt.run());
  } else if (action == TokenAction::Store) {
    auto vault = PELTO_TRY(state.vault_from_state());
    // Sealed under the vault's own lock, before anything is written.
    SealedBlob sealed = PELTO_TRY(vault->with_key([&](const VaultKey* key) -> Result<SealedBlob> {
      if (!key) return fail(kLockedBeforeSavingToken);
      return encrypt_blob(*key, std::string_view(new_token));
    }));
    // db_meta holds text, so the sealed bytes are stored base64-encoded.
    PELTO_CHECK(db::set_db_meta(*conn, kTokenCtKey, base64_encode(sealed.ciphertext)));
    PELTO_CHECK(db::set_db_meta(*conn, kTokenNonceKey, base64_encode(sealed.nonce)));
    PELTO_CHECK(db::set_db_meta(*conn, kTokenOriginKey, new_origin));
  }
  // Written after the token step, one key at a time.
  PELTO_CHECK(db::set_db_meta(*conn, kPresetKey, rpc::explorer_preset_name(*preset)));
  // base_url holds the checked address, or an empty string when none was checked.
  PELTO_CHECK(db::set_db_meta(*conn, kBaseUrlKey, address ? *address : std::string()));
  PELTO_CHECK(db::set_db_meta(*conn, kEnabledKey, enabled ? "1" : "0"));
  return Json(nullptr);
}

// The token is decrypted here, so a locked vault fails the lookup; the scope hands the connection
// back before the network call.
Outcome explorer_lookup_address(AppState& state, Args& args) {
  std::string address = PELTO_TRY(args.text("address"));
  rpc::ExplorerSettings settings;
  {
    auto pool = PELTO_TRY(state.pool_from_state());
    auto conn = PELTO_TRY(pool->get());
    settings = PELTO_TRY(load_explorer_settings(state, *conn, true));
  }  // the connection goes back before any network work
  rpc::AddressStats stats = PELTO_TRY(guarded_fetch([&] { return rpc::fetch_address_stats(settings, address); }));
  return rpc::address_stats_json(stats);
}

Outcome get_explorer_height(AppState& state, Args&) {
  // A placeholder failure that is always replaced by the second load, or the function returns
  // before it is read.
  Result<rpc::ExplorerSettings> settings = fail("");
  {
    auto pool = PELTO_TRY(state.pool_from_state());
    auto conn = PELTO_TRY(pool->get());
    rpc::ExplorerSettings plain = PELTO_TRY(load_explorer_settings(state, *conn, false));
    // A disabled explorer answers at once, with no decryption and no network call.
    if (!plain.enabled) return explorer_height(false, std::nullopt, std::nullopt);
    settings = load_explorer_settings(state, *conn, true);
  }
  // A token that fails to load, for example under a locked vault, is reported in the answer's
  // error field rather than failing the command.
  if (!settings.ok()) return explorer_height(true, std::nullopt, settings.error());
  auto height = guarded_fetch([&] { return rpc::fetch_tip_height(*settings); });
  if (!height.ok()) return explorer_height(true, std::nullopt, height.error());
  return explorer_height(true, *height, std::nullopt);
}

Result<rpc::ExplorerSettings> load_explorer_settings(const AppState& state, db::Connection& conn, bool want_token) {
  rpc::ExplorerSettings s;
  // Enabled only when the stored value is exactly "1"; missing, unreadable or "0" all read as
  // disabled.
  s.enabled = get_db_meta_or_none(conn, kEnabledKey) == std::optional<std::string>("1");
  auto preset_name = get_db_meta_or_none(conn, kPresetKey);
  // A missing or unknown preset name falls back to Mempool.
  s.preset = rpc::parse_explorer_preset(preset_name.value_or("mempool")).value_or(rpc::ExplorerPreset::Mempool);
  auto base = get_db_meta_or_none(conn, kBaseUrlKey);
  // The preset's default URL is used only when the key is missing; a stored empty string stays
  // empty.
  s.base_url = base ? *base : rpc::explorer_preset_base_url(s.preset);
  // Decrypts only when asked, enabled and both token keys exist; the two dereferences below rely
  // on that check.
  if (want_token && s.enabled && has_saved_explorer_token(conn)) {
    auto ct = PELTO_TRY(base64_decode(*get_db_meta_or_none(conn, kTokenCtKey)));
    auto nonce = PELTO_TRY(base64_decode(*get_db_meta_or_none(conn, kTokenNonceKey)));
    auto vault = PELTO_TRY(state.vault_from_state());
    SecureBytes opened = PELTO_TRY(vault->with_key([&](const VaultKey* key) -> Result<SecureBytes> {
      if (!key) return fail(kLockedToUseToken);
      return decrypt_blob(*key, nonce, ct);
    }));
    s.token = lossy_text(opened);
  }
  // The origin is filled even when the token is not requested.
  s.token_origin = get_db_meta_or_none(conn, kTokenOriginKey);
  return s;
}

}  // namespace pelto
