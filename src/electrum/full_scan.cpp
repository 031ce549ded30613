#include "electrum/full_scan.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "bitcoin/address.h"
#include "bitcoin/block_header.h"
#include "bitcoin/hash.h"
#include "electrum/chain_checks.h"
#include "util/unicode.h"

namespace pelto::bitcoin {
namespace {

using rpc::ElectrumAnswer;
using rpc::ElectrumRequest;

constexpr uint32_t kLatestBlocks = 10;  // the window of recent headers compared before and after the scan
constexpr uint32_t kMaxAheadBatches = 8;  // the most batches a keychain asks for beyond the stop gap's need
// History entries a scan keeps over all scripts, per transaction it may hold: a transaction is listed
// once for each of the wallet's scripts it pays or spends, a few on average. Past them the server is
// refused as listing too many transactions.
constexpr uint64_t kHistoryEntriesPerTransaction = 4;

// The batches to ask ahead once more answers showed history: one at first, then twice as many each time.
uint32_t grown_ahead(uint32_t ahead) { return std::min(std::max(1u, 2 * ahead), kMaxAheadBatches); }

std::string script_key(const ScanBytes& script) { return std::string(script.begin(), script.end()); }

std::string prev_txid_text(const ScanInput& in) { return reversed_hex(in.prev_txid); }

// Bounds-checked reader over a serialised transaction.
class Reader {
 public:
  Reader(const ScanBytes& b) : b_(b) {}
  bool take(size_t n, const uint8_t*& at) {
    if (b_.size() - pos_ < n) return false;
    at = b_.data() + pos_;
    pos_ += n;
    return true;
  }
  bool u32(uint32_t& v) {
    const uint8_t* p;
    if (!take(4, p)) return false;
    v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    return true;
  }
  bool i64(int64_t& v) {
    const uint8_t* p;
    if (!take(8, p)) return false;
    uint64_t u = 0;
    for (int i = 7; i >= 0; --i) u = u << 8 | p[i];
    v = static_cast<int64_t>(u);
    return true;
  }
  bool varint(uint64_t& v) {
    const uint8_t* p;
    if (!take(1, p)) return false;
    int extra = *p < 0xfd ? 0 : *p == 0xfd ? 2 : *p == 0xfe ? 4 : 8;
    if (extra == 0) {
      v = *p;
      return true;
    }
    if (!take(static_cast<size_t>(extra), p)) return false;
    v = 0;
    for (int i = extra - 1; i >= 0; --i) v = v << 8 | p[i];
    return true;
  }
  // A count of items of at least `min_size` bytes each that can still fit.
  bool count(uint64_t& n, size_t min_size) { return varint(n) && n <= (b_.size() - pos_) / min_size; }
  size_t pos() const { return pos_; }
  size_t left() const { return b_.size() - pos_; }

 private:
  const ScanBytes& b_;
  size_t pos_ = 0;
};



bool pays_script(const ParsedTx& tx, const std::string& script) {
  return std::any_of(tx.outputs.begin(), tx.outputs.end(), [&](const ScanOutput& o) { return script_key(o.script) == script; });
}

// Planned requests of one round trip and what each is for.
enum class Ask { Tip, History, Tx, Parent, Header, Window, Recheck, Proof };
struct Purpose {
  Ask kind;
  int keychain = 0;
  uint32_t index = 0;  // derivation index, or block height
  std::string txid;
  std::string script;  // a history's script
};
struct Round {
  std::vector<ElectrumRequest> requests;
  std::vector<Purpose> purposes;
  void ask(std::string method, Json params, Purpose p) {
    requests.push_back({std::move(method), std::move(params)});
    purposes.push_back(std::move(p));
  }
};

// The state of one keychain's walk.
struct KeychainWalk {
  ScriptAt script_at;
  std::map<uint32_t, Result<ScanBytes>> derived;  // scripts derived ahead, while a round trip runs
  uint32_t next = 0;                              // first index not yet asked for
  uint32_t last_batch = 0;                        // first index of the last batch asked for
  uint32_t ahead = 0;                             // batches to ask beyond those the stop gap needs
  std::optional<uint32_t> last_used;              // a fetched transaction pays the script at this index
  bool done = false;
};

// A script's history as the server listed it; while some of its transactions are still to come, it
// counts as used for the walk.
struct Claim {
  int keychain = 0;
  uint32_t index = 0;
  std::string script;
  std::vector<std::string> txids;
};

struct Tracked {
  ParsedTx tx;                 // empty txid until fetched
  int64_t history_height = 0;  // as last reported by a history
  uint64_t seen = 0;           // order of the last report (later reports win among unconfirmed)
};

class FullScan {
 public:
  FullScan(rpc::ElectrumClient& client, const std::vector<ScriptAt>& keychains, const ScanParams& params)
      : client_(client), params_(params) {
    for (const auto& k : keychains) walks_.push_back(KeychainWalk{k});
  }

