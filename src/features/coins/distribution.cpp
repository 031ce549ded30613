/*
 * Sorts unspent coins into five size buckets and sums them with overflow checks, and turns the
 * tax-readiness counts into a verdict. Each result has a writer that gives its JSON form.
 * utxo_distribution assembles its statement from fixed pieces and steps the rows once. While it
 * steps, it tracks the coin of greatest magnitude, so that an overflowing total can name a coin
 * whose amount is impossible.
 */
#include "features/coins/distribution.h"

#include "bitcoin/network.h"
#include "db/row_reader.h"
#include "features/coins/store.h"

namespace pelto {
namespace {

// The unary + on u.spent stops SQLite from using an index for that term.
constexpr const char* kAmountsBase =
    "SELECT u.txid, u.vout, u.amount_sats FROM utxos u JOIN wallets w ON w.id = u.wallet_id WHERE +u.spent = 0";
constexpr const char* kAmountsOfWallet = " AND u.wallet_id = ?1";
constexpr const char* kAmountsActiveWallets = " AND w.archived = 0";

struct BucketBound {
  const char* name;
  int64_t below;  // first amount that no longer fits
};
// The bounds ascend. An amount goes to the first bucket whose bound exceeds it: 9,999 sats is dust
// and 10,000 is small. The whale bound is never compared, since everything left over lands there.
constexpr BucketBound kBuckets[] = {
    {"dust", 10'000}, {"small", 100'000}, {"medium", 1'000'000}, {"large", 10'000'000}, {"whale", INT64_MAX}};
constexpr size_t kBucketCount = std::size(kBuckets);

}  // namespace

size_t size_bucket_of(int64_t amount_sats) {
  for (size_t i = 0; i + 1 < kBucketCount; ++i)
    if (amount_sats < kBuckets[i].below) return i;
  return kBucketCount - 1;
}

Result<UtxoDistribution> utxo_distribution(db::Connection& conn, const std::optional<std::string>& wallet_id,
                                           bool include_archived) {
  std::string sql = kAmountsBase;
  if (wallet_id) sql += kAmountsOfWallet;
  if (!include_archived) sql += kAmountsActiveWallets;
  auto query = PELTO_TRY(conn.prepare(sql));
  if (wallet_id) query.bind(1, *wallet_id);

  UtxoDistribution d;
  for (const auto& b : kBuckets) d.by_size.push_back({b.name, 0, 0});
  // The coin furthest from zero so far: when a total overflows and it is no possible amount, that one is
  // damaged, not the small coin that happened to tip the total over; else the coins are too many.
  struct Named {
    std::string txid;
    int64_t vout = 0;
    int64_t amount = 0;
  } furthest;
  // The magnitude is taken as uint64_t because 0 - uint64_t(INT64_MIN) gives 2^63, whereas
  // negating the int64_t would overflow.
  const auto distance = [](int64_t amount) { return amount < 0 ? 0 - uint64_t(amount) : uint64_t(amount); };
  const db::RowReader row(query);
  while (PELTO_TRY(query.step())) {
    const int64_t amount = PELTO_TRY(row.integer("amount_sats"));
    // The comparison is strict, so among equal magnitudes the first row read stays named. txid and
    // vout are only read when the furthest coin changes.
    if (distance(amount) > distance(furthest.amount))
      furthest = {PELTO_TRY(row.text("txid")), PELTO_TRY(row.integer("vout")), amount};
    SizeBucket& bucket = d.by_size[size_bucket_of(amount)];
    // Both sums must succeed for a coin to count. If the grand total overflows, the bucket sum is
    // not attempted, and either overflow ends the whole call with a failure.
    if (!__builtin_add_overflow(d.total_sats, amount, &d.total_sats) &&
        !__builtin_add_overflow(bucket.total_sats, amount, &bucket.total_sats)) {
      ++bucket.count;
      ++d.total_utxos;
      continue;
    }
    // The coin is named only when its amount is impossible. Valid coins that simply sum past
    // INT64_MAX get the general message below.
    if (furthest.amount < 0 || furthest.amount > bitcoin::kMaxMoneySats)
      return fail("coin " + furthest.txid + ":" + std::to_string(furthest.vout) + " holds " +
                  std::to_string(furthest.amount) +
                  " sats, more than any total can hold; sync its wallet again to repair it");
    return fail("the coins add up to more than any total can hold; sync their wallets again to repair them");
  }
  d.dust_count = d.by_size[0].count;
  // Integer division truncates: 3 coins totalling 100 sats average 33.
  d.average_amount_sats = d.total_utxos == 0 ? 0 : d.total_sats / d.total_utxos;
  return d;
}

Json write_utxo_distribution(const UtxoDistribution& d) {
  Json buckets = Json::array();
  for (const auto& b : d.by_size) {
    Json j = Json::object();
    j["bucket"] = b.bucket;
    j["count"] = b.count;
    j["total_sats"] = b.total_sats;
    buckets.push_back(std::move(j));
  }
  Json out = Json::object();
  out["by_size"] = std::move(buckets);
  out["total_utxos"] = d.total_utxos;
  out["total_sats"] = d.total_sats;
  out["dust_count"] = d.dust_count;
  out["average_amount_sats"] = d.average_amount_sats;
  return out;
}

Result<TaxReadiness> tax_readiness(db::Connection& conn) {
  const TaxReadinessCounts counts = PELTO_TRY(count_tax_readiness(conn));
  TaxReadiness r;
  r.total_utxos = counts.total;
  r.with_basis = counts.with_basis;
  // No coins means not ready, even though none lacks a basis. missing is clamped at zero in case
  // with_basis exceeds total.
  r.ready = counts.total > 0 && counts.with_basis >= counts.total;
  r.missing = counts.total > counts.with_basis ? counts.total - counts.with_basis : 0;
  return r;
}

Json write_tax_readiness(const TaxReadiness& r) {
  Json out = Json::object();
  out["ready"] = r.ready;
  out["total_utxos"] = r.total_utxos;
  out["with_basis"] = r.with_basis;
  out["missing"] = r.missing;
  return out;
}

}  // namespace pelto
