/*
 * Tests the public explorer client against a local fixture with two plain http servers, "http" and
 * "other", and an "https" server whose certificates come from a test CA. settings builds enabled
 * ExplorerSettings whose token_origin matches the base URL, which the token gate needs. limits
 * copies explorer_limits and points ca_file at the fixture's CA. The first path segment names the
 * log a request is recorded under, and later segments pick the reply: redirects, statuses, delays,
 * or a body encoded by b64url. log_of reads a tag's requests so tests can check headers and
 * queries, or that nothing was sent.
 */
#include "rpc/explorer.h"

#include <gtest/gtest.h>

#include <chrono>

#include "support/fixture_process.h"

namespace pelto::rpc {
namespace {

using testing::FixtureProcess;

class Explorer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new FixtureProcess("http/explorer_server.js",
                                 {"--cert-dir", std::string(PELTO_BINARY_DIR) + "/test-certs/explorer"});
  }
  static void TearDownTestSuite() {
    delete server_;
  }
  // A server address on one of the fixture's servers: "http", "other" or "https".
  static std::string base(const std::string& server, const std::string& path) {
    // Only the "https" server is addressed with the https scheme; both others use http.
    std::string scheme = server == "https" ? "https" : "http";
    return scheme + "://127.0.0.1:" + std::to_string(server_->port(server)) + "/" + path;
  }
  static ExplorerSettings settings(ExplorerPreset preset, const std::string& base_url,
                                   std::optional<std::string> token = std::nullopt) {
    ExplorerSettings s;
    s.enabled = true;
    s.preset = preset;
    s.base_url = base_url;
    s.token = token;
    // Tying the token to this base URL's origin is what lets fetches pass the token gate unless a
    // test changes it.
    s.token_origin = url_origin(base_url);
    return s;
  }
  static HttpLimits limits() {
    HttpLimits l = explorer_limits();
    // The CA file path is read from the fixture's port listing, so the https server's certificate
    // verifies.
    l.ca_file = server_->ports()["ca"].get<std::string>();
    return l;
  }
  static Json log_of(const std::string& tag) {
    return testing::fetch_json("http://127.0.0.1:" + std::to_string(server_->port("http")) + "/__log/" + tag);
  }
  template <class T>
  static std::string text(const Result<T>& r) {
    // Collapses a Result of any type to "ok" or its error text, so one comparison covers both
    // outcomes.
    return r.ok() ? "ok" : r.error();
  }
  static inline FixtureProcess* server_ = nullptr;
};

// A well-formed address used wherever the address must pass validation.
const std::string kAddress = "bc1qar0srrr7xfkvy5l643lydnw9re59gtzzwf5mdq";

TEST_F(Explorer, TokenTravelsInTheHeaderOrBlockcyphersQuery) {
  // The mempool preset sends the token as a Bearer header.
  auto mempool = settings(ExplorerPreset::Mempool, base("http", "place/ok"), "t0k");
  ASSERT_EQ(fetch_tip_height(mempool, limits()).value(), 870000u);
  // This token contains a space, '&', '=', '/' and a non-ASCII letter, to test how each is
  // percent-encoded in the query.
  auto cypher = settings(ExplorerPreset::Blockcypher, base("http", "cypher/ok/v1/btc/main"), "a b&c=d/é");
  ASSERT_EQ(fetch_tip_height(cypher, limits()).value(), 870001u);
  auto stats = fetch_address_stats(cypher, kAddress, limits());
  ASSERT_TRUE(stats.ok()) << stats.error();

  Json place = log_of("place");
  ASSERT_EQ(place.size(), 1u);
  EXPECT_EQ(place[0]["authorization"], "Bearer t0k");
  EXPECT_EQ(place[0]["query"], "");
  Json cy = log_of("cypher");
  // Two requests were made, one for the tip height and one for the balance, and both carry the
  // token in the query.
  ASSERT_EQ(cy.size(), 2u);
  for (const auto& entry : cy) {
    EXPECT_TRUE(entry["authorization"].is_null()) << "blockcypher never gets an Authorization header";
    // Each special character is percent-encoded, with é as its two UTF-8 bytes.
    EXPECT_EQ(entry["query"], "?token=a%20b%26c%3Dd%2F%C3%A9");
  }
  EXPECT_EQ(cy[1]["path"], "/cypher/ok/v1/btc/main/addrs/" + kAddress + "/balance");
}

