/*
 * Finds, for PSBT inputs and change outputs, which stored wallet descriptor and index produced an
 * address. read_descriptors loads a wallet's two descriptor texts, matching_descriptor picks one
 * by keychain, and origin_from turns it into a SigningOrigin only when the text holds a "[".
 * read_coin_address loads a coin's address row; input_signing_metadata walks the coins, reading
 * descriptors only for rows with an index and only again when the wallet id changes. next_address
 * derives a new address from the parsed descriptors without writing anything. Functions returning
 * optional collapse every database failure to none, while the Result ones pass the error on.
 */
#include "features/spending/signing_metadata.h"

#include "bitcoin/descriptors.h"

namespace pelto::spending {

namespace {

// read_descriptors maps column 0 to the receive text and column 1 to the change text; either may
// be NULL on its own.
constexpr const char* kWalletDescriptors = "SELECT descriptor, change_descriptor FROM wallets WHERE id = ?1";
constexpr const char* kCoinAddress = "SELECT address, keychain, address_index FROM addresses WHERE id = ?1";
// "+" keeps the used flag's index out: the wallet index finds the wallet's rows, not every wallet's unused ones.
constexpr const char* kFirstUnused =
    "SELECT address, address_index FROM addresses WHERE wallet_id = ?1 AND keychain = ?2 AND +is_used = 0 "
    "ORDER BY address_index ASC LIMIT 1";
// MAX runs over every row of the keychain, used or not, and COALESCE turns an empty keychain into
// 0: stored indexes 0 to 4 give 5.
constexpr const char* kNextIndex =
    "SELECT COALESCE(MAX(address_index) + 1, 0) FROM addresses WHERE wallet_id = ?1 AND keychain = ?2";
// An address counts as used either by its flag or by any utxo row of the same wallet pointing at
// it, so a coin spent since still marks it.
constexpr const char* kAddressUsed =
    "SELECT EXISTS (SELECT 1 FROM addresses a WHERE a.wallet_id = ?1 AND a.address = ?2 AND (a.is_used <> 0 OR "
    "EXISTS (SELECT 1 FROM utxos u WHERE u.wallet_id = ?1 AND u.address_id = a.id)))";

struct WalletDescriptors {
  std::optional<std::string> receive;
  std::optional<std::string> change;
};

// A missing wallet row fails with db::kNoRows, which callers such as input_signing_metadata pass
// on.
Result<WalletDescriptors> read_descriptors(db::Connection& conn, std::string_view wallet_id) {
  auto stmt = PELTO_TRY(conn.prepare(kWalletDescriptors));
  stmt.bind(1, wallet_id);
  if (!PELTO_TRY(stmt.step())) return fail(db::kNoRows);
  return WalletDescriptors{stmt.column_opt_text(0), stmt.column_opt_text(1)};
}

// Only the exact text "internal" selects the change descriptor; "", "Internal" or "external" all
// select the receive one. The result refers into `d`, which must outlive it.
const std::optional<std::string>& matching_descriptor(const WalletDescriptors& d, std::string_view keychain) {
  return keychain == "internal" ? d.change : d.receive;
}

std::optional<bitcoin::SigningOrigin> origin_from(const WalletDescriptors& d, std::string_view keychain,
                                                  uint32_t index) {
  const auto& text = matching_descriptor(d, keychain);
  // The "[" test is the only check made on the text; it is never parsed on this path.
  if (!text || text->find('[') == std::string::npos) return std::nullopt;
  return bitcoin::SigningOrigin{*text, index};
}

// An address index as stored, when it fits a derivation index.
std::optional<uint32_t> as_index(std::optional<int64_t> stored) {
  // Negative or too large stored values give none rather than wrapping: 4294967296 gives none,
  // 4294967295 passes.
  if (!stored || *stored < 0 || *stored > int64_t{UINT32_MAX}) return std::nullopt;
  return static_cast<uint32_t>(*stored);
}

// The receive descriptor must exist even when a change address is asked for.
std::optional<ChangeDestination> next_address(db::Connection& conn, std::string_view wallet_id,
                                              bitcoin::Network network, std::string_view keychain) {
  auto descriptors = read_descriptors(conn, wallet_id);
  if (!descriptors || !descriptors->receive) return std::nullopt;
  const bool internal = keychain == "internal";
  if (internal && !descriptors->change) return std::nullopt;
  // The index comes from rows already on file and nothing is inserted, so two calls before a sync
  // derive the same address.
  auto stmt = conn.prepare(kNextIndex);
  if (!stmt) return std::nullopt;
  stmt->bind(1, wallet_id).bind(2, keychain);
  auto row = stmt->step();
  if (!row || !*row) return std::nullopt;
  auto index = as_index(stmt->column_int(0));
  if (!index) return std::nullopt;
  // Both halves of the pair must load, as they must for a sync.
  std::optional<bitcoin::Descriptor> receive, change;
  // Every present text is parsed and checked for the network; one that fails rejects the call even
  // when the other keychain was asked for.
  for (auto [text, slot] : {std::pair{&descriptors->receive, &receive}, std::pair{&descriptors->change, &change}}) {
    if (!*text) continue;
    auto parsed = bitcoin::parse_descriptor(**text);
    if (!parsed || !bitcoin::check_derivable(*parsed, network)) return std::nullopt;
    *slot = std::move(parsed).value();
  }
  const auto& chosen = internal ? change : receive;
  if (!chosen) return std::nullopt;
  auto derived = bitcoin::derive_at(*chosen, *index, network);
  if (!derived) return std::nullopt;
  // The origin is built from the unparsed text with the same index the address was derived at.
  return ChangeDestination{derived->address, origin_from(*descriptors, keychain, *index)};
}

// The coin's address row: its text, keychain and index.
struct CoinAddress {
  std::string address;
  std::optional<std::string> keychain;
  std::optional<uint32_t> index;
};

// A coin whose address row was deleted has none (the reference is set to NULL). One naming a row that isn't
// there is left by no write and refused by a restore, yet fares the same.
Result<CoinAddress> read_coin_address(db::Connection& conn, const Utxo& coin) {
  // The same text serves both a NULL address_id and an id whose row is not found.
  const std::string no_address = "utxo " + coin.id + " has no associated address on file";
  if (!coin.address_id) return fail(no_address);
  auto stmt = PELTO_TRY(conn.prepare(kCoinAddress));
  stmt.bind(1, *coin.address_id);
  if (!PELTO_TRY(stmt.step())) return fail(no_address);
  // keychain and index may be NULL; an index that does not fit becomes none, which later leaves
  // the input without an origin.
  return CoinAddress{stmt.column_text(0), stmt.column_opt_text(1), as_index(stmt.column_opt_int(2))};
}

}  // namespace

std::optional<bitcoin::SigningOrigin> signing_origin_for(db::Connection& conn, std::string_view wallet_id,
                                                         std::string_view keychain, uint32_t index) {
  auto descriptors = read_descriptors(conn, wallet_id);
  if (!descriptors) return std::nullopt;
  return origin_from(*descriptors, keychain, index);
}

Result<std::vector<bitcoin::PsbtInput>> input_signing_metadata(db::Connection& conn, const std::vector<Utxo>& coins) {
  std::vector<bitcoin::PsbtInput> inputs;
  inputs.reserve(coins.size());
  // A plan's coins share one wallet: its descriptors are read when the first coin needs them.
  std::optional<std::pair<std::string, WalletDescriptors>> descriptors;
  for (const Utxo& coin : coins) {
    bitcoin::PsbtInput input;
    input.txid = coin.txid;
    // A stored amount of zero or below is written as 0 rather than cast.
    input.vout = static_cast<uint32_t>(coin.vout);
    input.amount_sats = coin.amount_sats > 0 ? static_cast<uint64_t>(coin.amount_sats) : 0;
    CoinAddress place = PELTO_TRY(read_coin_address(conn, coin));
    input.address = std::move(place.address);
    // Descriptors are read only for coins whose address row has a usable index; the cache holds
    // one wallet and is replaced when a coin from another wallet follows, and a missing wallet row
    // fails the whole call.
    if (place.index) {
      if (!descriptors || descriptors->first != coin.wallet_id)
        descriptors.emplace(coin.wallet_id, PELTO_TRY(read_descriptors(conn, coin.wallet_id)));
      // A NULL keychain becomes "", which selects the receive descriptor.
      input.origin = origin_from(descriptors->second, place.keychain.value_or(""), *place.index);
    }
    inputs.push_back(std::move(input));
  }
  return inputs;
}

// Unlike the origin functions, this returns the text whether or not it holds a "[".
std::optional<std::string> coin_descriptor(db::Connection& conn, const Utxo& coin) {
  auto place = read_coin_address(conn, coin);
  if (!place || !place->index) return std::nullopt;
  auto descriptors = read_descriptors(conn, coin.wallet_id);
  if (!descriptors) return std::nullopt;
  return matching_descriptor(*descriptors, place->keychain.value_or(""));
}

std::optional<ChangeDestination> first_unused_address(db::Connection& conn, std::string_view wallet_id,
                                                      std::string_view keychain) {
  std::string address;
  std::optional<uint32_t> index;
  {
    auto stmt = conn.prepare(kFirstUnused);
    if (!stmt) return std::nullopt;
    stmt->bind(1, wallet_id).bind(2, keychain);
    auto row = stmt->step();
    if (!row || !*row) return std::nullopt;
    address = stmt->column_text(0);
    index = as_index(stmt->column_opt_int(1));
  }
  ChangeDestination destination{std::move(address), std::nullopt};
  // Without a usable index the destination is still returned, with no origin.
  if (index) destination.origin = signing_origin_for(conn, wallet_id, keychain, *index);
  return destination;
}

std::optional<ChangeDestination> next_change_address(db::Connection& conn, std::string_view wallet_id,
                                                     bitcoin::Network network) {
  return next_address(conn, wallet_id, network, "internal");
}

// A failed prepare or step reports the address as used.
bool address_is_used(db::Connection& conn, std::string_view wallet_id, std::string_view address) {
  auto stmt = conn.prepare(kAddressUsed);
  if (!stmt) return true;
  stmt->bind(1, wallet_id).bind(2, address);
  auto row = stmt->step();
  // The EXISTS query yields one row; a step that finds none also counts as used.
  return !row || !*row || stmt->column_int(0) != 0;
}

}  // namespace pelto::spending
