#include "features/inheritance/packet_reader.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <limits>

#include "features/inheritance/packet_markdown.h"
#include "host/files.h"
#include "util/json_read.h"
#include "util/text_decode.h"
#include "util/unicode.h"

namespace pelto {
namespace {

constexpr const char* kTooLarge = "that file is too large to be a packet";
constexpr const char* kNotText = "that file is not a text letter or packet";
constexpr const char* kNothingToImport =
    "this file has nothing Pelto can import. Use the simple letter or the JSON packet (the advanced Markdown packet "
    "is for reading).";
constexpr const char* kCutOff = "the machine-readable section of this letter is cut off";
constexpr const char* kUnreadable = "couldn't read the packet data: ";

enum class Need { Required, Defaulted, Optional };

struct ExpectedKey {
  std::string_view name;
  Need need;
};

// One pass over the packet's JSON text straight into the records. Positions in messages count from the
// start of the whole file, so a letter's block is located where the user sees it.
class PacketJsonReader {
 public:
  PacketJsonReader(std::string_view file, size_t begin, size_t end) : text_(file.substr(0, end)), pos_(begin) {}

  Result<Packet> read() {
    Packet packet;
    packet.generated_at.clear();
    packet.watch_only_notice.clear();
    skip_ws();
    if (!at('{')) return fail(fault("the packet data is not a JSON object"));
    if (!read_packet(packet)) return fail(error_);
    skip_ws();
    if (pos_ != text_.size()) return fail(fault("unexpected text after the packet"));
    return packet;
  }

 private:
  // ---- faults ----
  std::string where(size_t pos) const {
    size_t line = 1, column = 1;
    for (size_t i = 0; i < pos && i < text_.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(text_[i]);
      if (c == '\n') {
        ++line;
        column = 1;
      } else if ((c & 0xC0) != 0x80) {
        ++column;
      }
    }
    return " at line " + std::to_string(line) + ", column " + std::to_string(column);
  }
  std::string fault(const std::string& what) const { return kUnreadable + what + where(pos_); }
  bool fail_at(size_t pos, const std::string& what) {
    if (error_.empty()) error_ = kUnreadable + what + where(pos);
    return false;
  }
  bool fail_here(const std::string& what) { return fail_at(pos_, what); }
  static std::string quoted(std::string_view key) { return "\"" + std::string(key) + "\""; }

  // ---- tokens ----
  bool at(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
  void skip_ws() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      ++pos_;
    }
  }
  bool expect(char c, const char* what) {
    skip_ws();
    if (!at(c)) return fail_here(std::string("expected ") + what);
    ++pos_;
    return true;
  }
  bool literal(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return fail_here("expected a value");
    pos_ += word.size();
    return true;
  }
  bool at_null() {
    skip_ws();
    if (text_.substr(pos_, 4) != "null") return false;
    pos_ += 4;
    return true;
  }

  static int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }
  bool hex4(uint32_t& out) {
    out = 0;
    for (int i = 0; i < 4; ++i) {
      const int d = pos_ < text_.size() ? hex_digit(text_[pos_]) : -1;
      if (d < 0) return fail_here("invalid \\u escape in a string");
      out = out * 16 + static_cast<uint32_t>(d);
      ++pos_;
    }
    return true;
  }
  static void append_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  // A JSON string; the text is already known to be UTF-8.
  bool string(std::string& out) {
    skip_ws();
    if (!at('"')) return fail_here("expected a string");
    ++pos_;
    out.clear();
    while (true) {
      const size_t start = pos_;
      while (pos_ < text_.size() && text_[pos_] != '"' && text_[pos_] != '\\' &&
             static_cast<unsigned char>(text_[pos_]) >= 0x20)
        ++pos_;
      out.append(text_.substr(start, pos_ - start));
      if (pos_ >= text_.size()) return fail_here("a string is not closed");
      const char c = text_[pos_];
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c != '\\') return fail_here("a control character inside a string");
      if (++pos_ >= text_.size()) return fail_here("a string is not closed");
      const char e = text_[pos_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          uint32_t cp;
          if (!hex4(cp)) return false;
          if (cp >= 0xDC00 && cp <= 0xDFFF) return fail_here("a lone surrogate in a string");
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            uint32_t low;
            if (text_.substr(pos_, 2) != "\\u") return fail_here("a lone surrogate in a string");
            pos_ += 2;
            if (!hex4(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return fail_here("a lone surrogate in a string");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          append_utf8(out, cp);
          break;
        }
        default:
          return fail_here("invalid escape in a string");
      }
    }
  }