  Result<ScanResult> run(ScanFailure* failure) {
    client_.set_chain_check(genesis_check(params_.network));
    auto walked = walk_and_fetch();
    auto result = walked ? settle() : Result<ScanResult>(walked.take_error());
    if (!result && failure) *failure = {kind_, result.error()};
    return result;
  }

 private:
  // ---- the rounds ----
  Status walk_and_fetch() {
    for (bool first = true;; first = false) {
      Round round;
      if (first) ask_tip(round);
      settle_claims();
      bool histories_open = false;
      PELTO_CHECK(ask_next_histories(round, histories_open));
      ask_new_transactions(round);
      ask_proofs(round);
      PELTO_CHECK(ask_previous_transactions(round));
      ask_headers(round, histories_open);
      if (round.requests.empty()) return {};
      auto answers = client_.batch(round.requests, [this] { derive_ahead(); }, history_cap());
      if (!answers) {
        if (client_.other_chain()) kind_ = ScanFailure::Kind::CannotConnect;
        return answers.take_error();
      }
      PELTO_CHECK(take_answers(round, *answers));
    }
  }

  std::string too_many_transactions() const {
    return "the server lists more than " + std::to_string(params_.max_transactions) + " transactions for this wallet";
  }

  // What the histories of one round may list: a script's history no more than the wallet may hold, and
  // all of them together no more entries than the scan has left. The client counts them as it reads, so
  // a server's made-up lists are refused before they are kept.
  rpc::ListCap history_cap() const {
    const uint64_t entries = params_.max_transactions * kHistoryEntriesPerTransaction;
    return {params_.max_transactions, static_cast<size_t>(entries - std::min(entries, listed_)), too_many_transactions()};
  }

  // The tip goes out with the client's chain check, before the first histories.
  void ask_tip(Round& round) { round.ask("blockchain.headers.subscribe", Json::array(), {Ask::Tip}); }

  // The effective last used index of a keychain for the walk: verified uses, and histories whose
  // transactions are still to come.
  std::optional<uint32_t> walk_frontier(size_t k) const {
    std::optional<uint32_t> frontier = walks_[k].last_used;
    for (const auto& c : pending_claims_) {
      if (static_cast<size_t>(c.keychain) == k && (!frontier || *frontier < c.index)) frontier = c.index;
    }
    return frontier;
  }

  // The next batches of each keychain: those the stop gap still needs after the last used index, and
  // more while the answers keep showing history (see plan_end).
  Status ask_next_histories(Round& round, bool& histories_open) {
    for (size_t k = 0; k < walks_.size(); ++k) {
      auto& w = walks_[k];
      const auto frontier = walk_frontier(k);
      if (w.done || w.next >= gap_end(frontier) || w.next >= w.script_at.count) {
        w.done = true;
        continue;
      }
      if (uint64_t(w.next) + params_.batch_size > params_.max_scripts)
        return fail("the server reports history for more than " + std::to_string(params_.max_scripts) +
                    " scripts of one keychain");
      histories_open = true;
      // Answers that showed history up to the last batch asked for: look further ahead; else not at all.
      const bool busy = w.next > 0 && frontier && *frontier >= w.last_batch;
      w.ahead = busy ? grown_ahead(w.ahead) : 0;
      const uint32_t needed = plan_end(w, frontier, 0);
      const auto scripts = PELTO_TRY(take_scripts(w, needed, plan_end(w, frontier, w.ahead)));
      const uint32_t end = w.next + static_cast<uint32_t>(scripts.size());
      for (uint32_t i = w.next; i < end; ++i) {
        const ScanBytes& script = scripts[i - w.next];
        round.ask("blockchain.scripthash.get_history", Json::array({electrum_script_hash(script)}),
                  {Ask::History, static_cast<int>(k), i, {}, script_key(script)});
      }
      w.last_batch = end - std::min(end - w.next, params_.batch_size);
      w.next = end;
    }
    return {};
  }

