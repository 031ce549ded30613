// Which wallet descriptor produced a coin's or a change address, and at which index: the signing origins
// the PSBT writer needs. Everything here reads the database through the caller's connection; nothing is
// written.
//
// Keychain rule: an address row whose keychain is exactly "internal" belongs to the wallet's
// change_descriptor; every other value ("external", "n/a") to its descriptor. A descriptor text qualifies as
// an origin only when it holds a "[" (at least one key with a key-origin bracket); it is not parsed here.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bitcoin/network.h"
#include "bitcoin/psbt.h"
#include "db/sqlite.h"
#include "features/coins/store.h"
#include "util/result.h"

namespace pelto::spending {

// A candidate address for change or a consolidation output.
struct ChangeDestination {
  std::string address;
  std::optional<bitcoin::SigningOrigin> origin;
};

// The wallet's matching descriptor with the index, or none (no wallet row, a NULL text, no "[", any
// database failure).
std::optional<bitcoin::SigningOrigin> signing_origin_for(db::Connection& conn, std::string_view wallet_id,
                                                         std::string_view keychain, uint32_t index);

// One PsbtInput per coin, in order: outpoint, amount, address and (when the address row has an index and the
// matching descriptor qualifies) its origin. Fails at the first coin that cannot be read: "utxo {id} has no
// associated address on file" when it has no address row, or the database's text ("Query returned no
// rows" when, for an address with an index, its wallet row is missing).
Result<std::vector<bitcoin::PsbtInput>> input_signing_metadata(db::Connection& conn, const std::vector<Utxo>& coins);

// The text of the wallet descriptor that produced the coin's address, by the keychain rule, with or without a
// key origin: none when the coin's address row has no index, the text is NULL, or on any database failure.
std::optional<std::string> coin_descriptor(db::Connection& conn, const Utxo& coin);

// The wallet's unused address of that keychain with the lowest index, with its origin when the row has an
// index; none when there is no such row or on any database failure.
std::optional<ChangeDestination> first_unused_address(db::Connection& conn, std::string_view wallet_id,
                                                      std::string_view keychain);

// The change address one past the highest internal index on file (0 when none), derived from the wallet's
// change_descriptor, with its origin when the descriptor qualifies. Never stored, so plans made before the
// next sync propose the same address. None when either descriptor is missing or cannot be derived.
std::optional<ChangeDestination> next_change_address(db::Connection& conn, std::string_view wallet_id,
                                                     bitcoin::Network network);

// True when the wallet has the address on file as used or holding a coin, spent or not, and on any database
// failure. A descriptor without a range derives its one script at every index, so a derived "next" address
// can be one already paid.
bool address_is_used(db::Connection& conn, std::string_view wallet_id, std::string_view address);

}  // namespace pelto::spending