  // A JSON number token: its text, and whether it is written as a whole number (no fraction, no exponent).
  bool number(std::string_view& token, bool& whole) {
    skip_ws();
    const size_t start = pos_;
    auto digits = [&] {
      const size_t from = pos_;
      while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
      return pos_ - from;
    };
    if (at('-')) ++pos_;
    if (at('0')) {
      ++pos_;
    } else if (digits() == 0) {
      pos_ = start;
      return fail_here("expected a number");
    }
    whole = true;
    if (at('.')) {
      ++pos_;
      whole = false;
      if (digits() == 0) return fail_here("invalid number");
    }
    if (at('e') || at('E')) {
      ++pos_;
      whole = false;
      if (at('+') || at('-')) ++pos_;
      if (digits() == 0) return fail_here("invalid number");
    }
    token = text_.substr(start, pos_ - start);
    return true;
  }

  // Any value, read and dropped; nesting counts against the same limit.
  bool skip_value() {
    skip_ws();
    if (pos_ >= text_.size()) return fail_here("expected a value");
    const char c = text_[pos_];
    std::string scratch;
    if (c == '"') return string(scratch);
    if (c == 't') return literal("true");
    if (c == 'f') return literal("false");
    if (c == 'n') return literal("null");
    if (c == '{' || c == '[') {
      return items(c == '{' ? '}' : ']', [&] {
        if (c == '{' && !(string(scratch) && expect(':', "\":\""))) return false;
        return skip_value();
      });
    }
    std::string_view token;
    bool whole;
    if (!number(token, whole)) return false;
    double ignored;
    if (std::from_chars(token.data(), token.data() + token.size(), ignored).ec == std::errc::result_out_of_range)
      return fail_here("a number out of range");
    return true;
  }

  bool enter() {
    if (++depth_ > kMaxJsonDepth) return fail_here("nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels");
    return true;
  }

  // A list or object from its opening bracket (at the current position) to its `close`: one nesting level
  // deeper, each item read by `item`, items separated by commas.
  template <class F>
  bool items(char close, F&& item) {
    if (!enter()) return false;
    ++pos_;
    skip_ws();
    if (at(close)) {
      ++pos_;
      --depth_;
      return true;
    }
    while (true) {
      if (!item()) return false;
      skip_ws();
      if (at(',')) {
        ++pos_;
        continue;
      }
      if (at(close)) {
        ++pos_;
        --depth_;
        return true;
      }
      return fail_here(close == '}' ? "expected \",\" or \"}\"" : "expected \",\" or \"]\"");
    }
  }