  // The scripts of a keychain from its next index up to `end`, derived ahead or now. A script that
  // cannot be derived fails the walk below `needed`; beyond, it ends the batches asked ahead.
  Result<std::vector<ScanBytes>> take_scripts(KeychainWalk& w, uint32_t needed, uint32_t end) {
    std::vector<ScanBytes> out;
    for (uint32_t i = w.next; i < end; ++i) {
      auto ahead = w.derived.find(i);
      auto script = ahead != w.derived.end() ? std::move(ahead->second) : w.script_at(i);
      if (ahead != w.derived.end()) w.derived.erase(ahead);
      if (script) {
        out.push_back(std::move(*script));
        continue;
      }
      if (i < needed) return script.take_error();
      out.resize(std::max(needed, i - (i - w.next) % params_.batch_size) - w.next);
      break;
    }
    return out;
  }

  // Where the walk of a keychain ends when nothing after `frontier` is used: stop-gap scripts after it.
  uint64_t gap_end(std::optional<uint32_t> frontier) const {
    return (frontier ? uint64_t(*frontier) + 1 : 0) + params_.stop_gap;
  }

  // The end (exclusive) of what the next round asks of a keychain: whole batches from its next index
  // that cover the stop gap after `frontier`, then up to `ahead` batches more, as long as they end
  // within max_ahead scripts of the stop gap's end (every script asked shows the server one more
  // address of the wallet). Never past the keychain's last script or max_scripts.
  uint32_t plan_end(const KeychainWalk& w, std::optional<uint32_t> frontier, uint32_t ahead) const {
    const uint64_t batch = params_.batch_size, gap = gap_end(frontier);
    uint64_t end = w.next + (gap > w.next ? (gap - w.next + batch - 1) / batch * batch : batch);
    for (uint32_t n = 0; n < ahead && end + batch <= gap + params_.max_ahead; ++n) end += batch;
    while (end > params_.max_scripts && end - batch > w.next) end -= batch;
    return static_cast<uint32_t>(std::min<uint64_t>(end, w.script_at.count));
  }

  // While the answers travel, derive the scripts the next round may ask for: as if every answer showed
  // history.
  void derive_ahead() {
    for (auto& w : walks_) {
      if (w.done || w.next == 0) continue;
      const uint32_t end = plan_end(w, w.next - 1, grown_ahead(w.ahead));
      for (uint32_t i = w.next; i < end; ++i) w.derived.emplace(i, w.script_at(i));
    }
  }

  void ask_new_transactions(Round& round) {
    for (const auto& txid : new_txids_) {
      if (!requested_.insert(txid).second) continue;
      auto known = parents_.find(txid);
      if (known != parents_.end()) {
        txs_[txid].tx = known->second;
        fetched_.push_back(txid);
      } else {
        round.ask("blockchain.transaction.get", Json::array({txid}), {Ask::Tx, 0, 0, txid});
      }
    }
    new_txids_.clear();
  }

  // Proofs go out with the transactions, for every height a history reports within the tip; whether a
  // transaction is stored as confirmed is settled at the end.
  void ask_proofs(Round& round) {
    if (!tip_) return;
    for (const auto& [txid, t] : txs_) {
      if (t.history_height <= 0 || t.history_height > *tip_) continue;
      const auto h = static_cast<uint32_t>(t.history_height);
      if (!proofs_asked_.insert({txid, h}).second) continue;
      round.ask("blockchain.transaction.get_merkle", Json::array({txid, h}), {Ask::Proof, 0, h, txid});
    }
  }

  // A previous transaction costs a fetch and is kept to the end like the wallet's own, so the scan holds
  // as many of them as it may hold transactions of the wallet, counted before they are asked for. A real
  // transaction spends outputs of at most some 24,000 others (what a block's weight allows), and a real
  // wallet's transactions spend outputs of far fewer other transactions than the cap.
  Status ask_previous_transactions(Round& round) {
    for (const auto& txid : fetched_) {
      const ParsedTx& tx = txs_[txid].tx;
      if (tx.coinbase) continue;
      for (const auto& in : tx.inputs) {
        std::string prev = prev_txid_text(in);
        if (txs_.count(prev) || !requested_parents_.insert(prev).second) continue;
        if (requested_parents_.size() > params_.max_transactions)
          return fail("the server's transactions for this wallet spend outputs of more than " +
                      std::to_string(params_.max_transactions) + " previous transactions");
        round.ask("blockchain.transaction.get", Json::array({prev}), {Ask::Parent, 0, 0, prev});
      }
    }
    fetched_.clear();
    return {};
  }

  uint32_t window_low() const { return *tip_ + 1 > kLatestBlocks ? *tip_ + 1 - kLatestBlocks : 0; }

