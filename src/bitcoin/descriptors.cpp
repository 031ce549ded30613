/*
 * Parses output descriptor text into a Descriptor, writes it back with a checksum, splits
 * multipath keys into separate descriptors, and derives each output's scripts, keys and address at
 * an index. parse_descriptor screens the text and verifies the checksum, then drives a Parser
 * through parse_body, parse_key and parse_tree. Keys keep a cached unhardened derivation in
 * `prepared`, and a taproot tree is stored as flat node and leaf vectors linked by index, with the
 * root at 0. Derivation runs derive_at, then key_at, then derive_script or derive_taproot. Keys
 * still holding a multipath step are refused there, so split_multipath must come first.
 */
#include "bitcoin/descriptors.h"

#include <algorithm>
#include <cstring>

#include "bitcoin/address.h"
#include "bitcoin/base58.h"
#include "bitcoin/private_key_prefixes.h"
#include "bitcoin/secret_screen.h"

namespace pelto::bitcoin {
namespace {

// A character's position in this set feeds the checksum, so the order of the characters matters.
constexpr std::string_view kInputCharset =
    "0123456789()[],'/*abcdefgh@:$%{}IJKLMNOPQRSTUVWXYZ&+-.;<=>?!^_|~ijklmnopqrstuvwxyzABCDEFGH`#\"\\ ";
constexpr std::string_view kChecksumCharset = "qpzry9x8gf2tvdw0s3jn54khce6mua7l";
constexpr size_t kMaxDescriptorLength = 65536;  // far beyond any real descriptor; bounds the work a paste can cause
constexpr int kMaxTreeDepth = 128;
constexpr size_t kMaxMultiKeys = 20;
constexpr size_t kMaxShMultiKeys = 15;
constexpr size_t kMaxMultiAKeys = 999;
constexpr size_t kMaxScriptElementSize = 520;

constexpr const char* kHardenedStep = "hardened child step in bip32 path";
constexpr const char* kMultipleKeys = "multiple existing keys";

// Same scheme as the bech32 polymod, but with a 40-bit state and an eight-symbol checksum.
uint64_t polymod(const std::vector<uint8_t>& symbols) {
  static constexpr uint64_t kGen[5] = {0xf5dee51989, 0xa9fdca3312, 0x1bab10e32d, 0x3706b1677a, 0x644d626ffd};
  uint64_t chk = 1;
  for (uint8_t v : symbols) {
    uint64_t top = chk >> 35;
    chk = ((chk & 0x7ffffffff) << 5) ^ v;
    for (int i = 0; i < 5; ++i)
      if ((top >> i) & 1) chk ^= kGen[i];
  }
  return chk;
}

// Where a key stands decides which key forms it may take.
enum class Context { Legacy, Segwit, Taproot };

// Reads the body left to right. pos is a 0-based index into text, and messages report it plus one.
struct Parser {
  std::string_view text;
  size_t pos = 0;
  size_t key_number = 0;  // keys are named by their position in messages, never by their text

  bool at_end() const { return pos >= text.size(); }
  // Returning '\0' at the end means consume and expect simply fail there without reading past the
  // text.
  char peek() const { return at_end() ? '\0' : text[pos]; }

  bool consume(char c) {
    if (peek() != c) return false;
    ++pos;
    return true;
  }

  Status expect(char c) {
    if (consume(c)) return {};
    if (at_end()) return fail("the descriptor ends too early");
    return fail(std::string("expected '") + c + "' at position " + std::to_string(pos + 1));
  }

  // The name of a script expression: lower-case letters and "_" before "(".
  std::string_view read_name() {
    size_t start = pos;
    while (!at_end() && ((text[pos] >= 'a' && text[pos] <= 'z') || text[pos] == '_')) ++pos;
    return text.substr(start, pos - start);
  }