  // ---- typed values of known keys ----
  bool text(std::string_view key, std::string& out) {
    skip_ws();
    if (!at('"')) return fail_here(quoted(key) + " must be a string");
    return string(out);
  }
  bool opt_text(std::string_view key, std::optional<std::string>& out) {
    if (at_null()) {
      out.reset();
      return true;
    }
    out.emplace();
    return text(key, *out);
  }
  bool flag(std::string_view key, bool& out) {
    skip_ws();
    if (text_.substr(pos_, 4) == "true") {
      pos_ += 4;
      out = true;
      return true;
    }
    if (text_.substr(pos_, 5) == "false") {
      pos_ += 5;
      out = false;
      return true;
    }
    return fail_here(quoted(key) + " must be true or false");
  }
  bool whole_number(std::string_view key, int64_t& out) {
    skip_ws();
    const size_t start = pos_;
    std::string_view token;
    bool whole = false;
    if (at('-') || (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9')) {
      if (!number(token, whole)) return false;
    }
    if (token.empty() || !whole) return fail_at(start, quoted(key) + " must be a whole number");
    if (std::from_chars(token.data(), token.data() + token.size(), out).ec != std::errc())
      return fail_at(start, quoted(key) + " is out of range");
    return true;
  }
  bool version(std::string_view key, uint32_t& out) {
    const size_t start = pos_;
    int64_t v = 0;
    if (!whole_number(key, v)) return false;
    if (v < 0 || v > std::numeric_limits<uint32_t>::max())
      return fail_at(start, quoted(key) + " must be a whole number from 0 to 4294967295");
    out = static_cast<uint32_t>(v);
    return true;
  }
  // Any number; null too, which the writer uses for a cost that is not a finite number.
  bool real(std::string_view key, double& out) {
    if (at_null()) {
      out = std::nan("");
      return true;
    }
    const size_t start = pos_;
    std::string_view token;
    bool whole;
    if (!(pos_ < text_.size() && (at('-') || (text_[pos_] >= '0' && text_[pos_] <= '9'))))
      return fail_here(quoted(key) + " must be a number");
    if (!number(token, whole)) return false;
    if (std::from_chars(token.data(), token.data() + token.size(), out).ec != std::errc())
      return fail_at(start, quoted(key) + " is out of range");
    return true;
  }
  template <class T, class F>
  bool list(std::string_view key, std::vector<T>& out, F&& element) {
    skip_ws();
    if (!at('[')) return fail_here(quoted(key) + " must be a list");
    out.clear();
    return items(']', [&] { return element(out.emplace_back()); });
  }
  bool text_list(std::string_view key, std::vector<std::string>& out) {
    return list(key, out, [&](std::string& s) { return text(key, s); });
  }

  // An object of one record: each known key read once by `member`, unknown keys skipped, then the first
  // missing required key in the record's order is a fault.
  template <size_t N>
  bool record(std::string_view name, const std::array<ExpectedKey, N>& keys,
              const std::function<bool(size_t)>& member) {
    skip_ws();
    if (!at('{')) return fail_here(quoted(name) + " must be an object");
    std::array<bool, N> seen{};
    std::string key;
    const bool read = items('}', [&] {
      skip_ws();
      const size_t key_pos = pos_;
      if (!string(key) || !expect(':', "\":\"")) return false;
      size_t index = N;
      for (size_t i = 0; i < N; ++i)
        if (keys[i].name == key) index = i;
      if (index == N) return skip_value();
      if (seen[index]) return fail_at(key_pos, "the key " + quoted(keys[index].name) + " is given twice");
      seen[index] = true;
      return member(index);
    });
    if (!read) return false;
    for (size_t i = 0; i < N; ++i)
      if (keys[i].need == Need::Required && !seen[i])
        return fail_at(pos_ - 1, quoted(name) + " is missing the key " + quoted(keys[i].name));
    return true;
  }

  // ---- the records ----
  bool read_cosigner(PacketCosigner& c) {
    static constexpr std::array<ExpectedKey, 5> keys = {{{"label", Need::Required},
                                                      {"xpub", Need::Required},
                                                      {"fingerprint", Need::Optional},
                                                      {"derivation_path", Need::Optional},
                                                      {"hardware_model", Need::Optional}}};
    return record("cosigner", keys, [&](size_t i) {
      switch (i) {
        case 0: return text(keys[i].name, c.label);
        case 1: return text(keys[i].name, c.xpub);
        case 2: return opt_text(keys[i].name, c.fingerprint);
        case 3: return opt_text(keys[i].name, c.derivation_path);
        default: return opt_text(keys[i].name, c.hardware_model);
      }
    });
  }
  bool read_multisig(PacketMultisig& m) {
    static constexpr std::array<ExpectedKey, 4> keys = {{{"threshold_m", Need::Required},
                                                      {"total_n", Need::Required},
                                                      {"script_type", Need::Required},
                                                      {"cosigners", Need::Required}}};
    return record("multisig", keys, [&](size_t i) {
      switch (i) {
        case 0: return whole_number(keys[i].name, m.threshold_m);
        case 1: return whole_number(keys[i].name, m.total_n);
        case 2: return text(keys[i].name, m.script_type);
        default: return list(keys[i].name, m.cosigners, [&](PacketCosigner& c) { return read_cosigner(c); });
      }
    });
  }
  bool read_snapshot(PacketSnapshot& s) {
    static constexpr std::array<ExpectedKey, 3> keys = {
        {{"balance_sats", Need::Required}, {"utxo_count", Need::Required}, {"as_of", Need::Required}}};
    return record("snapshot", keys, [&](size_t i) {
      switch (i) {
        case 0: return whole_number(keys[i].name, s.balance_sats);
        case 1: return whole_number(keys[i].name, s.utxo_count);
        default: return text(keys[i].name, s.as_of);
      }
    });
  }
  bool read_lot(PacketLot& l) {
    static constexpr std::array<ExpectedKey, 6> keys = {{{"txid", Need::Required},
                                                      {"vout", Need::Required},
                                                      {"amount_sats", Need::Required},
                                                      {"acquired_at", Need::Required},
                                                      {"cost_fiat", Need::Required},
                                                      {"note", Need::Optional}}};
    return record("cost_basis", keys, [&](size_t i) {
      switch (i) {
        case 0: return text(keys[i].name, l.txid);
        case 1: return whole_number(keys[i].name, l.vout);
        case 2: return whole_number(keys[i].name, l.amount_sats);
        case 3: return text(keys[i].name, l.acquired_at);
        case 4: return real(keys[i].name, l.cost_fiat);
        default: return opt_text(keys[i].name, l.note);
      }
    });
  }
  bool read_node(PacketNode& n) {
    static constexpr std::array<ExpectedKey, 8> keys = {{{"label", Need::Required},
                                                      {"kind", Need::Required},
                                                      {"host", Need::Required},
                                                      {"port", Need::Required},
                                                      {"use_tls", Need::Required},
                                                      {"use_tor", Need::Required},
                                                      {"cookie_path", Need::Optional},
                                                      {"is_default", Need::Required}}};
    return record("node", keys, [&](size_t i) {
      switch (i) {
        case 0: return text(keys[i].name, n.label);
        case 1: return text(keys[i].name, n.kind);
        case 2: return text(keys[i].name, n.host);
        case 3: return whole_number(keys[i].name, n.port);
        case 4: return flag(keys[i].name, n.use_tls);
        case 5: return flag(keys[i].name, n.use_tor);
        case 6: return opt_text(keys[i].name, n.cookie_path);
        default: return flag(keys[i].name, n.is_default);
      }
    });
  }
  bool read_wallet(PacketWallet& w) {
    static constexpr std::array<ExpectedKey, 19> keys = {{{"id", Need::Required},
                                                       {"name", Need::Required},
                                                       {"kind", Need::Required},
                                                       {"source_type", Need::Required},
                                                       {"network", Need::Required},
                                                       {"custody_type", Need::Defaulted},
                                                       {"archived", Need::Required},
                                                       {"master_fingerprint", Need::Optional},
                                                       {"derivation_path", Need::Optional},
                                                       {"descriptor", Need::Optional},
                                                       {"change_descriptor", Need::Optional},
                                                       {"xpub", Need::Optional},
                                                       {"multisig", Need::Optional},
                                                       {"addresses", Need::Defaulted},
                                                       {"heir_can_reconstruct", Need::Defaulted},
                                                       {"heir_warning", Need::Optional},
                                                       {"snapshot", Need::Optional},
                                                       {"cost_basis", Need::Defaulted},
                                                       {"note", Need::Optional}}};
    w.custody_type = "other";
    return record("wallet", keys, [&](size_t i) {
      const std::string_view k = keys[i].name;
      switch (i) {
        case 0: return text(k, w.id);
        case 1: return text(k, w.name);
        case 2: return text(k, w.kind);
        case 3: return text(k, w.source_type);
        case 4: return text(k, w.network);
        case 5: return text(k, w.custody_type);
        case 6: return flag(k, w.archived);
        case 7: return opt_text(k, w.master_fingerprint);
        case 8: return opt_text(k, w.derivation_path);
        case 9: return opt_text(k, w.descriptor);
        case 10: return opt_text(k, w.change_descriptor);
        case 11: return opt_text(k, w.xpub);
        case 12:
          if (at_null()) return true;
          return read_multisig(w.multisig.emplace());
        case 13: return text_list(k, w.addresses);
        case 14: return flag(k, w.heir_can_reconstruct);
        case 15: return opt_text(k, w.heir_warning);
        case 16:
          if (at_null()) return true;
          return read_snapshot(w.snapshot.emplace());
        case 17: return list(k, w.cost_basis, [&](PacketLot& l) { return read_lot(l); });
        default: return opt_text(k, w.note);
      }
    });
  }
  bool read_packet(Packet& p) {
    static constexpr std::array<ExpectedKey, 9> keys = {{{"format_version", Need::Required},
                                                      {"generated_at", Need::Defaulted},
                                                      {"watch_only_notice", Need::Defaulted},
                                                      {"wallets", Need::Required},
                                                      {"nodes", Need::Defaulted},
                                                      {"checklist", Need::Defaulted},
                                                      {"letter", Need::Optional},
                                                      {"review_by", Need::Optional},
                                                      {"review_note", Need::Optional}}};
    return record("packet", keys, [&](size_t i) {
      const std::string_view k = keys[i].name;
      switch (i) {
        case 0: return version(k, p.format_version);
        case 1: return text(k, p.generated_at);
        case 2: return text(k, p.watch_only_notice);
        case 3: return list(k, p.wallets, [&](PacketWallet& w) { return read_wallet(w); });
        case 4: return list(k, p.nodes, [&](PacketNode& n) { return read_node(n); });
        case 5: return text_list(k, p.checklist);
        case 6: return opt_text(k, p.letter);
        case 7: return opt_text(k, p.review_by);
        default: return opt_text(k, p.review_note);
      }
    });
  }

  std::string_view text_;
  size_t pos_;
  int depth_ = 0;
  std::string error_;
};

// Where the packet's JSON lies in the file: [begin, end), or the message why there is none.
Result<std::pair<size_t, size_t>> find_packet_json(std::string_view text) {
  const std::string_view trimmed = trim_white_space(text);
  // Trimming only removes from the front here when something is left.
  if (!trimmed.empty() && trimmed.front() == '{') {
    const size_t begin = static_cast<size_t>(trimmed.data() - text.data());
    return std::make_pair(begin, text.size());
  }
  const size_t marker = text.find(kPacketFenceMarker);
  if (marker == std::string_view::npos) return fail(kNothingToImport);
  const size_t after = marker + std::string_view(kPacketFenceMarker).size();
  const size_t close = text.find("\n```", after);
  if (close == std::string_view::npos) return fail(kCutOff);
  const std::string_view block = trim_white_space(text.substr(after, close - after));
  const size_t begin = block.empty() ? close : static_cast<size_t>(block.data() - text.data());
  return std::make_pair(begin, begin + block.size());
}

}  // namespace

Result<Packet> read_packet_text(std::string_view text) {
  if (!is_valid_utf8(text)) return fail(kNotText);
  const auto [begin, end] = PELTO_TRY(find_packet_json(text));
  Packet packet = PELTO_TRY(PacketJsonReader(text, begin, end).read());
  if (packet.format_version != 1 && packet.format_version != 2)
    return fail("unsupported packet version " + std::to_string(packet.format_version));
  return packet;
}

Result<Packet> read_packet_file(const ChosenFile& file) {
  const auto bytes = PELTO_TRY(read_file_limited(file, kMaxPacketFileBytes, kTooLarge));
  return read_packet_text(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace pelto