  // The header of every height a history reports, and the latest blocks twice: with the first
  // transactions, and once the walk is over. A wallet without transactions needs neither.
  void ask_headers(Round& round, bool histories_open) {
    if (!tip_ || txs_.empty()) return;
    const uint32_t low = window_low();
    const bool window_now = !window_asked_;
    if (window_now) {
      window_asked_ = true;
      round.ask("blockchain.block.headers", Json::array({low, *tip_ - low + 1}), {Ask::Window, 0, low});
    }
    for (int64_t height : new_heights_) {
      if (height <= 0 || height > *tip_) continue;
      const auto h = static_cast<uint32_t>(height);
      if (h >= low || headers_.count(h) || !requested_headers_.insert(h).second) continue;
      round.ask("blockchain.block.header", Json::array({h}), {Ask::Header, 0, h});
    }
    new_heights_.clear();
    if (!histories_open && !recheck_asked_ && !window_now) {
      recheck_asked_ = true;
      round.ask("blockchain.block.headers", Json::array({low, *tip_ - low + 1}), {Ask::Recheck, 0, low});
    }
  }

  // ---- the answers ----
  Status take_answers(const Round& round, std::vector<ElectrumAnswer>& answers) {
    // The tip and the histories first, the walk's steps, before what they lead to.
    for (size_t i = 0; i < answers.size(); ++i) {
      const Purpose& p = round.purposes[i];
      if (p.kind == Ask::Tip || p.kind == Ask::History) PELTO_CHECK(take_answer(round, i, answers[i]));
    }
    for (size_t i = 0; i < answers.size(); ++i) {
      const Purpose& p = round.purposes[i];
      if (p.kind != Ask::Tip && p.kind != Ask::History) PELTO_CHECK(take_answer(round, i, answers[i]));
    }
    return {};
  }

  Status take_answer(const Round& round, size_t i, ElectrumAnswer& a) {
    const Purpose& p = round.purposes[i];
    if (p.kind == Ask::History && !reached(p)) return {};
    if (p.kind == Ask::Proof) {
      proofs_.insert_or_assign({p.txid, p.index}, std::move(a));
      return {};
    }
    if (!a) {
      if (p.kind == Ask::Parent) {
        refused_.insert(p.txid);
        return {};
      }
      return fail(round.requests[i].method + " failed: " + a.error());
    }
    switch (p.kind) {
      case Ask::Tip: return take_tip(*a);
      case Ask::History: return take_history(p, *a);
      case Ask::Tx: txs_[p.txid].tx = PELTO_TRY(read_transaction(*a, p.txid)); fetched_.push_back(p.txid); break;
      case Ask::Parent: parents_.emplace(p.txid, PELTO_TRY(read_transaction(*a, p.txid))); break;
      case Ask::Header: {
        auto header = PELTO_TRY(read_header_hex(*a));
        PELTO_CHECK(check_header(header, params_.network, p.index));
        headers_[p.index] = header;
        break;
      }
      case Ask::Window:
      case Ask::Recheck: return take_latest_blocks(p, *a);
      default: break;
    }
    return {};
  }

  // Whether the walk reaches a history asked for ahead of it: batch by batch, in index order, as long as
  // fewer than stop-gap scripts in a row before the batch are unused. A script the walk does not reach
  // is not the wallet's, whatever its history (the answer is dropped unread); the walk of its keychain
  // is over.
  bool reached(const Purpose& p) {
    auto& w = walks_[static_cast<size_t>(p.keychain)];
    if (w.done) return false;
    if (p.index % params_.batch_size == 0 && p.index >= gap_end(walk_frontier(static_cast<size_t>(p.keychain)))) {
      w.done = true;
      return false;
    }
    owned_.emplace(p.script, std::make_pair(p.keychain, p.index));
    return true;
  }

  Status take_tip(const Json& v) {
    if (!v.is_object() || !v.contains("height") || !v["height"].is_number_unsigned() || !v.contains("hex"))
      return fail("malformed chain tip");
    const uint64_t h = v["height"].get<uint64_t>();
    if (h > 0xffffffffu) return fail("chain tip out of range");
    auto header = PELTO_TRY(read_header_hex(v["hex"]));
    PELTO_CHECK(check_header(header, params_.network, static_cast<uint32_t>(h)));
    tip_ = static_cast<uint32_t>(h);
    tip_hash_ = header.hash;
    return {};
  }

  Status take_history(const Purpose& p, const Json& v) {
    auto entries = PELTO_TRY(read_history(v));
    if (entries.empty()) return {};
    listed_ += entries.size();
    Claim claim{p.keychain, p.index, p.script, {}};
    for (auto& e : entries) {
      auto [it, inserted] = txs_.try_emplace(e.txid);
      if (inserted && txs_.size() > params_.max_transactions) return fail(too_many_transactions());
      if (inserted) new_txids_.push_back(e.txid);
      if (inserted || it->second.history_height != e.height) new_heights_.insert(e.height);
      it->second.history_height = e.height;
      it->second.seen = ++order_;
      claim.txids.push_back(e.txid);
    }
    claims_.push_back(claim);
    pending_claims_.push_back(std::move(claim));
    return {};
  }

