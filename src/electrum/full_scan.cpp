#include "electrum/full_scan.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace pelto::bitcoin {
namespace {

constexpr int64_t kMaxMoney = int64_t{21'000'000} * 100'000'000;
constexpr uint32_t kLatestBlocks = 10;  // the window of recent headers compared before and after the scan

using Digest = std::array<uint8_t, 32>;

Digest sha256(const uint8_t* data, size_t size) {
  Digest out{};
  SHA256(data, size, out.data());
  return out;
}

Digest sha256d(const uint8_t* data, size_t size) {
  Digest once = sha256(data, size);
  return sha256(once.data(), once.size());
}

std::string hex(const uint8_t* data, size_t size) {
  static const char* kDigits = "0123456789abcdef";
  std::string out(size * 2, '0');
  for (size_t i = 0; i < size; ++i) {
    out[2 * i] = kDigits[data[i] >> 4];
    out[2 * i + 1] = kDigits[data[i] & 15];
  }
  return out;
}

std::string reversed_hex(Digest d) {
  std::reverse(d.begin(), d.end());
  return hex(d.data(), d.size());
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool unhex(std::string_view text, ScanBytes& out) {
  if (text.size() % 2 != 0) return false;
  out.resize(text.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) {
    int hi = hex_value(text[2 * i]), lo = hex_value(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  return true;
}

bool is_txid_text(const std::string& s) {
  return s.size() == 64 && std::all_of(s.begin(), s.end(), [](char c) { return hex_value(c) >= 0; });
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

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

struct HistoryEntry {
  std::string txid;
  int64_t height = 0;
};

Result<std::vector<HistoryEntry>> read_history(const Json& answer) {
  if (!answer.is_array()) return fail("history is not a list");
  std::vector<HistoryEntry> out;
  out.reserve(answer.size());
  for (const auto& e : answer) {
    if (!e.is_object() || !e.contains("tx_hash") || !e["tx_hash"].is_string() || !e.contains("height") ||
        !e["height"].is_number_integer())
      return fail("malformed history entry");
    std::string txid = lower(e["tx_hash"].get<std::string>());
    if (!is_txid_text(txid)) return fail("malformed transaction hash in history");
    int64_t h = e["height"].get<int64_t>();
    if (h > int64_t{0xffffffff}) return fail("history height out of range");
    out.push_back({std::move(txid), h});
  }
  return out;
}

struct Header {
  std::string hash;
  int64_t time = 0;
};

Result<Header> read_header(const ScanBytes& raw) {
  if (raw.size() != 80) return fail("block header of wrong size");
  Header h;
  h.hash = reversed_hex(sha256d(raw.data(), raw.size()));
  h.time = int64_t(raw[68]) | int64_t(raw[69]) << 8 | int64_t(raw[70]) << 16 | int64_t(raw[71]) << 24;
  return h;
}

Result<Header> read_header_hex(const Json& answer) {
  if (!answer.is_string()) return fail("block header is not text");
  ScanBytes raw;
  if (!unhex(answer.get<std::string>(), raw)) return fail("block header is not hexadecimal");
  return read_header(raw);
}

// Headers of consecutive heights from "blockchain.block.headers".
Result<std::vector<Header>> read_headers(const Json& answer) {
  if (!answer.is_object() || !answer.contains("hex") || !answer["hex"].is_string())
    return fail("malformed block headers");
  ScanBytes raw;
  if (!unhex(answer["hex"].get<std::string>(), raw) || raw.size() % 80 != 0) return fail("malformed block headers");
  std::vector<Header> out;
  for (size_t at = 0; at < raw.size(); at += 80) {
    out.push_back(PELTO_TRY(read_header(ScanBytes(raw.begin() + static_cast<long>(at), raw.begin() + static_cast<long>(at + 80)))));
  }
  return out;
}

std::string prev_txid_text(const ScanInput& in) {
  Digest d;
  std::copy(in.prev_txid.begin(), in.prev_txid.end(), d.begin());
  return reversed_hex(d);
}

// The state of one keychain's walk.
struct KeychainWalk {
  ScriptAt script_at;
  std::map<uint32_t, Result<ScanBytes>> derived;  // scripts derived ahead, while a round trip runs
  uint32_t next = 0;  // first index not yet asked for
  std::optional<uint32_t> last_used;
  bool done = false;
  bool active(uint32_t stop_gap) const {
    if (done) return false;
    int64_t unused_run = int64_t(next) - 1 - (last_used ? int64_t(*last_used) : -1);
    return unused_run < stop_gap;
  }
};

struct Tracked {
  ParsedTx tx;
  int64_t history_height = 0;  // as last reported by a history
  uint64_t seen = 0;           // order of the last report (later reports win among unconfirmed)
};

}  // namespace

std::string electrum_script_hash(const ScanBytes& script) {
  return reversed_hex(sha256(script.data(), script.size()));
}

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
    if (out.value < 0 || out.value > kMaxMoney || (total += out.value) > kMaxMoney)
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
  tx.txid = reversed_hex(sha256d(stripped.data(), stripped.size()));
  const auto& first = tx.inputs.front();
  tx.coinbase = tx.inputs.size() == 1 && first.prev_vout == 0xffffffff &&
                std::all_of(first.prev_txid.begin(), first.prev_txid.end(), [](uint8_t b) { return b == 0; });
  return tx;
}

Result<ScanResult> full_scan(rpc::ElectrumClient& client, const std::vector<ScriptAt>& keychains,
                             const ScanParams& params, ScanFailure* failure) {
  auto scan_error = [&](std::string message) {
    if (failure) *failure = {ScanFailure::Kind::Scan, message};
    return fail(std::move(message));
  };
  using rpc::ElectrumRequest;

  std::vector<KeychainWalk> walks;
  for (const auto& k : keychains) walks.push_back(KeychainWalk{k});
  std::unordered_map<std::string, std::pair<int, uint32_t>> owned;  // script bytes -> keychain, index
  std::map<std::string, Tracked> txs;                                 // every transaction of a history
  std::unordered_map<std::string, ParsedTx> parents;                  // previous transactions
  std::unordered_set<std::string> requested, requested_parents, refused;
  std::set<uint32_t> requested_headers;
  // Work found by the last round's answers, asked for in the next round.
  std::vector<std::string> new_txids, fetched;
  std::set<int64_t> new_heights;
  std::map<uint32_t, Header> headers;  // anchor heights and the latest-blocks window
  std::map<uint32_t, std::string> first_window;
  std::optional<uint32_t> tip;
  std::string tip_hash;
  bool window_asked = false, recheck_asked = false, recheck_done = false;
  uint32_t changed_from = UINT32_MAX;  // lowest height replaced while the scan ran
  uint64_t order = 0;

  // What each request of a round is for.
  enum class Kind { Tip, Genesis, History, Tx, Parent, Header, Window, Recheck };
  struct Pending {
    Kind kind;
    int keychain = 0;
    uint32_t index = 0;
    std::string txid;
  };

  for (bool first_round = true;; first_round = false) {
    std::vector<ElectrumRequest> reqs;
    std::vector<Pending> what;
    auto ask = [&](ElectrumRequest r, Pending p) {
      reqs.push_back(std::move(r));
      what.push_back(std::move(p));
    };
    if (first_round) {
      ask({"blockchain.headers.subscribe", Json::array()}, {Kind::Tip});
      ask({"blockchain.block.header", Json::array({0})}, {Kind::Genesis});
    }
    bool histories_open = false;
    for (size_t k = 0; k < walks.size(); ++k) {
      auto& w = walks[k];
      if (!w.active(params.stop_gap)) {
        w.done = true;
        continue;
      }
      histories_open = true;
      for (uint32_t i = w.next; i < w.next + params.batch_size; ++i) {
        auto ahead = w.derived.find(i);
        auto script = ahead != w.derived.end() ? std::move(ahead->second) : w.script_at(i);
        if (ahead != w.derived.end()) w.derived.erase(ahead);
        if (!script) return scan_error(script.error());
        owned.emplace(std::string(script->begin(), script->end()), std::make_pair(static_cast<int>(k), i));
        ask({"blockchain.scripthash.get_history", Json::array({electrum_script_hash(*script)})},
            {Kind::History, static_cast<int>(k), i});
      }
      w.next += params.batch_size;
    }
    for (const auto& txid : new_txids) {
      if (!requested.insert(txid).second) continue;
      auto known = parents.find(txid);
      if (known != parents.end()) {
        txs[txid].tx = known->second;
      } else {
        ask({"blockchain.transaction.get", Json::array({txid})}, {Kind::Tx, 0, 0, txid});
      }
    }
    new_txids.clear();
    for (const auto& txid : fetched) {
      const ParsedTx& tx = txs[txid].tx;
      if (tx.coinbase) continue;
      for (const auto& in : tx.inputs) {
        std::string prev = prev_txid_text(in);
        if (txs.count(prev) || !requested_parents.insert(prev).second) continue;
        ask({"blockchain.transaction.get", Json::array({prev})}, {Kind::Parent, 0, 0, prev});
      }
    }
    fetched.clear();
    if (tip) {
      const uint32_t low = *tip + 1 > kLatestBlocks ? *tip + 1 - kLatestBlocks : 0;
      if (!window_asked) {
        window_asked = true;
        ask({"blockchain.block.headers", Json::array({low, *tip - low + 1})}, {Kind::Window, 0, low});
      }
      for (int64_t height : new_heights) {
        if (height <= 0 || height > *tip) continue;
        uint32_t h = static_cast<uint32_t>(height);
        if (h >= low || headers.count(h) || !requested_headers.insert(h).second) continue;
        ask({"blockchain.block.header", Json::array({h})}, {Kind::Header, 0, h});
      }
      new_heights.clear();
      if (!histories_open && !recheck_asked && !first_round) {
        recheck_asked = true;
        ask({"blockchain.block.headers", Json::array({low, *tip - low + 1})}, {Kind::Recheck, 0, low});
      }
    }
    if (reqs.empty()) break;

    // While the answers travel, derive the scripts the next batch of each keychain may need.
    auto derive_ahead = [&] {
      for (auto& w : walks) {
        if (w.done) continue;
        for (uint32_t i = w.next; i < w.next + params.batch_size; ++i) w.derived.emplace(i, w.script_at(i));
      }
    };
    auto answers = client.batch(reqs, derive_ahead);
    if (!answers) return scan_error(answers.error());
    for (size_t i = 0; i < reqs.size(); ++i) {
      const Pending& p = what[i];
      auto& a = (*answers)[i];
      if (!a) {
        if (p.kind == Kind::Parent) {
          refused.insert(p.txid);
          continue;
        }
        return scan_error(reqs[i].method + " failed: " + a.error());
      }
      const Json& v = *a;
      switch (p.kind) {
        case Kind::Tip: {
          if (!v.is_object() || !v.contains("height") || !v["height"].is_number_unsigned() || !v.contains("hex"))
            return scan_error("malformed chain tip");
          uint64_t h = v["height"].get<uint64_t>();
          if (h > 0xffffffffu) return scan_error("chain tip out of range");
          auto head = read_header_hex(v["hex"]);
          if (!head) return scan_error(head.error());
          tip = static_cast<uint32_t>(h);
          tip_hash = head->hash;
          break;
        }
        case Kind::Genesis: {
          auto head = read_header_hex(v);
          if (!head) return scan_error(head.error());
          if (head->hash != params.genesis_hash) {
            std::string message = "the server follows another chain (genesis " + head->hash + ")";
            if (failure) *failure = {ScanFailure::Kind::CannotConnect, message};
            return fail(message);
          }
          break;
        }
        case Kind::History: {
          auto entries = read_history(v);
          if (!entries) return scan_error(entries.error());
          if (!entries->empty()) {
            auto& w = walks[static_cast<size_t>(p.keychain)];
            if (!w.last_used || *w.last_used < p.index) w.last_used = p.index;
          }
          for (auto& e : *entries) {
            auto [it, inserted] = txs.try_emplace(e.txid);
            if (inserted) new_txids.push_back(e.txid);
            if (inserted || it->second.history_height != e.height) new_heights.insert(e.height);
            it->second.history_height = e.height;
            it->second.seen = ++order;
          }
          break;
        }
        case Kind::Tx:
        case Kind::Parent: {
          if (!v.is_string()) return scan_error("transaction " + p.txid + " is not text");
          ScanBytes raw;
          if (!unhex(v.get<std::string>(), raw)) return scan_error("transaction " + p.txid + " is not hexadecimal");
          auto parsed = parse_transaction(raw);
          if (!parsed) return scan_error("transaction " + p.txid + ": " + parsed.error());
          if (parsed->txid != p.txid) return scan_error("the server sent another transaction than " + p.txid);
          if (p.kind == Kind::Tx) {
            txs[p.txid].tx = std::move(*parsed);
            fetched.push_back(p.txid);
          } else {
            parents.emplace(p.txid, std::move(*parsed));
          }
          break;
        }
        case Kind::Header: {
          auto head = read_header_hex(v);
          if (!head) return scan_error(head.error());
          headers[p.index] = *head;
          break;
        }
        case Kind::Window:
        case Kind::Recheck: {
          auto list = read_headers(v);
          if (!list) return scan_error(list.error());
          for (size_t n = 0; n < list->size(); ++n) {
            uint32_t h = p.index + static_cast<uint32_t>(n);
            if (h > *tip) break;
            const std::string& hash = (*list)[n].hash;
            if (p.kind == Kind::Window) {
              first_window[h] = hash;
              headers[h] = (*list)[n];
              if (h == *tip && hash != tip_hash) changed_from = std::min(changed_from, h);
            } else {
              auto before = first_window.find(h);
              if ((before != first_window.end() && before->second != hash) || (h == *tip && hash != tip_hash))
                changed_from = std::min(changed_from, h);
            }
          }
          if (p.kind == Kind::Recheck) recheck_done = true;
          break;
        }
      }
    }
  }
  if (!tip) return scan_error("no chain tip");
  (void)recheck_done;

  // Transactions whose history came in after their fetch was asked for have been fetched by now; any
  // still empty means the server listed a transaction it did not send.
  for (auto& [txid, t] : txs) {
    if (t.tx.txid.empty()) return scan_error("the server did not send transaction " + txid);
  }

  auto confirmed_height = [&](const Tracked& t) -> std::optional<uint32_t> {
    if (t.history_height <= 0 || t.history_height > *tip) return std::nullopt;
    auto h = static_cast<uint32_t>(t.history_height);
    if (h >= changed_from) return std::nullopt;
    return h;
  };

  // Canonical set: confirmed transactions first (lowest height first), then unconfirmed ones, the most
  // recently reported first; a transaction that spends an output already spent by an accepted one is
  // dropped, and so is everything that descends from a dropped transaction.
  std::vector<const Tracked*> order_list;
  for (auto& [txid, t] : txs) order_list.push_back(&t);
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
      const auto& tx = txs[*it].tx;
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
  std::set<std::pair<std::string, uint32_t>> canonical_spends;
  for (const auto& id : accepted) {
    const auto& tx = txs[id].tx;
    if (tx.coinbase) continue;
    for (const auto& in : tx.inputs) canonical_spends.insert({prev_txid_text(in), in.prev_vout});
  }

  auto find_tx = [&](const std::string& id) -> const ParsedTx* {
    auto t = txs.find(id);
    if (t != txs.end()) return &t->second.tx;
    auto p = parents.find(id);
    return p != parents.end() ? &p->second : nullptr;
  };

  ScanResult result;
  result.tip_height = *tip;
  for (size_t k = 0; k < walks.size() && k < 2; ++k) result.last_used[k] = walks[k].last_used;
  __int128 balance = 0;
  for (const auto& id : accepted) {
    const Tracked& t = txs[id];
    ScanTx out;
    out.txid = id;
    out.coinbase = t.tx.coinbase;
    out.inputs = t.tx.inputs;
    out.outputs = t.tx.outputs;
    out.height = confirmed_height(t);
    if (out.height) {
      auto h = headers.find(*out.height);
      if (h != headers.end()) out.block_time = h->second.time;
    }
    __int128 in_total = 0, sent = 0;
    bool all_known = true;
    if (!t.tx.coinbase) {
      for (const auto& in : t.tx.inputs) {
        const std::string prev = prev_txid_text(in);
        const ParsedTx* p = find_tx(prev);
        if (!p || in.prev_vout >= p->outputs.size() || refused.count(prev)) {
          all_known = false;
          continue;
        }
        const auto& prev_out = p->outputs[in.prev_vout];
        in_total += prev_out.value;
        if (owned.count(std::string(prev_out.script.begin(), prev_out.script.end()))) sent += prev_out.value;
      }
    }
    __int128 out_total = 0;
    for (uint32_t n = 0; n < t.tx.outputs.size(); ++n) {
      const auto& o = t.tx.outputs[n];
      out_total += o.value;
      auto who = owned.find(std::string(o.script.begin(), o.script.end()));
      if (who == owned.end()) continue;
      out.received += o.value;
      OwnedOutput mine{id, n, o.value, o.script, who->second.first, who->second.second, out.height,
                       canonical_spends.count({id, n}) > 0};
      if (!mine.spent) balance += o.value;
      result.outputs.push_back(std::move(mine));
    }
    out.sent = static_cast<int64_t>(std::min<__int128>(sent, INT64_MAX));
    if (t.tx.coinbase) {
      out.fee = 0;
    } else if (all_known && in_total >= out_total) {
      out.fee = static_cast<int64_t>(in_total - out_total);
    }
    if (out.sent == 0 && out.received == 0) continue;  // not the wallet's after all
    result.transactions.push_back(std::move(out));
  }
  result.balance = static_cast<int64_t>(std::min<__int128>(balance, INT64_MAX));
  return result;
}

}  // namespace pelto::bitcoin
