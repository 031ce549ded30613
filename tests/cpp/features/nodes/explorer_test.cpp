/*
 * Tests the explorer settings and request commands through the command dispatcher of a ChainState
 * fixture. The settings tests save inputs built by `input` and read them back either through
 * get_explorer_settings or straight from the meta table. They check how addresses are normalised
 * and which inputs are refused, and that a refusal leaves the stored values as they were. Token
 * tests call unlock() first, because saving a token needs the vault; lock() then shows the
 * refusals. The request tests run one fixture HTTP server per suite, point the explorer at one of
 * its paths, and read the server's request log to see what was actually sent.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "bitcoin/secret_screen.h"
#include "features/nodes/chain_state.h"
#include "support/fixture_process.h"
#include "support/test_keys.h"

namespace pelto {
namespace {

using testing::FixtureProcess;

// Builds the save_explorer_settings argument, with the settings object wrapped under an "input"
// key. A missing token goes out as JSON null; a given token goes out as text, even one made only
// of spaces.
Json input(bool enabled, const std::string& preset, const std::string& base_url,
           std::optional<std::string> token = std::nullopt, bool clear_token = false) {
  Json j = {{"enabled", enabled}, {"preset", preset}, {"base_url", base_url}, {"clear_token", clear_token}};
  j["token"] = token ? Json(*token) : Json(nullptr);
  return Json{{"input", j}};
}

// Adds nothing to testing::ChainState; it only gives the settings tests their own suite name.
class ExplorerSettingsCommands : public testing::ChainState {};

// The text with every hyphen made a slash.
std::string slashed(std::string text) {
  // Used to write each word of a hyphen-joined phrase as its own path folder, e.g. "a-b-c" becomes
  // "a/b/c".
  std::replace(text.begin(), text.end(), '-', '/');
  return text;
}

// The text in groups of four joined by `mark`.
std::string grouped(const std::string& text, char mark) {
  std::string out;
  // Example: "abcdefghij" with '-' gives "abcd-efgh-ij". The mark goes before every group but the
  // first, and the last group may be shorter than four.
  for (size_t at = 0; at < text.size(); at += 4) out += (at ? std::string(1, mark) : "") + text.substr(at, 4);
  return out;
}

TEST_F(ExplorerSettingsCommands, FreshDatabaseAndStoredForms) {
  EXPECT_EQ(call("get_explorer_settings"),
            R"({"enabled":false,"preset":"mempool","base_url":"https://mempool.space","has_token":false,)"
            R"("token_origin":null,"privacy_note":"This server sees the addresses or fee requests you send."})");
  // An all-space address is accepted while the explorer is off, and it is stored trimmed to an
  // empty string.
  EXPECT_EQ(call("save_explorer_settings", input(false, "esplora", "   ")), "null");
  EXPECT_EQ(value("get_explorer_settings")["base_url"], "") << "a stored empty address stays empty";
  // The same empty address is refused once enabled is true, so the emptiness check applies only to
  // an enabled explorer.
  EXPECT_EQ(call("save_explorer_settings", input(true, "esplora", "")),
            "error: invalid explorer URL: enter a server address");
  // A wrong scheme is refused even with the explorer off, unlike the empty address above.
  EXPECT_EQ(call("save_explorer_settings", input(false, "esplora", "ftp://x.example")),
            "error: invalid explorer URL: must start with http:// or https://");
  // Preset names match case-sensitively: "Mempool" is unknown, though "mempool" is the default
  // preset.
  EXPECT_EQ(call("save_explorer_settings", input(true, "Mempool", "https://x.example")), "error: unknown explorer preset");
  EXPECT_EQ(call("save_explorer_settings", input(true, "custom", " HTTPS://Explorer.Example:443/api// ")), "null");
  // Saving trims the spaces, lowercases the scheme and host, drops https's default port 443 and
  // strips the trailing slashes.
  EXPECT_EQ(meta("explorer_base_url"), "https://explorer.example/api");
  EXPECT_EQ(meta("explorer_enabled"), "1");
  EXPECT_EQ(call("save_explorer_settings", input(true, "custom", "https://Bücher.example/")), "null");
  EXPECT_EQ(meta("explorer_base_url"), "https://xn--bcher-kva.example") << "a domain beyond ASCII is stored as punycode";
  // Writing to meta directly bypasses the save checks. On reading, an unknown preset falls back to
  // "mempool", and enabled stored as "true" reads as false, whereas the save path stored "1".
  set_meta("explorer_preset", "nonsense");
  set_meta("explorer_enabled", "true");
  Json view = value("get_explorer_settings");
  EXPECT_EQ(view["preset"], "mempool");
  EXPECT_EQ(view["enabled"], false);
}

TEST_F(ExplorerSettingsCommands, TokenRules) {
  unlock();
  EXPECT_EQ(call("save_explorer_settings", input(true, "mempool", "http://192.168.1.10:3006", "abc")),
            "error: an API token is only sent over https (or to this computer). Use an https:// server address, or "
            "remove the token");
  // The CR LF inside this token is refused, so the token text can never break into a second
  // request header line.
  EXPECT_EQ(call("save_explorer_settings", input(true, "mempool", "https://a.example", "ab\r\nX-Evil: 1")),
            "error: the API token contains control characters (such as a line break or tab). Paste the token alone");
  // A token with no server address is refused, even with the explorer off.
  EXPECT_EQ(call("save_explorer_settings", input(false, "mempool", "", "abc")),
            "error: enter the server address before saving an API token");
  // meta() is false when the key is absent, so no sealed token was stored by any of the three
  // refusals.
  EXPECT_FALSE(meta("explorer_token_ct")) << "refusals write nothing";

  // The token is stored trimmed, and it is bound to the origin (scheme, host and port) of the
  // address, not to its path.
  EXPECT_EQ(call("save_explorer_settings", input(true, "mempool", "https://a.example:8443/", "  tok  ")), "null");
  Json view = value("get_explorer_settings");
  EXPECT_EQ(view["has_token"], true);
  EXPECT_EQ(view["token_origin"], "https://a.example:8443");
  // Searching for `tok"` checks that the token text appears nowhere in the dumped view; only
  // has_token and token_origin reveal it.
  EXPECT_EQ(view.dump().find("tok\""), std::string::npos) << "the token never leaves the back end";

  // Another server while a token is saved: refused unless the token goes or the explorer is off.
  EXPECT_EQ(call("save_explorer_settings", input(true, "mempool", "https://a.example")),
            "error: the saved API token belongs to https://a.example:8443, not this server. Enter a token for this "
            "server, or remove the token");
  // With the explorer off, the other address is accepted and the token is kept, because nothing is
  // sent.
  EXPECT_EQ(call("save_explorer_settings", input(false, "mempool", "https://a.example")), "null");
  EXPECT_TRUE(meta("explorer_token_ct"));
  // clear_token is true, but a new token is also given: the new token is stored, with the new
  // origin.
  EXPECT_EQ(call("save_explorer_settings", input(true, "mempool", "https://a.example", "new", true)), "null");
  EXPECT_EQ(meta("explorer_token_origin"), "https://a.example") << "a new token wins over clear_token";
  // A token of only spaces, together with clear_token, removes both the sealed token and its
  // origin.
  EXPECT_EQ(call("save_explorer_settings", input(true, "mempool", "https://a.example", "   ", true)), "null");
  EXPECT_FALSE(meta("explorer_token_ct"));
  EXPECT_FALSE(meta("explorer_token_origin"));

  lock();
  // With the vault locked the token cannot be saved, and the whole save is refused, so the preset
  // and address keep their last saved values.
  EXPECT_EQ(call("save_explorer_settings", input(true, "esplora", "https://b.example", "tok")),
            "error: vault is locked — unlock it before saving an API token");
  EXPECT_EQ(meta("explorer_preset"), "mempool") << "nothing is written when sealing fails";
  EXPECT_EQ(meta("explorer_base_url"), "https://a.example");
}

// The address is kept in clear and shown on the page: a secret written into it, as an address would carry
// it, is refused without being quoted, and the saved address stays as it was.
TEST_F(ExplorerSettingsCommands, ASecretInTheAddressIsRefusedAndNothingIsSaved) {
  using namespace testing::keys;
  // Saves a known address first, so the loop can check that no refused save changed it.
  ASSERT_EQ(call("save_explorer_settings", input(true, "custom", "https://explorer.example/api")), "null");
  const std::string phrase = "legal-winner-thank-year-wave-sausage-worth-useful-legal-winner-thank-yellow";
  const std::pair<std::string, const char*> cases[] = {
      {"https://explorer.example/" + kWif, bitcoin::kWifMessage},
      {"https://explorer.example/api?key=" + kWif, bitcoin::kWifMessage},
      {"https://explorer.example/" + kXprv + "/api", bitcoin::kPrivateKeyMaterialMessage},
      // A valid host name, which the address's own check lets through.
      {"https://" + phrase + ".example", bitcoin::kSeedPhraseMessage},
      {"https://explorer.example/" + phrase, bitcoin::kSeedPhraseMessage},
      // Written as the address's own parts: one folder per word, percent escapes, groups of four.
      {"https://explorer.example/inherit/" + slashed(phrase), bitcoin::kSeedPhraseMessage},
      {"https://explorer.example/" + kWif.substr(0, 10) + "%6A" + kWif.substr(11), bitcoin::kWifMessage},
      {"https://explorer.example/api/" + kWif.substr(0, 10) + "%256A" + kWif.substr(11), bitcoin::kWifMessage},
      {"https://explorer.example/" + grouped(kWif, '-'), bitcoin::kWifMessage},
  };
  // Each save has the explorer off, so the address is screened for secrets even when no request
  // would be made; the error is compared in full.
  for (const auto& [url, message] : cases) {
    EXPECT_EQ(call("save_explorer_settings", input(false, "esplora", url)), std::string("error: ") + message) << url;
  }
  // After all the refusals, the address, preset and enabled flag are still those of the first
  // save.
  EXPECT_EQ(meta("explorer_base_url"), "https://explorer.example/api");
  EXPECT_EQ(meta("explorer_preset"), "custom");
  EXPECT_EQ(meta("explorer_enabled"), "1");
}

// Starts one explorer fixture server per suite and deletes it in TearDownTestSuite. base builds a
// loopback http URL to a path on that server, and log_of fetches the requests the server logged
// under a tag.
class ExplorerRequestCommands : public testing::ChainState {
 protected:
  static void SetUpTestSuite() {
    server_ = new FixtureProcess("http/explorer_server.js",
                                 {"--cert-dir", std::string(PELTO_BINARY_DIR) + "/test-certs/explorer"});
  }
  static void TearDownTestSuite() { delete server_; }
  static std::string base(const std::string& path) {
    return "http://127.0.0.1:" + std::to_string(server_->port("http")) + "/" + path;
  }
  static Json log_of(const std::string& tag) {
    // In the test below, the tag is the first path segment of the saved base URL ("cmd/ok" is
    // logged under "cmd").
    return testing::fetch_json(base("__log/" + tag));
  }
  static inline FixtureProcess* server_ = nullptr;
};

const std::string kAddress = "tb1qw508d6qejxtdg4y5r3zarvary0c5xw7kxpjzsx";

TEST_F(ExplorerRequestCommands, LookupAndHeightWithTheSavedToken) {
  // Before any save the explorer is disabled: a lookup is an error, while the height call still
  // answers, with enabled false and null fields.
  EXPECT_EQ(call("explorer_lookup_address", {{"address", kAddress}}), "error: public explorer is disabled");
  EXPECT_EQ(call("get_explorer_height"), R"({"enabled":false,"height":null,"error":null})");

  unlock();
  ASSERT_EQ(call("save_explorer_settings", input(true, "mempool", base("cmd/ok"), "s3cret-token")), "null");
  // The address is sent padded with spaces and comes back trimmed.
  Json stats = value("explorer_lookup_address", {{"address", " " + kAddress + " "}});
  EXPECT_EQ(stats["address"], kAddress);
  EXPECT_EQ(stats["unconfirmed_sats"], -4000);
  EXPECT_EQ(call("get_explorer_height"), R"({"enabled":true,"height":870000,"error":null})");
  Json log = log_of("cmd");
  // Exactly two requests reached the server, the lookup and the height, and each carried the saved
  // token as a Bearer header.
  ASSERT_EQ(log.size(), 2u);
  for (const auto& entry : log) EXPECT_EQ(entry["authorization"], "Bearer s3cret-token");

  lock();
  EXPECT_EQ(call("explorer_lookup_address", {{"address", kAddress}}),
            "error: vault is locked — unlock it to use the explorer API token");
  // With the vault locked, the height call does not fail; it reports the vault error in its error
  // field.
  EXPECT_EQ(call("get_explorer_height"),
            R"({"enabled":true,"height":null,"error":"vault is locked — unlock it to use the explorer API token"})");
  EXPECT_EQ(log_of("cmd").size(), 2u) << "nothing is sent without the token";
  // The vault check comes before address validation, so an invalid address gets the same locked
  // error.
  EXPECT_EQ(call("explorer_lookup_address", {{"address", "bc1notanaddress"}}),
            "error: vault is locked — unlock it to use the explorer API token");
}

}  // namespace
}  // namespace pelto