  Status take_latest_blocks(const Purpose& p, const Json& v) {
    auto list = PELTO_TRY(read_headers(v));
    for (size_t n = 0; n < list.size(); ++n) {
      const uint32_t h = p.index + static_cast<uint32_t>(n);
      if (h > *tip_) break;
      PELTO_CHECK(check_header(list[n], params_.network, h));
      const Hash256& hash = list[n].hash;
      if (p.kind == Ask::Window) {
        first_window_[h] = hash;
        headers_[h] = list[n];
        if (h == *tip_ && hash != tip_hash_) changed_from_ = std::min(changed_from_, h);
      } else {
        auto before = first_window_.find(h);
        if ((before != first_window_.end() && before->second != hash) || (h == *tip_ && hash != tip_hash_))
          changed_from_ = std::min(changed_from_, h);
      }
    }
    return {};
  }

  // A history counts as using its script once one of its transactions pays the script; once all its
  // transactions are in and none does, it does not.
  void settle_claims() {
    for (auto it = pending_claims_.begin(); it != pending_claims_.end();) {
      bool all_in = true, pays = false;
      for (const auto& txid : it->txids) {
        const ParsedTx& tx = txs_[txid].tx;
        if (tx.txid.empty()) all_in = false;
        else pays |= pays_script(tx, it->script);
      }
      if (pays) {
        auto& w = walks_[static_cast<size_t>(it->keychain)];
        if (!w.last_used || *w.last_used < it->index) w.last_used = it->index;
      }
      if (pays || all_in) it = pending_claims_.erase(it);
      else ++it;
    }
  }

  // ---- after the walk ----
  Result<ScanResult> settle() {
    if (!tip_) return fail("no chain tip");
    // Transactions whose history came in after their fetch was asked for have been fetched by now; any
    // still empty means the server listed a transaction it did not send.
    for (auto& [txid, t] : txs_) {
      if (t.tx.txid.empty()) return fail("the server did not send transaction " + txid);
    }
    PELTO_CHECK(verify_history_claims());
    PELTO_CHECK(prove_confirmed_transactions());
    return build_result(choose_canonical());
  }

  const ParsedTx* find_tx(const std::string& id) const {
    auto t = txs_.find(id);
    if (t != txs_.end()) return &t->second.tx;
    auto p = parents_.find(id);
    return p != parents_.end() ? &p->second : nullptr;
  }

  // Every transaction a history lists must pay the script or spend an output of it.
  Status verify_history_claims() const {
    for (const auto& c : claims_) {
      for (const auto& txid : c.txids) {
        const ParsedTx& tx = txs_.at(txid).tx;
        if (pays_script(tx, c.script)) continue;
        const bool spends = !tx.coinbase && std::any_of(tx.inputs.begin(), tx.inputs.end(), [&](const ScanInput& in) {
          const ParsedTx* prev = find_tx(prev_txid_text(in));
          return prev && in.prev_vout < prev->outputs.size() && script_key(prev->outputs[in.prev_vout].script) == c.script;
        });
        if (!spends)
          return fail("the server lists transaction " + txid + " in the history of a script it neither pays nor spends");
      }
    }
    return {};
  }

  // Confirmed at the height the histories last reported, when that block is within the tip the scan
  // began with and was not replaced while the scan ran.
  std::optional<uint32_t> confirmed_height(const Tracked& t) const {
    if (t.history_height <= 0 || t.history_height > *tip_) return std::nullopt;
    const auto h = static_cast<uint32_t>(t.history_height);
    if (h >= changed_from_) return std::nullopt;
    return h;
  }

  Status prove_confirmed_transactions() const {
    for (const auto& [txid, t] : txs_) {
      auto h = confirmed_height(t);
      if (!h) continue;
      auto header = headers_.find(*h);
      if (header == headers_.end()) return fail("the server sent no header for block " + std::to_string(*h));
      auto proof = proofs_.find({txid, *h});
      if (proof == proofs_.end()) return fail("no proof was asked for transaction " + txid);
      PELTO_CHECK(check_inclusion(t.tx, proof->second, header->second, *h));
    }
    return {};
  }

