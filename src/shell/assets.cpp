/*
 * Serves the embedded front end: each file is looked up by path (query and fragment cut off, "/"
 * taken as the page) and brotli-decompressed, and its content type comes from its extension.
 * serve_asset makes fresh nonces for every request and builds the policy header from them. For the
 * page alone it first inserts the head markup and then writes those same nonces into every script
 * and style opening tag, so the header and the tags agree. The scanning helpers work on raw text
 * rather than a parsed document and compare case-insensitively against lower-case needles.
 */
#include "shell/assets.h"

#include <brotli/decode.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cctype>
#include <stdexcept>

#include "shell/embedded_assets.h"

namespace pelto::shell {
namespace {

// Only `s` is lowered, so `suffix` must be lower case: "/A.PNG" matches ".png".
bool ends_with_ci(std::string_view s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  for (size_t i = 0; i < suffix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(s[s.size() - suffix.size() + i])) != suffix[i]) return false;
  }
  return true;
}

// Case-insensitive search for `needle` (lower case) in `hay` from `from`.
size_t find_ci(std::string_view hay, std::string_view needle, size_t from) {
  // An empty needle matches at `from` when `from` is within `hay`; a `from` past the end answers
  // npos.
  for (size_t i = from; i + needle.size() <= hay.size(); ++i) {
    size_t j = 0;
    while (j < needle.size() && std::tolower(static_cast<unsigned char>(hay[i + j])) == needle[j]) ++j;
    if (j == needle.size()) return i;
  }
  return std::string_view::npos;
}

std::string_view strip_query(std::string_view path) {
  // Cuts at whichever of '?' or '#' comes first: "/app.js?v=2#top" becomes "/app.js".
  size_t cut = path.find_first_of("?#");
  return cut == std::string_view::npos ? path : path.substr(0, cut);
}

std::string random_nonce() {
  std::array<unsigned char, 16> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
    throw std::runtime_error("the system's random generator failed");
  // Base64 of 16 bytes is 24 characters plus a NUL, so 32 bytes is room enough; `n` excludes the
  // NUL.
  std::array<unsigned char, 32> text{};
  int n = EVP_EncodeBlock(text.data(), bytes.data(), static_cast<int>(bytes.size()));
  return std::string(reinterpret_cast<const char*>(text.data()), static_cast<size_t>(n));
}

// End of the tag that opens at `open` ('>' outside quoted attribute values), or npos.
size_t tag_end(std::string_view html, size_t open) {
  // Holds the open quote character while inside a quoted value, so `<script data-x="a>b">` ends at
  // its last '>'.
  char quote = 0;
  for (size_t i = open; i < html.size(); ++i) {
    char c = html[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i;
    }
  }
  return std::string_view::npos;
}

// The opening tag `tag` (e.g. "<script ... >") with its nonce attribute set to `nonce`.
std::string with_nonce(std::string_view tag, size_t name_len, const std::string& nonce) {
  size_t at = std::string_view::npos;
  // A nonce attribute counts only after whitespace. The search starts past the element name, so
  // `tag[i - 1]` is always inside the tag.
  for (size_t i = name_len; i + 6 <= tag.size(); ++i) {
    if (std::isspace(static_cast<unsigned char>(tag[i - 1])) && find_ci(tag.substr(i, 6), "nonce=", 0) == 0) {
      at = i;
      break;
    }
  }
  // With no nonce present, one is inserted right after the name: `<script src=a>` becomes `<script
  // nonce="N" src=a>`.
  if (at == std::string_view::npos) {
    return std::string(tag.substr(0, name_len)) + " nonce=\"" + nonce + "\"" + std::string(tag.substr(name_len));
  }
  size_t value = at + 6;
  size_t value_end;
  // A quoted value is replaced through its closing quote; with no closing quote the tag's last
  // character, its '>', is kept.
  if (value < tag.size() && (tag[value] == '"' || tag[value] == '\'')) {
    char q = tag[value];
    value_end = tag.find(q, value + 1);
    value_end = value_end == std::string_view::npos ? tag.size() - 1 : value_end + 1;
  } else {
    value_end = value;
    while (value_end < tag.size() && !std::isspace(static_cast<unsigned char>(tag[value_end])) &&
           tag[value_end] != '>' && tag[value_end] != '/')
      ++value_end;
  }
  // `<style nonce='x' id=a>` becomes `<style nonce="N" id=a>`: the text through "nonce=", the new
  // quoted value, then everything after the old value.
  return std::string(tag.substr(0, value)) + "\"" + nonce + "\"" + std::string(tag.substr(value_end));
}

}  // namespace

std::string_view mime_type(std::string_view path) {
  path = strip_query(path);
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".webp", "image/webp"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".txt", "text/plain; charset=utf-8"},
  };
  for (const auto& [ext, type] : kTypes) {
    if (ends_with_ci(path, ext)) return type;
  }
  return "application/octet-stream";
}