TEST_F(Explorer, AuthorizationNeverLeavesTheOrigin) {
  // Same-origin redirects keep the header; a hop to another port, or from https to http, drops it.
  auto same = settings(ExplorerPreset::Mempool, base("http", "same/redirect/2"), "t0k");
  EXPECT_EQ(text(fetch_tip_height(same, limits())), "ok");
  // The redirect goes to the "other" server on another port, which is a different origin.
  auto cross = settings(ExplorerPreset::Mempool, base("http", "cross/to/other"), "t0k");
  EXPECT_EQ(text(fetch_tip_height(cross, limits())), "ok");
  // The redirect goes from https to http, so the header must be dropped even on the same host.
  auto down = settings(ExplorerPreset::Esplora, base("https", "down/to/http"), "t0k");
  EXPECT_EQ(text(fetch_public_fees(down, down.base_url, limits())), "ok");

  for (const auto& entry : log_of("same")) EXPECT_EQ(entry["authorization"], "Bearer t0k");
  Json cross_log = log_of("cross");
  ASSERT_EQ(cross_log.size(), 2u);
  EXPECT_EQ(cross_log[0]["authorization"], "Bearer t0k");
  EXPECT_EQ(cross_log[1]["server"], "other");
  EXPECT_TRUE(cross_log[1]["authorization"].is_null());
  Json down_log = log_of("down");
  ASSERT_EQ(down_log.size(), 2u);
  EXPECT_EQ(down_log[0]["server"], "https");
  EXPECT_EQ(down_log[0]["authorization"], "Bearer t0k");
  EXPECT_EQ(down_log[1]["server"], "http");
  EXPECT_TRUE(down_log[1]["authorization"].is_null());
}

TEST_F(Explorer, TokenGateBeforeAnyRequest) {
  // A token saved for another server, or one that would cross plain http to another computer, is
  // refused before anything is sent.
  auto other = settings(ExplorerPreset::Mempool, base("http", "gate/ok"), "t0k");
  // The token was saved for another origin, so the request is refused instead of sending it here.
  other.token_origin = "https://mempool.space";
  EXPECT_EQ(text(fetch_tip_height(other, limits())),
            "the saved API token belongs to https://mempool.space, not this server. Enter a token for this server, "
            "or remove the token");
  // With no saved origin, the token is refused as well.
  other.token_origin.reset();
  EXPECT_EQ(text(fetch_tip_height(other, limits())),
            "the saved API token isn't tied to a server (it was saved by an older version). Enter it again for this "
            "server, or remove it");
  // Plain http to a LAN address is refused as a token carrier.
  EXPECT_EQ(text(check_token_transport("http://192.168.1.10:3006")),
            "an API token is only sent over https (or to this computer). Use an https:// server address, or remove "
            "the token");
  // Loopback counts as local under any letter case, anywhere in 127.x, and as IPv6 ::1.
  for (const char* local : {"http://LocalHost:3000", "http://127.0.0.1", "http://127.9.8.7", "http://[::1]:80"}) {
    EXPECT_EQ(text(check_token_transport(local)), "ok") << local;
  }
  EXPECT_EQ(url_origin("https://h.example:8443/x"), "https://h.example:8443");
  // The port is part of the origin, so the same host on two ports gives two origins.
  EXPECT_NE(url_origin("https://h.example:443/x"), url_origin("https://h.example:8443"));
  // CR and LF in the token would break the header block, so the token is refused before sending.
  auto damaged = settings(ExplorerPreset::Mempool, base("http", "gate/ok"), "t0k\r\nX-Injected: 1");
  EXPECT_EQ(text(fetch_tip_height(damaged, limits())),
            "the saved API token contains control characters. Enter it again, or remove it");
  // None of the refused attempts above reached the server.
  EXPECT_TRUE(log_of("gate").empty());
  // Default-constructed settings are disabled, and that is reported before any other check.
  ExplorerSettings off;
  EXPECT_EQ(text(fetch_tip_height(off, limits())), "public explorer is disabled");
}