  // Canonical set: confirmed transactions first (lowest height first), then unconfirmed ones, the most
  // recently reported first; a transaction that spends an output already spent by an accepted one is
  // dropped, and so is everything that descends from a dropped transaction.
  std::set<std::string> choose_canonical() const {
    std::vector<const Tracked*> order_list;
    for (auto& [txid, t] : txs_) order_list.push_back(&t);
    std::stable_sort(order_list.begin(), order_list.end(), [&](const Tracked* a, const Tracked* b) {
      auto ha = confirmed_height(*a), hb = confirmed_height(*b);
      if (ha.has_value() != hb.has_value()) return ha.has_value();
      if (ha) return *ha < *hb;
      return a->seen > b->seen;
    });
    std::set<std::pair<std::string, uint32_t>> spent_outpoints;
    std::set<std::string> accepted, dropped;
    for (const Tracked* t : order_list) {
      bool conflict = false;
      if (!t->tx.coinbase) {
        for (const auto& in : t->tx.inputs) conflict |= spent_outpoints.count({prev_txid_text(in), in.prev_vout}) > 0;
      }
      if (conflict) {
        dropped.insert(t->tx.txid);
        continue;
      }
      accepted.insert(t->tx.txid);
      if (!t->tx.coinbase) {
        for (const auto& in : t->tx.inputs) spent_outpoints.insert({prev_txid_text(in), in.prev_vout});
      }
    }
    for (bool changed = true; changed;) {
      changed = false;
      for (auto it = accepted.begin(); it != accepted.end();) {
        const auto& tx = txs_.at(*it).tx;
        bool orphan = !tx.coinbase && std::any_of(tx.inputs.begin(), tx.inputs.end(), [&](const ScanInput& in) {
          return dropped.count(prev_txid_text(in)) > 0;
        });
        if (orphan) {
          dropped.insert(*it);
          it = accepted.erase(it);
          changed = true;
        } else {
          ++it;
        }
      }
    }
    return accepted;
  }

  Result<ScanResult> build_result(const std::set<std::string>& accepted) const {
    std::set<std::pair<std::string, uint32_t>> canonical_spends;
    for (const auto& id : accepted) {
      const auto& tx = txs_.at(id).tx;
      if (tx.coinbase) continue;
      for (const auto& in : tx.inputs) canonical_spends.insert({prev_txid_text(in), in.prev_vout});
    }
    const auto too_much = [](const std::string& what) {
      return fail("the server's transactions add up to more than 21,000,000 BTC (" + what + ")");
    };
    ScanResult result;
    result.tip_height = *tip_;
    for (size_t k = 0; k < walks_.size() && k < 2; ++k) result.last_used[k] = walks_[k].last_used;
    __int128 balance = 0;
    for (const auto& id : accepted) {
      const Tracked& t = txs_.at(id);
      ScanTx out;
      out.txid = id;
      out.coinbase = t.tx.coinbase;
      out.inputs = t.tx.inputs;
      out.outputs = t.tx.outputs;
      out.height = confirmed_height(t);
      if (out.height) out.block_time = headers_.at(*out.height).time;
      __int128 in_total = 0, sent = 0, received = 0;
      bool all_known = true;
      if (!t.tx.coinbase) {
        for (const auto& in : t.tx.inputs) {
          const std::string prev = prev_txid_text(in);
          const ParsedTx* p = find_tx(prev);
          if (!p || in.prev_vout >= p->outputs.size() || refused_.count(prev)) {
            all_known = false;
            continue;
          }
          const auto& prev_out = p->outputs[in.prev_vout];
          in_total += prev_out.value;
          if (owned_.count(script_key(prev_out.script))) sent += prev_out.value;
        }
      }
      __int128 out_total = 0;
      for (uint32_t n = 0; n < t.tx.outputs.size(); ++n) {
        const auto& o = t.tx.outputs[n];
        out_total += o.value;
        auto who = owned_.find(script_key(o.script));
        if (who == owned_.end()) continue;
        received += o.value;
        OwnedOutput mine{id, n, o.value, o.script, who->second.first, who->second.second, out.height,
                         canonical_spends.count({id, n}) > 0};
        if (!mine.spent) balance += o.value;
        result.outputs.push_back(std::move(mine));
      }
      if (sent == 0 && received == 0) continue;  // not the wallet's after all
      if (sent > kMaxMoneySats) return too_much("spent by transaction " + id);
      out.sent = static_cast<int64_t>(sent);
      out.received = static_cast<int64_t>(received);
      if (t.tx.coinbase) {
        out.fee = 0;
      } else if (all_known && in_total >= out_total) {
        if (in_total - out_total > kMaxMoneySats) return too_much("fee of transaction " + id);
        out.fee = static_cast<int64_t>(in_total - out_total);
      }
      result.transactions.push_back(std::move(out));
    }
    if (balance > kMaxMoneySats) return too_much("balance");
    result.balance = static_cast<int64_t>(balance);
    return result;
  }