std::optional<std::string> embedded_file(std::string_view path) {
  path = strip_query(path);
  // Same mapping as serve_asset's, so "/" and "" both fetch the page.
  if (path.empty() || path == "/") path = "/index.html";
  for (size_t i = 0; i < kEmbeddedFileCount; ++i) {
    const EmbeddedFile& f = kEmbeddedFiles[i];
    if (path != f.path) continue;
    // The buffer is sized to the recorded original size; a failed decompression or any other size
    // is answered like a missing file.
    std::string out(f.original_size, '\0');
    size_t size = out.size();
    if (BrotliDecoderDecompress(f.size, f.data, &size, reinterpret_cast<uint8_t*>(out.data())) !=
            BROTLI_DECODER_RESULT_SUCCESS ||
        size != f.original_size)
      return std::nullopt;
    return out;
  }
  return std::nullopt;
}

CspNonces make_nonces() { return CspNonces{random_nonce(), random_nonce()}; }

std::string content_security_policy(const CspNonces& nonces) {
  // Scripts and styles are allowed from the origin and, inline, only with this load's nonce.
  return "default-src 'self'; img-src 'self' data:; style-src 'self' 'nonce-" + nonces.style +
         "'; connect-src 'self'; object-src 'none'; base-uri 'self'; form-action 'self'; script-src 'self' 'nonce-" +
         nonces.script + "'";
}

std::string apply_nonces(std::string_view html, const CspNonces& nonces) {
  std::string out;
  out.reserve(html.size() + 128);
  size_t pos = 0;
  while (pos < html.size()) {
    // Text between matched tags is copied unchanged; a '<' that opens neither element is copied
    // and the scan goes on after it.
    size_t lt = html.find('<', pos);
    if (lt == std::string_view::npos) break;
    std::string_view name;
    // The name must be followed by whitespace, '>' or '/', so "<scripts" or "<stylesheet" is not
    // taken as a match.
    for (std::string_view candidate : {std::string_view("script"), std::string_view("style")}) {
      size_t after = lt + 1 + candidate.size();
      if (after < html.size() && find_ci(html.substr(lt + 1, candidate.size()), candidate, 0) == 0 &&
          (std::isspace(static_cast<unsigned char>(html[after])) || html[after] == '>' || html[after] == '/')) {
        name = candidate;
      }
    }
    if (name.empty()) {
      out.append(html.substr(pos, lt + 1 - pos));
      pos = lt + 1;
      continue;
    }
    size_t end = tag_end(html, lt);
    if (end == std::string_view::npos) break;
    out.append(html.substr(pos, lt - pos));
    const std::string& nonce = name == "script" ? nonces.script : nonces.style;
    // `name.size() + 1` counts the '<' too: 7 for "<script".
    out += with_nonce(html.substr(lt, end + 1 - lt), name.size() + 1, nonce);
    pos = end + 1;
    // The element's content is raw text: copy it through to the closing tag untouched.
    std::string closing = "</" + std::string(name);
    // Skipping to the matching closing tag keeps a "<script" inside a script's text from getting a
    // nonce. Without a closing tag the rest is copied unchanged.
    size_t close = find_ci(html, closing, pos);
    if (close == std::string_view::npos) break;
    out.append(html.substr(pos, close - pos));
    pos = close;
    // Copies the closing name as written, case and all; its '>' is copied later as ordinary text.
    out.append(html.substr(pos, closing.size()));
    pos += closing.size();
  }
  if (pos < html.size()) out.append(html.substr(pos));
  return out;
}

AssetResponse serve_asset(std::string_view request_path, std::string_view head_injection) {
  AssetResponse response;
  // The policy header is set on every response, including a 404.
  CspNonces nonces = make_nonces();
  response.csp = content_security_policy(nonces);
  std::string_view path = strip_query(request_path);
  if (path.empty() || path == "/") path = "/index.html";
  std::optional<std::string> body = embedded_file(path);
  if (!body) {
    response.status = 404;
    response.content_type = "text/plain; charset=utf-8";
    response.body = "not found";
    return response;
  }
  response.content_type = std::string(mime_type(path));
  // Markup is injected before nonces are applied, so script and style tags in the injected markup
  // get nonces too.
  if (path == "/index.html") {
    std::string page = std::move(*body);
    if (!head_injection.empty()) {
      size_t head = find_ci(page, "<head", 0);
      // Inserts right after the '>' of the head tag; when there is no "<head" or its tag never
      // closes, the markup goes at the very start of the page.
      size_t at = head == std::string::npos ? 0 : tag_end(page, head);
      at = at == std::string::npos ? 0 : (head == std::string::npos ? 0 : at + 1);
      page.insert(at, head_injection);
    }
    response.body = apply_nonces(page, nonces);
  } else {
    response.body = std::move(*body);
  }
  return response;
}

}  // namespace pelto::shell