TEST_F(Explorer, RedirectLimitStatusesAndSize) {
  struct Case {
    std::string path;
    std::string expected;
  };
  // Three redirects pass and a fourth fails, so the limit is 3. The 4 MiB size cap applies with
  // and without chunked encoding.
  std::vector<Case> cases = {
      {"r/redirect/3", "ok"},
      {"r/redirect/4", "explorer unreachable: too many redirects (more than 3)"},
      {"r/status/404", "explorer unreachable: HTTP status 404 Not Found"},
      {"r/status/503", "explorer unreachable: HTTP status 503 Service Unavailable"},
      {"r/big", "explorer unreachable: the answer is larger than 4 MiB"},
      {"r/bigchunked", "explorer unreachable: the answer is larger than 4 MiB"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text(fetch_tip_height(settings(ExplorerPreset::Mempool, base("http", c.path)), limits())), c.expected)
        << c.path;
  }
  // Nothing listens on port 1; only the prefix is checked because the cause text varies.
  auto refused = settings(ExplorerPreset::Mempool, "http://127.0.0.1:1");
  EXPECT_EQ(text(fetch_tip_height(refused, limits())).rfind("explorer unreachable: ", 0), 0u);
}

TEST_F(Explorer, SlowHeadsAndTrickledBodies) {
  HttpLimits tight = limits();
  // Both the head window and the body window are 2 s here.
  tight.head = std::chrono::seconds(2);
  tight.body = std::chrono::seconds(2);
  auto started = std::chrono::steady_clock::now();
  auto late = fetch_tip_height(settings(ExplorerPreset::Mempool, base("http", "t/slowhead/4000")), tight);
  EXPECT_EQ(text(late), "explorer unreachable: no answer within 2 seconds");
  auto took = std::chrono::steady_clock::now() - started;
  // The lower bound shows the full head window was spent before giving up.
  EXPECT_GE(took, std::chrono::milliseconds(1900)) << "the head's window closed early";
  EXPECT_LT(took, std::chrono::seconds(12));  // a hang, not a late head
  // The body gets a window of its own once the head is in: a head sent at once and its body 4 s later
  // outlast the 3 s head window, and pass. A busy machine only stretches the 4 s, and the head, sent at
  // once, has the whole 3 s to arrive, so no pace fails this.
  HttpLimits roomy_body = limits();
  roomy_body.head = std::chrono::seconds(3);
  roomy_body.body = std::chrono::seconds(30);
  // The 30 s body window is wide enough that only a body timed against the head window could fail
  // here.
  auto fresh = fetch_tip_height(settings(ExplorerPreset::Mempool, base("http", "t/slowbody/4000")), roomy_body);
  EXPECT_EQ(text(fresh), "ok");
  // The body trickles in, so a 2 s body window ends the read even though the head arrived on time.
  auto trickle = fetch_public_fees(settings(ExplorerPreset::Mempool, base("http", "t/trickle/50")),
                                   base("http", "t/trickle/50"), tight);
  EXPECT_EQ(text(trickle), "explorer unreachable: the answer's body took longer than 2 seconds");
}

TEST_F(Explorer, SilentServerFailsAfterEightSeconds) {
  auto started = std::chrono::steady_clock::now();
  auto r = fetch_tip_height(settings(ExplorerPreset::Mempool, base("http", "n/never")), limits());
  auto took = std::chrono::steady_clock::now() - started;
  // The default limits give a head window of 8 s, as the message states.
  EXPECT_EQ(text(r), "explorer unreachable: no answer within 8 seconds");
  EXPECT_GE(took, std::chrono::milliseconds(7900));
  EXPECT_LT(took, std::chrono::seconds(20));  // the silent server never answers: this only catches a hang
}