  rpc::ElectrumClient& client_;
  const ScanParams& params_;
  std::vector<KeychainWalk> walks_;
  std::unordered_map<std::string, std::pair<int, uint32_t>> owned_;  // script bytes -> keychain, index
  std::map<std::string, Tracked> txs_;                                // every transaction of a history
  std::unordered_map<std::string, ParsedTx> parents_;                 // previous transactions
  std::unordered_set<std::string> requested_, requested_parents_, refused_;
  std::set<uint32_t> requested_headers_;
  std::vector<Claim> claims_, pending_claims_;
  // Work found by the last round's answers, asked for in the next round.
  std::vector<std::string> new_txids_, fetched_;
  std::set<int64_t> new_heights_;
  std::map<uint32_t, BlockHeader> headers_;  // anchor heights and the latest-blocks window
  std::map<uint32_t, Hash256> first_window_;
  std::set<std::pair<std::string, uint32_t>> proofs_asked_;
  std::map<std::pair<std::string, uint32_t>, ElectrumAnswer> proofs_;
  std::optional<uint32_t> tip_;
  Hash256 tip_hash_{};
  bool window_asked_ = false, recheck_asked_ = false;
  uint32_t changed_from_ = UINT32_MAX;  // lowest height replaced while the scan ran
  uint64_t order_ = 0;
  uint64_t listed_ = 0;  // history entries taken, over all scripts
  ScanFailure::Kind kind_ = ScanFailure::Kind::Scan;
};

// ---- an address's unspent outputs ----

Result<std::vector<UnspentOutput>> read_listunspent(const Json& answer) {
  if (!answer.is_array()) return fail("unspent list is not a list");
  std::vector<UnspentOutput> out;
  std::set<std::pair<std::string, uint32_t>> seen;
  __int128 total = 0;
  for (const auto& e : answer) {
    if (!e.is_object() || !e.contains("tx_hash") || !e["tx_hash"].is_string() || !e.contains("tx_pos") ||
        !e["tx_pos"].is_number_unsigned() || !e.contains("value") || !e["value"].is_number_unsigned() ||
        !e.contains("height") || !e["height"].is_number_integer())
      return fail("malformed unspent entry");
    std::string txid = ascii_lower(e["tx_hash"].get<std::string>());
    const uint64_t vout = e["tx_pos"].get<uint64_t>();
    const uint64_t value = e["value"].get<uint64_t>();
    if (!is_txid_text(txid)) return fail("malformed unspent entry");
    if (vout > 0xffffffffu) return fail("unspent entry out of range");
    if (value > uint64_t(kMaxMoneySats) || (total += value) > kMaxMoneySats)
      return fail("the server lists more than 21,000,000 BTC for the address");
    if (!seen.insert({txid, static_cast<uint32_t>(vout)}).second) return fail("the server lists one output twice");
    out.push_back({txid, static_cast<uint32_t>(vout), static_cast<int64_t>(value), e["height"].get<int64_t>()});
  }
  return out;
}

// Checks that `tx` pays `script` the listed amount at the listed index.
Status check_listed_output(const ParsedTx& tx, const UnspentOutput& u, const ScanBytes& script) {
  if (u.vout >= tx.outputs.size() || tx.outputs[u.vout].script != script)
    return fail("the server lists output " + u.txid + ":" + std::to_string(u.vout) + ", which does not pay this address");
  if (tx.outputs[u.vout].value != u.amount)
    return fail("the server lists output " + u.txid + ":" + std::to_string(u.vout) + " with another amount than it holds");
  return {};
}

}  // namespace

Result<ParsedTx> parse_transaction(const ScanBytes& raw) {
  Reader r(raw);
  ParsedTx tx;
  uint32_t version;
  if (!r.u32(version)) return fail("transaction too short");
  const size_t body_start = r.pos();
  bool segwit = raw.size() > 6 && raw[4] == 0 && raw[5] == 1;
  const uint8_t* skip;
  if (segwit) r.take(2, skip);
  const size_t inputs_start = r.pos();
  uint64_t n_in;
  if (!r.count(n_in, 41)) return fail("malformed transaction inputs");
  if (n_in == 0) return fail("transaction without inputs");
  for (uint64_t i = 0; i < n_in; ++i) {
    ScanInput in;
    const uint8_t* hash;
    const uint8_t* p;
    uint64_t script_len;
    uint32_t sequence;
    if (!r.take(32, hash) || !r.u32(in.prev_vout) || !r.varint(script_len) || script_len > r.left() ||
        !r.take(static_cast<size_t>(script_len), p) || !r.u32(sequence))
      return fail("malformed transaction input");
    std::copy(hash, hash + 32, in.prev_txid.begin());
    tx.inputs.push_back(in);
  }
  uint64_t n_out;
  if (!r.count(n_out, 9)) return fail("malformed transaction outputs");
  int64_t total = 0;
  for (uint64_t i = 0; i < n_out; ++i) {
    ScanOutput out;
    uint64_t script_len;
    const uint8_t* p;
    if (!r.i64(out.value) || !r.varint(script_len) || script_len > r.left() || !r.take(static_cast<size_t>(script_len), p))
      return fail("malformed transaction output");
    if (out.value < 0 || out.value > kMaxMoneySats || (total += out.value) > kMaxMoneySats)
      return fail("transaction output value out of range");
    out.script.assign(p, p + script_len);
    tx.outputs.push_back(std::move(out));
  }
  const size_t outputs_end = r.pos();
  if (segwit) {
    for (uint64_t i = 0; i < n_in; ++i) {
      uint64_t items;
      if (!r.count(items, 1)) return fail("malformed witness");
      for (uint64_t k = 0; k < items; ++k) {
        uint64_t len;
        const uint8_t* p;
        if (!r.varint(len) || len > r.left() || !r.take(static_cast<size_t>(len), p)) return fail("malformed witness");
      }
    }
  }
  uint32_t locktime;
  if (!r.u32(locktime) || r.left() != 0) return fail("malformed transaction end");
  // The txid covers the serialisation without marker, flag and witnesses.
  ScanBytes stripped;
  stripped.reserve(raw.size());
  stripped.insert(stripped.end(), raw.begin(), raw.begin() + static_cast<long>(body_start));
  stripped.insert(stripped.end(), raw.begin() + static_cast<long>(inputs_start), raw.begin() + static_cast<long>(outputs_end));
  stripped.insert(stripped.end(), raw.end() - 4, raw.end());
  tx.txid = reversed_hex(sha256d(stripped));
  tx.stripped_size = stripped.size();
  const auto& first = tx.inputs.front();
  tx.coinbase = tx.inputs.size() == 1 && first.prev_vout == 0xffffffff &&
                std::all_of(first.prev_txid.begin(), first.prev_txid.end(), [](uint8_t b) { return b == 0; });
  return tx;
}


Result<ScanResult> full_scan(rpc::ElectrumClient& client, const std::vector<ScriptAt>& keychains,
                             const ScanParams& params, ScanFailure* failure) {
  return FullScan(client, keychains, params).run(failure);
}

Result<std::vector<UnspentOutput>> scan_address_unspent(rpc::ElectrumClient& client, const ScanBytes& script,
                                                        const ScanParams& params, ScanFailure* failure) {
  // First round: the tip, with the chain check, then the list, whose entries are counted as it is read:
  // each costs a fetch in the second round.
  client.set_chain_check(genesis_check(params.network));
  const rpc::ListCap unspent_cap{params.max_transactions, params.max_transactions,
                                 "the server lists more than " + std::to_string(params.max_transactions) +
                                     " unspent outputs for this address"};
  auto first = client.batch({{"blockchain.headers.subscribe", Json::array()},
                             {"blockchain.scripthash.listunspent", Json::array({electrum_script_hash(script)})}},
                            {}, unspent_cap);
  if (!first) {
    if (failure && client.other_chain()) *failure = {ScanFailure::Kind::CannotConnect, first.error()};
    return first.take_error();
  }
  const int64_t tip = PELTO_TRY(read_tip_height((*first)[0]));
  if (!(*first)[1]) return (*first)[1].take_error();
  auto listed = PELTO_TRY(read_listunspent(*(*first)[1]));

  // Second round: every listed transaction, and for the confirmed ones their block header and proof.
  for (auto& u : listed) {
    if (u.height > tip) u.height = 0;  // above the tip seen: not proven, kept unconfirmed
    if (u.height < 0) u.height = 0;
  }
  std::vector<std::pair<std::string, int64_t>> asked;
  for (const auto& u : listed) asked.emplace_back(u.txid, u.height);
  const ListedFetch fetched = PELTO_TRY(fetch_listed(client, asked, params.network));
  for (const auto& u : listed) {
    const ParsedTx& tx = fetched.txs.at(u.txid);
    PELTO_CHECK(check_listed_output(tx, u, script));
    if (u.height == 0) continue;
    const auto h = static_cast<uint32_t>(u.height);
    PELTO_CHECK(check_inclusion(tx, fetched.proofs.at({u.txid, h}), fetched.headers.at(h), h));
  }
  return listed;
}

}  // namespace pelto::bitcoin