  // A key's text runs up to the next ",", ")" or "}".
  std::string_view read_key_text() {
    size_t start = pos;
    while (!at_end() && text[pos] != ',' && text[pos] != ')' && text[pos] != '}') ++pos;
    return text.substr(start, pos - start);
  }
};

std::string key_name(size_t n) { return "key " + std::to_string(n); }

// Sets apostrophe only for a hardened step, to whether its marker was "'" rather than "h". The
// last hardened marker read for a key decides how write_key writes all of that key's hardened
// steps.
Result<uint32_t> parse_step(std::string_view step, bool& apostrophe) {
  if (!step.empty() && (step.back() == '\'' || step.back() == 'h')) apostrophe = step.back() == '\'';
  return parse_child_number(step);
}

bool is_hex(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

// Derives the extended key along its steps when that is possible now; fails only when the path is longer
// than BIP 32 allows.
Status prepare_key(KeyExpr& key) {
  // Cleared first so that a key with a multipath or hardened step never keeps a stale derivation;
  // split_multipath calls this again after filling in a branch.
  key.prepared.reset();
  if (key.format != KeyFormat::Extended) return {};
  // The depth a fully derived key would reach: the xpub's depth, one per step, and one more for a
  // wildcard. Example: depth 3 with steps 0/5 and "*" reaches 6.
  size_t depth = key.xpub.depth + key.steps.size() + (key.wildcard != Wildcard::None ? 1 : 0);
  if (depth > 255) return fail("a derivation path is longer than 255 steps");
  // Multipath and hardened steps cannot be derived yet. prepared stays empty, and check_key
  // refuses such a key at derivation time.
  if (key.multipath_at) return {};
  for (uint32_t s : key.steps)
    if (s & kHardened) return {};
  ExtPubKey k = key.xpub;
  for (uint32_t s : key.steps) {
    auto child = derive_child(k, s);
    if (!child) return child.take_error();
    k = *child;
  }
  key.prepared = k;
  return {};
}

// Turns one key's text, already cut by read_key_text, into a KeyExpr. The text is an optional
// "[fingerprint/path]" origin, then either a hex public key or a Base58Check xpub or tpub followed
// by steps, at most one multipath step and a final wildcard. `ctx` decides whether x-only and
// uncompressed keys are allowed. Messages name the key by its number, never by its text.
Result<KeyExpr> parse_key(std::string_view text, Context ctx, size_t number) {
  const std::string name = key_name(number);
  KeyExpr key;
  if (text.empty()) return fail(name + " is missing");
  if (text[0] == '[') {
    size_t close = text.find(']');
    if (close == std::string_view::npos) return fail(name + ": the key origin has no closing ']'");
    std::string_view origin = text.substr(1, close - 1);
    text.remove_prefix(close + 1);
    size_t slash = origin.find('/');
    // With no '/', substr(0, npos) takes the whole origin as the fingerprint and the loop below
    // does not run.
    std::string_view fp = origin.substr(0, slash);
    Bytes fp_bytes;
    if (fp.size() != 8 || !from_hex(fp, fp_bytes))
      return fail(name + ": the origin fingerprint must be exactly 8 hex characters");
    KeyOrigin o;
    std::copy(fp_bytes.begin(), fp_bytes.end(), o.fingerprint.begin());
    // Each pass reads the step between this '/' and the next one. An empty step, from a doubled or
    // trailing '/', fails in parse_child_number.
    while (slash != std::string_view::npos) {
      size_t start = slash + 1;
      slash = origin.find('/', start);
      auto step = parse_step(origin.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start),
                             key.apostrophe);
      if (!step) return fail(name + ": origin path: " + step.error());
      o.path.push_back(*step);
    }
    key.origin = std::move(o);
  }
  if (text.empty()) return fail(name + " is missing after its origin");
  size_t slash = text.find('/');
  std::string_view body = text.substr(0, slash);
  std::string_view rest = slash == std::string_view::npos ? std::string_view{} : text.substr(slash);

  // 64, 66 and 130 hex characters are 32-byte x-only, 33-byte compressed and 65-byte uncompressed
  // keys. Any other text is tried as Base58Check.
  if (is_hex(body) && (body.size() == 66 || body.size() == 130 || body.size() == 64)) {
    if (!rest.empty()) return fail(name + ": a plain public key cannot have derivation steps");
    from_hex(body, key.pubkey);
    if (body.size() == 64) {
      if (ctx != Context::Taproot) return fail(name + ": x-only keys are only allowed inside tr()");
      if (!is_valid_xonly(key.pubkey)) return fail(name + " is not a valid public key");
      key.format = KeyFormat::XOnly;
    } else {
      if (!is_valid_pubkey(key.pubkey)) return fail(name + " is not a valid public key");
      key.format = body.size() == 66 ? KeyFormat::Compressed : KeyFormat::Uncompressed;
      if (key.format == KeyFormat::Uncompressed && ctx != Context::Legacy)
        return fail(name + ": uncompressed keys are not allowed in segwit or taproot scripts");
    }
    return key;
  }

  auto payload = base58check_decode(body);
  if (!payload) return fail(name + " is not a valid public key");
  const Bytes& p = *payload;
  // A payload with a WIF length and version is a private key, so it gets the shared private-key
  // refusal instead of "not a valid public key".
  if ((p.size() == kWifPayloadBytes || p.size() == kCompressedWifPayloadBytes) && is_wif_version(p[0]))
    return fail(kPrivateKeyMaterialMessage);
  if (p.size() != 78) return fail(name + " is not a valid public key");
  const uint32_t version = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
  // Byte 45 is the first key byte; zero there marks a private key whatever the version says.
  if (is_extended_private_version(version) || p[45] == 0) return fail(kPrivateKeyMaterialMessage);
  if (version != kXpubVersion && version != kTpubVersion)
    return fail(name + ": only xpub and tpub extended keys are accepted in descriptors");
  auto xpub = parse_ext_pubkey_bytes(p);
  if (!xpub) return fail(name + ": " + xpub.error());
  key.format = KeyFormat::Extended;
  key.xpub = *xpub;

  // Derivation steps: numbers, at most one multipath step, and a wildcard at the end.
  while (!rest.empty()) {
    // rest always starts at a '/', because it is cut there each time.
    rest.remove_prefix(1);  // the "/"
    size_t next = rest.find('/');
    std::string_view step = rest.substr(0, next);
    rest = next == std::string_view::npos ? std::string_view{} : rest.substr(next);
    // Checked at the top of each later step, so any step after a wildcard fails.
    if (key.wildcard != Wildcard::None) return fail(name + ": the wildcard must be the last step");
    if (step == "*") {
      key.wildcard = Wildcard::Unhardened;
    } else if (step == "*'" || step == "*h") {
      key.wildcard = Wildcard::Hardened;
      key.apostrophe = step.back() == '\'';
    } else if (!step.empty() && step.front() == '<') {
      if (key.multipath_at) return fail(name + ": a key can have only one multipath step");
      if (step.size() < 2 || step.back() != '>') return fail(name + ": a multipath step must end in '>'");
      std::string_view list = step.substr(1, step.size() - 2);
      for (size_t start = 0;;) {
        size_t semi = list.find(';', start);
        auto v = parse_step(list.substr(start, semi == std::string_view::npos ? std::string_view::npos : semi - start),
                            key.apostrophe);
        if (!v) return fail(name + ": multipath step: " + v.error());
        if (std::find(key.multipath.begin(), key.multipath.end(), *v) != key.multipath.end())
          return fail(name + ": a multipath step repeats a value");
        key.multipath.push_back(*v);
        if (semi == std::string_view::npos) break;
        start = semi + 1;
      }
      if (key.multipath.size() < 2) return fail(name + ": a multipath step needs at least two values");
      // The multipath step keeps its place in `steps` as a placeholder 0, with multipath_at
      // pointing at it; split_multipath later writes each branch's value into that slot.
      key.multipath_at = key.steps.size();
      key.steps.push_back(0);
    } else {
      auto v = parse_step(step, key.apostrophe);
      if (!v) return fail(name + ": derivation path: " + v.error());
      key.steps.push_back(*v);
    }
  }
  // Derives along the fixed steps now, so a later derivation at an index only has the wildcard
  // step left to do.
  PELTO_CHECK(prepare_key(key));
  return key;
}

// key_number counts keys across the whole descriptor in the order they appear, starting at 1, and
// that order matches for_each_key.
Result<KeyExpr> parse_key_arg(Parser& ps, Context ctx) {
  return parse_key(ps.read_key_text(), ctx, ++ps.key_number);
}

// Stops at 100000 so that the digit loop cannot overflow. The bound against the number of keys is
// checked by the caller.
Result<uint32_t> parse_threshold(Parser& ps) {
  size_t start = ps.pos;
  uint64_t v = 0;
  while (!ps.at_end() && ps.peek() >= '0' && ps.peek() <= '9') {
    v = v * 10 + uint64_t(ps.peek() - '0');
    if (v > 100000) return fail("the multisig threshold is too large");
    ++ps.pos;
  }
  if (ps.pos == start) return fail("a multisig expression must begin with its threshold");
  return static_cast<uint32_t>(v);
}

// multi(k,KEY,...), sortedmulti, multi_a, sortedmulti_a after the name and "(": reads up to ")".
Result<ScriptExpr> parse_multi_args(Parser& ps, ScriptKind kind, Context ctx, size_t max_keys, const char* where) {
  ScriptExpr s;
  s.kind = kind;
  s.threshold = PELTO_TRY(parse_threshold(ps));
  while (ps.consume(',')) s.keys.push_back(PELTO_TRY(parse_key_arg(ps, ctx)));
  PELTO_CHECK(ps.expect(')'));
  if (s.keys.empty()) return fail("a multisig expression needs at least one key");
  if (s.threshold < 1 || s.threshold > s.keys.size())
    return fail("the multisig threshold must be between 1 and the number of keys");
  // Limits are 15 keys inside plain sh(), 20 inside wsh() and 999 for multi_a.
  if (s.keys.size() > max_keys)
    return fail(std::string("too many keys in ") + where + ": at most " + std::to_string(max_keys));
  return s;
}

// The script inside sh() or wsh(): one of the allowed names, parsed up to its ")".
Result<ScriptExpr> parse_inner_script(Parser& ps, bool inside_sh_only) {
  const char* refusal = inside_sh_only ? "sh() takes wpkh, wsh, multi or sortedmulti here"
                                       : "wsh() takes multi, sortedmulti, pk or pkh here";
  std::string_view name = ps.read_name();
  // A name without '(' after it, including an empty name, fails with the list of accepted names.
  if (!ps.consume('(')) return fail(refusal);
  // Keys inside plain sh() are legacy, so uncompressed keys are allowed there; inside wsh() they
  // are segwit and must be compressed.
  Context ctx = inside_sh_only ? Context::Legacy : Context::Segwit;
  const char* where = inside_sh_only ? "sh()" : "wsh()";
  size_t max = inside_sh_only ? kMaxShMultiKeys : kMaxMultiKeys;
  if (name == "multi") return parse_multi_args(ps, ScriptKind::Multi, ctx, max, where);
  if (name == "sortedmulti") return parse_multi_args(ps, ScriptKind::SortedMulti, ctx, max, where);
  if (!inside_sh_only && (name == "pk" || name == "pkh")) {
    ScriptExpr s;
    s.kind = name == "pk" ? ScriptKind::Pk : ScriptKind::Pkh;
    s.keys.push_back(PELTO_TRY(parse_key_arg(ps, ctx)));
    PELTO_CHECK(ps.expect(')'));
    return s;
  }
  return fail(refusal);
}

// Returns the index of the node it parsed. The node is pushed before its children, so the root is
// index 0 and a parent's index is below its children's. A node is either "{left,right}" with both
// halves parsed recursively, or a leaf script whose index into d.leaves is stored in it.
Result<int> parse_tree(Parser& ps, Descriptor& d, int depth) {
  // The root is parsed at depth 1, so a leaf can lie below at most 127 branch nodes.
  if (depth > kMaxTreeDepth) return fail("the script tree is deeper than 128 levels");
  int node = static_cast<int>(d.tree.size());
  // The recursive calls may reallocate d.tree, so the node is written through d.tree[node]
  // afterwards instead of through a reference held across them.
  d.tree.push_back({});
  if (ps.consume('{')) {
    int left = PELTO_TRY(parse_tree(ps, d, depth + 1));
    PELTO_CHECK(ps.expect(','));
    int right = PELTO_TRY(parse_tree(ps, d, depth + 1));
    PELTO_CHECK(ps.expect('}'));
    d.tree[node].left = left;
    d.tree[node].right = right;
    return node;
  }
  std::string_view name = ps.read_name();
  PELTO_CHECK(ps.expect('('));
  ScriptExpr s;
  if (name == "pk") {
    s.kind = ScriptKind::Pk;
    s.keys.push_back(PELTO_TRY(parse_key_arg(ps, Context::Taproot)));
    PELTO_CHECK(ps.expect(')'));
  } else if (name == "multi_a" || name == "sortedmulti_a") {
    s = PELTO_TRY(parse_multi_args(ps, name == "multi_a" ? ScriptKind::MultiA : ScriptKind::SortedMultiA,
                                   Context::Taproot, kMaxMultiAKeys, "multi_a()"));
  } else {
    return fail("a tr() script leaf must be pk, multi_a or sortedmulti_a");
  }
  d.tree[node].leaf = static_cast<int>(d.leaves.size());
  d.leaves.push_back(std::move(s));
  return node;
}

const char* unsupported_message(std::string_view name) {
  if (name == "combo") return "combo() descriptors are not supported";
  if (name == "raw") return "raw() descriptors are not supported";
  if (name == "addr") return "addr() descriptors are not supported";
  if (name == "rawtr") return "rawtr() descriptors are not supported";
  if (name == "pk") return "a bare pk() descriptor is not supported";
  if (name == "multi" || name == "sortedmulti") return "a bare multisig descriptor is not supported";
  return "unknown or unsupported script expression";
}

Result<Descriptor> parse_body(Parser& ps) {
  Descriptor d;
  std::string_view name = ps.read_name();
  if (name.empty()) return fail("the descriptor must begin with a script expression such as wpkh(");
  if (!ps.consume('(')) return fail(unsupported_message(name));
  if (name == "pkh" || name == "wpkh") {
    d.kind = name == "pkh" ? DescriptorKind::Pkh : DescriptorKind::Wpkh;
    d.key = PELTO_TRY(parse_key_arg(ps, name == "pkh" ? Context::Legacy : Context::Segwit));
  } else if (name == "sh") {
    // sh( may hold wpkh( or wsh(. If neither name is followed by '(', the parser rewinds to mark
    // and reads the inner script from its start.
    size_t mark = ps.pos;
    std::string_view inner = ps.read_name();
    if (inner == "wpkh" && ps.consume('(')) {
      d.kind = DescriptorKind::ShWpkh;
      d.key = PELTO_TRY(parse_key_arg(ps, Context::Segwit));
      PELTO_CHECK(ps.expect(')'));
    } else if (inner == "wsh" && ps.consume('(')) {
      d.kind = DescriptorKind::ShWsh;
      d.script = PELTO_TRY(parse_inner_script(ps, false));
      PELTO_CHECK(ps.expect(')'));
    } else {
      ps.pos = mark;
      d.kind = DescriptorKind::Sh;
      d.script = PELTO_TRY(parse_inner_script(ps, true));
      // Estimated redeem script size: 3 bytes plus, for each key, one push byte and the key.
      // Example: 15 compressed keys give 3 + 15 * 34 = 513, which passes, while 8 uncompressed
      // keys give 3 + 8 * 66 = 531, which fails.
      size_t size = 3;
      for (const KeyExpr& k : d.script.keys) size += 1 + (k.format == KeyFormat::Uncompressed ? 65 : 33);
      if (size > kMaxScriptElementSize) return fail("the sh() script is larger than 520 bytes");
    }
  } else if (name == "wsh") {
    d.kind = DescriptorKind::Wsh;
    d.script = PELTO_TRY(parse_inner_script(ps, false));
  } else if (name == "tr") {
    d.kind = DescriptorKind::Tr;
    d.key = PELTO_TRY(parse_key_arg(ps, Context::Taproot));
    // The returned root index is not kept, because parse_tree always puts the root at index 0.
    if (ps.consume(',')) PELTO_TRY(parse_tree(ps, d, 1));
  } else {
    return fail(unsupported_message(name));
  }
  PELTO_CHECK(ps.expect(')'));
  // Anything after the outer ')' is refused.
  if (!ps.at_end()) return fail("unexpected text after the descriptor at position " + std::to_string(ps.pos + 1));
  return d;
}

// Calls f on every key in the order of the text: the single key, the inner script's keys, or, for
// tr(), the internal key and then each leaf's keys in leaf order. Leaves are stored in the order
// parse_tree met them, from left to right.
template <class F>
void for_each_key(Descriptor& d, F&& f) {
  switch (d.kind) {
    case DescriptorKind::Pkh: case DescriptorKind::Wpkh: case DescriptorKind::ShWpkh:
      f(d.key);
      break;
    case DescriptorKind::Sh: case DescriptorKind::Wsh: case DescriptorKind::ShWsh:
      for (KeyExpr& k : d.script.keys) f(k);
      break;
    case DescriptorKind::Tr:
      f(d.key);
      for (ScriptExpr& s : d.leaves)
        for (KeyExpr& k : s.keys) f(k);
      break;
  }
}

// ---- writing ----

void write_path_step(std::string& out, uint32_t step, bool apostrophe) {
  out += std::to_string(step & ~kHardened);
  if (step & kHardened) out += apostrophe ? '\'' : 'h';
}

void write_key(std::string& out, const KeyExpr& k) {
  if (k.origin) {
    out += '[';
    out += to_hex(k.origin->fingerprint);
    for (uint32_t s : k.origin->path) {
      out += '/';
      write_path_step(out, s, k.apostrophe);
    }
    out += ']';
  }
  if (k.format != KeyFormat::Extended) {
    out += to_hex(k.pubkey);
    return;
  }
  out += encode_ext_pubkey(k.xpub);
  for (size_t i = 0; i < k.steps.size(); ++i) {
    out += '/';
    // The placeholder step is written back as its "<a;b>" list, so a parsed key writes its steps
    // in their original positions.
    if (k.multipath_at && *k.multipath_at == i) {
      out += '<';
      for (size_t j = 0; j < k.multipath.size(); ++j) {
        if (j) out += ';';
        write_path_step(out, k.multipath[j], k.apostrophe);
      }
      out += '>';
    } else {
      write_path_step(out, k.steps[i], k.apostrophe);
    }
  }
  if (k.wildcard == Wildcard::Unhardened) out += "/*";
  if (k.wildcard == Wildcard::Hardened) out += k.apostrophe ? "/*'" : "/*h";
}

const char* script_name(ScriptKind kind) {
  switch (kind) {
    case ScriptKind::Pk: return "pk";
    case ScriptKind::Pkh: return "pkh";
    case ScriptKind::Multi: return "multi";
    case ScriptKind::SortedMulti: return "sortedmulti";
    case ScriptKind::MultiA: return "multi_a";
    case ScriptKind::SortedMultiA: return "sortedmulti_a";
  }
  return "";
}

void write_script(std::string& out, const ScriptExpr& s) {
  out += script_name(s.kind);
  out += '(';
  bool first = true;
  if (s.kind != ScriptKind::Pk && s.kind != ScriptKind::Pkh) {
    out += std::to_string(s.threshold);
    first = false;
  }
  for (const KeyExpr& k : s.keys) {
    if (!first) out += ',';
    first = false;
    write_key(out, k);
  }
  out += ')';
}

// Follows the child indices parse_tree stored, so the braces come out in the shape they were read.
void write_tree(std::string& out, const Descriptor& d, int node) {
  const TapTreeNode& n = d.tree[static_cast<size_t>(node)];
  if (n.leaf >= 0) {
    write_script(out, d.leaves[static_cast<size_t>(n.leaf)]);
    return;
  }
  out += '{';
  write_tree(out, d, n.left);
  out += ',';
  write_tree(out, d, n.right);
  out += '}';
}

std::string write_body(const Descriptor& d) {
  std::string out;
  switch (d.kind) {
    case DescriptorKind::Pkh: out += "pkh("; write_key(out, d.key); out += ')'; break;
    case DescriptorKind::Wpkh: out += "wpkh("; write_key(out, d.key); out += ')'; break;
    case DescriptorKind::ShWpkh: out += "sh(wpkh("; write_key(out, d.key); out += "))"; break;
    case DescriptorKind::Sh: out += "sh("; write_script(out, d.script); out += ')'; break;
    case DescriptorKind::Wsh: out += "wsh("; write_script(out, d.script); out += ')'; break;
    case DescriptorKind::ShWsh: out += "sh(wsh("; write_script(out, d.script); out += "))"; break;
    case DescriptorKind::Tr:
      out += "tr(";
      write_key(out, d.key);
      // An empty tree means tr() with only a key, which is written without a comma.
      if (!d.tree.empty()) {
        out += ',';
        write_tree(out, d, 0);
      }
      out += ')';
      break;
  }
  return out;
}

// ---- derivation ----

struct KeyAtIndex {
  Bytes pubkey;  // 33 or 65 bytes (x-only keys carry 0x02 in front)
  Fingerprint fingerprint{};
  std::vector<uint32_t> path;
};

// Refuses what derive_at cannot do: a key still holding a multipath step, a hardened wildcard,
// hardened steps (prepared is empty for those), and an extended key whose version is not the
// network's. Plain public keys pass on any network.
Status check_key(const KeyExpr& k, Network network) {
  if (k.multipath_at) return fail(kMultipleKeys);
  if (k.format != KeyFormat::Extended) return {};
  if (k.wildcard == Wildcard::Hardened || !k.prepared) return fail(kHardenedStep);
  if (k.xpub.version != network_params(network).xpub_version)
    return fail(is_test_network(network) ? "an xpub key cannot be used on a test network"
                                         : "a tpub key cannot be used on mainnet");
  return {};
}

// Returns the key for one index, with its fingerprint and full path: the origin's path, then the
// key's own steps, then the index when there is an unhardened wildcard. Without an origin, the
// key's own fingerprint is used, so the path then starts at that key.
Result<KeyAtIndex> key_at(const KeyExpr& k, uint32_t index, Network network) {
  PELTO_CHECK(check_key(k, network));
  KeyAtIndex out;
  if (k.origin) {
    out.fingerprint = k.origin->fingerprint;
    out.path = k.origin->path;
  }
  if (k.format != KeyFormat::Extended) {
    // x-only keys get a 0x02 prefix, so every pubkey here is 33 or 65 bytes long; to_derived
    // strips the prefix again when the x-only form is wanted.
    if (k.format == KeyFormat::XOnly) out.pubkey.push_back(0x02);
    out.pubkey.insert(out.pubkey.end(), k.pubkey.begin(), k.pubkey.end());
    if (!k.origin) {
      Hash160 h = hash160(out.pubkey);
      std::copy_n(h.begin(), 4, out.fingerprint.begin());
    }
    return out;
  }
  if (!k.origin) out.fingerprint = key_fingerprint(k.xpub.key);
  out.path.insert(out.path.end(), k.steps.begin(), k.steps.end());
  // A key without a wildcard uses the derivation prepare_key cached, and the index has no effect
  // on it.
  const ExtPubKey* child = &*k.prepared;
  ExtPubKey derived;
  if (k.wildcard == Wildcard::Unhardened) {
    // A hardened index would need the private key.
    if (index & kHardened) return fail(kHardenedStep);
    derived = PELTO_TRY(derive_child(*k.prepared, index));
    child = &derived;
    out.path.push_back(index);
  }
  out.pubkey.assign(child->key.begin(), child->key.end());
  return out;
}

// With xonly, the 32 bytes after the prefix byte are kept. That presumes 33 bytes, which holds
// because tapscript keys and the tr() internal key are parsed in Taproot context, where
// uncompressed keys are refused.
DerivedKey to_derived(KeyAtIndex&& k, bool xonly) {
  DerivedKey d;
  d.fingerprint = k.fingerprint;
  d.path = std::move(k.path);
  if (xonly) {
    d.pubkey.assign(k.pubkey.begin() + 1, k.pubkey.begin() + 33);
  } else {
    d.pubkey = std::move(k.pubkey);
  }
  return d;
}

// Byte order of keys, for sortedmulti (BIP 67) and sortedmulti_a.
bool key_less(const Bytes& a, const Bytes& b) {
  size_t n = std::min(a.size(), b.size());
  int c = n ? std::memcmp(a.data(), b.data(), n) : 0;
  return c < 0 || (c == 0 && a.size() < b.size());
}

// Derives a script's keys and writes the script. Keys go to `keys` in written order.
Result<Bytes> derive_script(const ScriptExpr& s, uint32_t index, Network network, bool tapscript,
                            std::vector<DerivedKey>& keys) {
  // Only this local copy is sorted for the sorted kinds, so `keys` keeps the order of the
  // expression.
  std::vector<Bytes> pubkeys;
  for (const KeyExpr& k : s.keys) {
    DerivedKey dk = to_derived(PELTO_TRY(key_at(k, index, network)), tapscript);
    pubkeys.push_back(dk.pubkey);
    keys.push_back(std::move(dk));
  }
  switch (s.kind) {
    // pk and pkh always hold exactly one key, as the parser pushes one.
    case ScriptKind::Pk: return pk_script(pubkeys[0]);
    case ScriptKind::Pkh: return pkh_script(pubkeys[0]);
    case ScriptKind::SortedMulti:
      std::sort(pubkeys.begin(), pubkeys.end(), key_less);
      [[fallthrough]];
    case ScriptKind::Multi: return multisig_script(s.threshold, pubkeys);
    case ScriptKind::SortedMultiA:
      std::sort(pubkeys.begin(), pubkeys.end(), key_less);
      [[fallthrough]];
    case ScriptKind::MultiA: {
      std::vector<XOnlyKey> xs(pubkeys.size());
      // In tapscript the keys are already 32-byte x-only, so the first 32 bytes are the whole key.
      for (size_t i = 0; i < pubkeys.size(); ++i) std::copy_n(pubkeys[i].begin(), 32, xs[i].begin());
      return multi_a_script(s.threshold, xs);
    }
  }
  return fail("unknown script");
}

// Leaf hashes are filled by the caller and node hashes by hash_node, and visit reads both, so
// hash_node(0) must run before visit.
struct TreeWalk {
  const Descriptor& d;
  std::vector<Hash256> leaf_hashes;  // by leaf index
  std::vector<Hash256> node_hashes;  // by node index