// Encodes in base64url without padding: every 3 bytes become 4 characters, a 1-byte tail becomes 2
// and a 2-byte tail becomes 3. For example, "870000\n" (7 bytes) gives 8 + 2 = 10 characters, all
// safe to put in a URL path.
std::string b64url(const std::string& s) {
  static const char* kChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  size_t i = 0;
  // Writing i + 2 < size rather than i < size - 2 avoids unsigned wrap-around when the input is
  // shorter than two bytes.
  for (; i + 2 < s.size(); i += 3) {
    uint32_t v = (uint8_t(s[i]) << 16) | (uint8_t(s[i + 1]) << 8) | uint8_t(s[i + 2]);
    for (int k = 18; k >= 0; k -= 6) out += kChars[(v >> k) & 63];
  }
  if (i + 1 == s.size()) {
    uint32_t v = uint8_t(s[i]) << 16;
    out += kChars[(v >> 18) & 63];
    out += kChars[(v >> 12) & 63];
  } else if (i + 2 == s.size()) {
    uint32_t v = (uint8_t(s[i]) << 16) | (uint8_t(s[i + 1]) << 8);
    for (int k = 18; k >= 6; k -= 6) out += kChars[(v >> k) & 63];
  }
  return out;
}

TEST_F(Explorer, TipHeightBodies) {
  struct Case {
    std::string body;
    std::string expected;
  };
  const std::string nan = "unexpected explorer response: tip height wasn't a number";
  // Surrounding whitespace and a leading '+' are accepted. 18446744073709551615 is 2^64 - 1, the
  // largest value allowed; one more overflows and is refused, as are negative numbers, fractions
  // and empty bodies.
  std::vector<Case> cases = {
      {"870000\n", "870000"}, {" +42 ", "42"},  {"18446744073709551615", "18446744073709551615"},
      {"-1", nan},            {"1.5", nan},     {"abc", nan},
      {"", nan},              {"18446744073709551616", nan},
  };
  for (const auto& c : cases) {
    // The Custom preset is used with a body given straight in the path.
    auto r = fetch_tip_height(settings(ExplorerPreset::Custom, base("http", "h/body/" + b64url(c.body))), limits());
    EXPECT_EQ(r.ok() ? std::to_string(*r) : r.error(), c.expected) << c.body;
  }
}

TEST_F(Explorer, AddressFigures) {
  auto mempool = settings(ExplorerPreset::Mempool, base("http", "a/ok"));
  // Whitespace around the address is trimmed before validation, and the stored address is the
  // trimmed one.
  auto stats = fetch_address_stats(mempool, "  " + kAddress + "\n", limits());
  ASSERT_TRUE(stats.ok()) << stats.error();
  // The unconfirmed balance can be negative when unconfirmed spends outweigh unconfirmed receipts.
  EXPECT_EQ(address_stats_json(*stats).dump(),
            R"({"address":")" + kAddress +
                R"(","confirmed_sats":100000,"unconfirmed_sats":-4000,"total_received_sats":150000,"tx_count":4})");
  auto cypher = settings(ExplorerPreset::Blockcypher, base("http", "a/ok/v1/btc/main"));
  EXPECT_EQ(address_stats_json(fetch_address_stats(cypher, kAddress, limits()).value()).dump(),
            R"({"address":")" + kAddress +
                R"(","confirmed_sats":300000,"unconfirmed_sats":-2500,"total_received_sats":400000,"tx_count":7})");
  // One request was logged per preset above.
  EXPECT_EQ(log_of("a").size(), 2u);

  auto quiet = settings(ExplorerPreset::Mempool, base("http", "q/ok"));
  // Empty text, 101 characters and text with spaces are all refused.
  for (const std::string& bad : {std::string(), std::string(101, 'q'), std::string("not an address")}) {
    EXPECT_EQ(text(fetch_address_stats(quiet, bad, limits())), "that doesn't look like a Bitcoin address");
  }
  // Address validation happens before any request is built.
  EXPECT_TRUE(log_of("q").empty()) << "a refused address sends nothing";
  auto html = settings(ExplorerPreset::Mempool, base("http", "q/body/" + b64url("<html>oops</html>")));
  EXPECT_EQ(text(fetch_address_stats(html, kAddress, limits())).rfind("unexpected explorer response: ", 0), 0u);
  // The body is valid JSON but lacks the sum fields, and the error names the first missing one.
  auto missing = settings(ExplorerPreset::Mempool, base("http", "q/body/" + b64url(R"({"chain_stats":{},"mempool_stats":{}})")));
  EXPECT_EQ(text(fetch_address_stats(missing, kAddress, limits())),
            "unexpected explorer response: missing field `funded_txo_sum`");
}

