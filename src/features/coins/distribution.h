// How the unspent coins split into size buckets, and whether they carry a cost basis.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "util/json.h"
#include "util/result.h"

namespace pelto {

struct SizeBucket {
  std::string bucket;  // "dust", "small", "medium", "large" or "whale"
  int64_t count = 0;
  int64_t total_sats = 0;
};

struct UtxoDistribution {
  std::vector<SizeBucket> by_size;  // all five buckets, smallest first, empty ones included
  int64_t total_utxos = 0;
  int64_t total_sats = 0;
  int64_t dust_count = 0;
  int64_t average_amount_sats = 0;  // truncated toward zero; 0 without coins
};

// Index into UtxoDistribution::by_size of the bucket an amount falls in (negative amounts are dust).
size_t size_bucket_of(int64_t amount_sats);

// The unspent coins of one wallet (or all), frozen ones included; archived wallets only when asked.
// A sum that would overflow fails rather than answering a wrapped total, naming the coin when its amount
// is no possible one (beyond 21,000,000 BTC or below zero).
Result<UtxoDistribution> utxo_distribution(db::Connection& conn, const std::optional<std::string>& wallet_id,
                                           bool include_archived);
Json write_utxo_distribution(const UtxoDistribution& distribution);

struct TaxReadiness {
  bool ready = false;  // at least one coin, and every one has a cost and a date
  int64_t total_utxos = 0;
  int64_t with_basis = 0;
  int64_t missing = 0;
};
Result<TaxReadiness> tax_readiness(db::Connection& conn);
Json write_tax_readiness(const TaxReadiness& readiness);

}  // namespace pelto