  Hash256 hash_node(int node) {
    const TapTreeNode& n = d.tree[static_cast<size_t>(node)];
    Hash256 h = n.leaf >= 0 ? leaf_hashes[static_cast<size_t>(n.leaf)]
                            : tap_branch_hash(hash_node(n.left), hash_node(n.right));
    node_hashes[static_cast<size_t>(node)] = h;
    return h;
  }

  // Visits the leaves depth-first, left to right, with the sibling hashes from the root down.
  template <class F>
  void visit(int node, int depth, std::vector<Hash256>& siblings, F&& f) {
    const TapTreeNode& n = d.tree[static_cast<size_t>(node)];
    if (n.leaf >= 0) {
      f(n.leaf, depth, siblings);
      return;
    }
    // While the left child is visited, the sibling entry holds the right child's hash, and then it
    // is swapped for the left child's. siblings thus holds one hash per level, from the root down.
    siblings.push_back(node_hashes[static_cast<size_t>(n.right)]);
    visit(n.left, depth + 1, siblings, f);
    siblings.back() = node_hashes[static_cast<size_t>(n.left)];
    visit(n.right, depth + 1, siblings, f);
    siblings.pop_back();
  }
};

Status derive_taproot(const Descriptor& d, uint32_t index, Network network, Derived& out) {
  DerivedKey internal = to_derived(PELTO_TRY(key_at(d.key, index, network)), true);
  XOnlyKey ik;
  std::copy_n(internal.pubkey.begin(), 32, ik.begin());
  out.internal_key = ik;
  out.keys.push_back(std::move(internal));

  TreeWalk walk{d, {}, {}};
  std::vector<Bytes> scripts;
  std::vector<std::pair<size_t, size_t>> key_ranges;  // which out.keys belong to each leaf
  for (const ScriptExpr& s : d.leaves) {
    size_t first = out.keys.size();
    scripts.push_back(PELTO_TRY(derive_script(s, index, network, true, out.keys)));
    key_ranges.emplace_back(first, out.keys.size());
    walk.leaf_hashes.push_back(tap_leaf_hash(scripts.back()));
  }
  if (!d.tree.empty()) {
    walk.node_hashes.resize(d.tree.size());
    out.merkle_root = walk.hash_node(0);
  }
  // With a tree, the tweak commits to its root hash. Without one, out.merkle_root keeps whatever
  // value Derived starts with.
  auto tweaked = taproot_tweak(ik, out.merkle_root);
  if (!tweaked) return fail("the taproot tweak gives no valid key");
  out.output_key = tweaked->output_key;
  out.script_pubkey = p2tr_script(tweaked->output_key);

  if (!d.tree.empty()) {
    std::vector<Hash256> siblings;
    walk.visit(0, 0, siblings, [&](int leaf, int depth, const std::vector<Hash256>& path) {
      DerivedLeaf l;
      l.script = scripts[static_cast<size_t>(leaf)];
      l.leaf_hash = walk.leaf_hashes[static_cast<size_t>(leaf)];
      l.depth = depth;
      // The control block is the leaf version with the output key's parity ORed in, then the
      // internal key, then the sibling hashes from the leaf up, which is why path is walked in
      // reverse.
      l.control_block.push_back(static_cast<uint8_t>(kTapLeafVersion | tweaked->parity));
      l.control_block.insert(l.control_block.end(), ik.begin(), ik.end());
      for (auto it = path.rbegin(); it != path.rend(); ++it) l.control_block.insert(l.control_block.end(), it->begin(), it->end());
      out.leaves.push_back(std::move(l));
    });
  }
  // Each key lists the leaves whose script holds it.
  for (DerivedKey& k : out.keys) {
    for (size_t leaf = 0; leaf < key_ranges.size(); ++leaf) {
      auto [first, last] = key_ranges[leaf];
      for (size_t i = first; i < last; ++i) {
        if (out.keys[i].pubkey == k.pubkey) {
          k.leaf_hashes.push_back(walk.leaf_hashes[leaf]);
          break;
        }
      }
    }
  }
  return {};
}

}  // namespace

// Computes the eight-character descriptor checksum. Each character's position in kInputCharset
// gives one symbol from its low five bits, and the high bits of every three characters are packed
// into one more symbol. Example: 'a' at position 18 gives symbol 18 and group 0, while 'I' at
// position 32 gives symbol 0 and group 1. Eight zero symbols hold the checksum's place, and the
// remainder XOR 1 is written 5 bits at a time, most significant first.
Result<std::string> descriptor_checksum(std::string_view body) {
  std::vector<uint8_t> symbols;
  symbols.reserve(body.size() * 4 / 3 + 10);
  int groups[3];
  int ngroups = 0;
  for (char c : body) {
    size_t v = kInputCharset.find(c);
    // '#' is in the set but separates the checksum, so it cannot appear in the body.
    if (v == std::string_view::npos || c == '#') return fail("invalid character in descriptor");
    symbols.push_back(static_cast<uint8_t>(v & 31));
    groups[ngroups++] = static_cast<int>(v >> 5);
    if (ngroups == 3) {
      symbols.push_back(static_cast<uint8_t>(groups[0] * 9 + groups[1] * 3 + groups[2]));
      ngroups = 0;
    }
  }
  // A final one or two leftover groups are packed the same way as a full group of three.
  if (ngroups == 1) symbols.push_back(static_cast<uint8_t>(groups[0]));
  if (ngroups == 2) symbols.push_back(static_cast<uint8_t>(groups[0] * 3 + groups[1]));
  symbols.insert(symbols.end(), 8, 0);
  uint64_t c = polymod(symbols) ^ 1;
  std::string out(8, ' ');
  for (int i = 0; i < 8; ++i) out[static_cast<size_t>(i)] = kChecksumCharset[(c >> (5 * (7 - i))) & 31];
  return out;
}

// Works in this order: length bound, private key screen over the whole text, checksum over the
// text before the first '#' when one is given, parsing, then the multipath branch counts. Without
// a checksum, descriptor_checksum still runs so that characters outside its set fail before
// parsing.
Result<Descriptor> parse_descriptor(std::string_view text) {
  if (text.size() > kMaxDescriptorLength) return fail("the descriptor is too long");
  // Runs before any parsing, so private key material is refused with one message wherever it sits
  // in the text.
  if (holds_private_key_material(text)) return fail(kPrivateKeyMaterialMessage);
  std::string_view body = text;
  size_t hash = text.find('#');
  if (hash != std::string_view::npos) {
    body = text.substr(0, hash);
    std::string_view given = text.substr(hash + 1);
    // Everything after the first '#' is the checksum, so a second '#' makes it the wrong length or
    // a mismatch.
    if (given.size() != 8) return fail("the checksum must be 8 characters");
    auto computed = descriptor_checksum(body);
    if (!computed) return computed.take_error();
    if (*computed != given) return fail("the checksum does not match");
  } else {
    PELTO_CHECK(descriptor_checksum(body));  // the character set
  }
  Parser ps{body};
  Descriptor d = PELTO_TRY(parse_body(ps));
  // All multipath steps must have the same number of branches.
  size_t branches = 0;
  bool mismatch = false;
  for_each_key(d, [&](KeyExpr& k) {
    if (!k.multipath_at) return;
    // Compares each multipath key with the previous one, so any difference sets mismatch.
    if (branches && branches != k.multipath.size()) mismatch = true;
    branches = k.multipath.size();
  });
  if (mismatch) return fail("the multipath steps have different numbers of branches");
  return d;
}

std::string descriptor_to_string(const Descriptor& d) {
  std::string body = write_body(d);
  return body + "#" + *descriptor_checksum(body);
}

bool has_multipath(const Descriptor& d) {
  bool found = false;
  // for_each_key takes a mutable descriptor, and these callbacks only read through it.
  for_each_key(const_cast<Descriptor&>(d), [&](KeyExpr& k) { found = found || k.multipath_at.has_value(); });
  return found;
}

bool is_ranged(const Descriptor& d) {
  bool found = false;
  for_each_key(const_cast<Descriptor&>(d), [&](KeyExpr& k) { found = found || k.wildcard != Wildcard::None; });
  return found;
}

Result<std::vector<Descriptor>> split_multipath(const Descriptor& d) {
  size_t branches = 1;
  for_each_key(const_cast<Descriptor&>(d), [&](KeyExpr& k) {
    if (k.multipath_at) branches = k.multipath.size();
  });
  if (branches == 1) return std::vector<Descriptor>{d};
  std::vector<Descriptor> out;
  for (size_t b = 0; b < branches; ++b) {
    Descriptor copy = d;
    Status status;
    for_each_key(copy, [&](KeyExpr& k) {
      if (!k.multipath_at) return;
      k.steps[*k.multipath_at] = k.multipath[b];
      k.multipath_at.reset();
      k.multipath.clear();
      // Only the first failure is kept, and any failure discards the whole result below.
      if (status.ok()) status = prepare_key(k);
    });
    PELTO_CHECK(status);
    out.push_back(std::move(copy));
  }
  return out;
}

std::vector<const KeyExpr*> descriptor_keys(const Descriptor& d) {
  std::vector<const KeyExpr*> keys;
  for_each_key(const_cast<Descriptor&>(d), [&](KeyExpr& k) { keys.push_back(&k); });
  return keys;
}

// Without an origin, the key itself is treated as the master and its own HASH160 prefix is used.
// An x-only key gets a 0x02 prefix first, as in key_at.
Fingerprint master_fingerprint(const KeyExpr& k) {
  if (k.origin) return k.origin->fingerprint;
  if (k.format == KeyFormat::Extended) return key_fingerprint(k.xpub.key);
  Bytes key;
  if (k.format == KeyFormat::XOnly) key.push_back(0x02);
  key.insert(key.end(), k.pubkey.begin(), k.pubkey.end());
  Hash160 h = hash160(key);
  return {h[0], h[1], h[2], h[3]};
}

std::string key_path_text(const KeyExpr& k) {
  // Without an origin, the path starts with an ellipsis because the steps above the key are not
  // known. Hardened steps always show "'" here, and the wildcard is not written.
  std::string out = k.origin ? "m" : "\u2026";
  auto add = [&](uint32_t step) {
    out += '/';
    out += std::to_string(step & ~kHardened);
    if (step & kHardened) out += '\'';
  };
  if (k.origin)
    for (uint32_t s : k.origin->path) add(s);
  for (size_t i = 0; i < k.steps.size(); ++i) {
    if (k.multipath_at && *k.multipath_at == i) {
      out += "/<";
      for (size_t j = 0; j < k.multipath.size(); ++j) {
        if (j) out += ';';
        out += std::to_string(k.multipath[j] & ~kHardened);
        if (k.multipath[j] & kHardened) out += '\'';
      }
      out += '>';
    } else {
      add(k.steps[i]);
    }
  }
  return out;
}

Status check_derivable(const Descriptor& d, Network network) {
  Status status;
  // Stops checking at the first key that fails and returns its status.
  for_each_key(const_cast<Descriptor&>(d), [&](KeyExpr& k) {
    if (status.ok()) status = check_key(k, network);
  });
  return status;
}

// Builds the output for one index: the keys through key_at, the script that the kind calls for,
// the redeem and witness scripts where sh() or wsh() wraps one, and finally the address text on
// the network. Keys land in out.keys in the order of the descriptor.
Result<Derived> derive_at(const Descriptor& d, uint32_t index, Network network) {
  Derived out;
  switch (d.kind) {
    case DescriptorKind::Pkh:
    case DescriptorKind::Wpkh:
    case DescriptorKind::ShWpkh: {
      DerivedKey k = to_derived(PELTO_TRY(key_at(d.key, index, network)), false);
      if (d.kind == DescriptorKind::Pkh) {
        out.script_pubkey = pkh_script(k.pubkey);
      } else {
        // Uncompressed keys never reach here, because Segwit context refuses them at parse time,
        // so the hash is always of a 33-byte key.
        Bytes program = p2wpkh_script(hash160(k.pubkey));
        if (d.kind == DescriptorKind::ShWpkh) {
          out.script_pubkey = p2sh_of(program);
          out.redeem_script = std::move(program);
        } else {
          out.script_pubkey = std::move(program);
        }
      }
      out.keys.push_back(std::move(k));
      break;
    }
    case DescriptorKind::Sh: {
      Bytes script = PELTO_TRY(derive_script(d.script, index, network, false, out.keys));
      out.script_pubkey = p2sh_of(script);
      out.redeem_script = std::move(script);
      break;
    }
    case DescriptorKind::Wsh:
    case DescriptorKind::ShWsh: {
      Bytes script = PELTO_TRY(derive_script(d.script, index, network, false, out.keys));
      Bytes program = p2wsh_of(script);
      out.witness_script = std::move(script);
      if (d.kind == DescriptorKind::ShWsh) {
        out.script_pubkey = p2sh_of(program);
        out.redeem_script = std::move(program);
      } else {
        out.script_pubkey = std::move(program);
      }
      break;
    }
    case DescriptorKind::Tr:
      PELTO_CHECK(derive_taproot(d, index, network, out));
      break;
  }
  // Every script built above is P2PKH, P2SH or a segwit program, all of which have an address
  // form.
  out.address = PELTO_TRY(encode_address(out.script_pubkey, network));
  return out;
}

}  // namespace pelto::bitcoin