TEST_F(Explorer, PublicFeeSources) {
  // Fees are flattened to their JSON dump or the error text, so each preset's mapping is checked
  // in one comparison.
  auto fees = [&](ExplorerPreset preset, const std::string& path) -> std::string {
    auto s = settings(preset, base("http", path));
    auto r = fetch_public_fees(s, s.base_url, limits());
    return r.ok() ? public_fee_estimate_json(*r).dump() : r.error();
  };
  EXPECT_EQ(fees(ExplorerPreset::Mempool, "f/ok"),
            R"({"fastest_fee":21.0,"half_hour_fee":15.0,"hour_fee":10.0,"economy_fee":5.0,"minimum_fee":1.0})");
  EXPECT_EQ(fees(ExplorerPreset::Esplora, "f/ok"),
            R"({"fastest_fee":30.5,"half_hour_fee":20.1,"hour_fee":12.0,"economy_fee":3.2,"minimum_fee":1.0})");
  EXPECT_EQ(fees(ExplorerPreset::Blockcypher, "f/ok/v1/btc/main"),
            R"({"fastest_fee":25.0,"half_hour_fee":12.0,"hour_fee":5.0,"economy_fee":5.0,"minimum_fee":5.0})");
  // Each slot takes the rate of a key in the target table, using the same choice that EsploraPick
  // tests.
  EXPECT_EQ(fees(ExplorerPreset::Esplora, "f/body/" + b64url(R"({"2":7,"10":5,"200":2})")),
            R"({"fastest_fee":7.0,"half_hour_fee":5.0,"hour_fee":5.0,"economy_fee":2.0,"minimum_fee":2.0})");
  // Keys that are not numbers do not count, which leaves the table empty.
  EXPECT_EQ(fees(ExplorerPreset::Esplora, "f/body/" + b64url(R"({"fast":7,"slow":1})")),
            "unexpected explorer response: empty fee table");
  EXPECT_EQ(fees(ExplorerPreset::Mempool, "f/body/" + b64url(R"({"fastestFee":1})")),
            "unexpected explorer response: missing field `halfHourFee`");
  // Trailing text after the JSON value is rejected as a malformed answer.
  EXPECT_EQ(fees(ExplorerPreset::Mempool, "f/body/" + b64url(R"({"fastestFee":1} x)")).rfind(
                "unexpected explorer response: ", 0),
            0u);
}

TEST(EsploraPick, KeysThatCount) {
  // "abc" is ignored, and "4294967296" does not fit 32 bits, so it is ignored too. Each result
  // below is the rate of the smallest counted key not below the target: 1 picks 5, 6 picks 7, and
  // 11 picks 4294967295.
  Json table = Json::parse(R"({"+5":50,"abc":1,"4294967296":9,"4294967295":2,"10":10,"007":70})");
  EXPECT_EQ(pick_esplora_rate(table, 1), 50.0) << "+5 counts as 5";
  EXPECT_EQ(pick_esplora_rate(table, 6), 70.0) << "007 counts as 7";
  EXPECT_EQ(pick_esplora_rate(table, 11), 2.0) << "the largest key that fits 32 bits";
  // A table with no numeric keys gives no rate at all.
  EXPECT_EQ(pick_esplora_rate(Json::parse(R"({"x":1})"), 1), std::nullopt);
}

}  // namespace
}  // namespace pelto::rpc
