#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "electrum/chain_checks.h"
#include "electrum/servers.h"
#include "rpc/tls.h"
#include "support/electrum_fixture.h"
#include "support/test_keys.h"

namespace pelto {
namespace {

using rpc::ElectrumClient;
using rpc::ElectrumRequest;
using test::ElectrumFixture;

std::vector<ElectrumRequest> tip_and_headers() {
  return {{"blockchain.headers.subscribe", Json::array()},
          {"blockchain.block.header", Json::array({0})},
          {"blockchain.block.header", Json::array({1})},
          {"blockchain.block.header", Json::array({99999})}};
}

// Binds `fd` to a free port of 127.0.0.1 and answers the port.
uint16_t bind_loopback(int fd) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  EXPECT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  return ntohs(addr.sin_port);
}

// The answers of tip_and_headers() from a healthy server of the "gap" scenario.
void expect_tip_and_headers(const std::vector<rpc::ElectrumAnswer>& answers) {
  ASSERT_EQ(answers.size(), 4u);
  ASSERT_TRUE(answers[0].ok());
  EXPECT_EQ((*answers[0])["height"], 3);
  ASSERT_TRUE(answers[1].ok());
  EXPECT_EQ(answers[1]->get<std::string>().size(), 160u);
  EXPECT_TRUE(answers[2].ok());
  ASSERT_FALSE(answers[3].ok());
  EXPECT_EQ(answers[3].error(), "height out of range");
}

TEST(ElectrumClient, PlainAndVerifiedTlsConnectionsAnswerBatches) {
  auto fx = ElectrumFixture::start("gap");
  ASSERT_TRUE(fx);
  for (const auto& server : {fx->plain(), fx->secure("127.0.0.1"), fx->secure("localhost")}) {
    SCOPED_TRACE(server.host + (server.use_tls ? " tls" : " tcp"));
    auto client = rpc::connect_electrum(server, 10, false);
    ASSERT_TRUE(client.ok()) << client.error();
    auto answers = (*client)->batch(tip_and_headers());
    ASSERT_TRUE(answers.ok()) << answers.error();
    expect_tip_and_headers(*answers);
    EXPECT_EQ((*client)->stats().round_trips, 1u);
  }
}

TEST(ElectrumClient, RefusesCertificatesThatAreNotTrustedOrNameAnotherHost) {
  auto fx = ElectrumFixture::start("gap");
  ASSERT_TRUE(fx);
  struct Case {
    const char* name;
    rpc::ElectrumServer server;
  } cases[] = {
      {"self-signed", {"127.0.0.1", fx->tls_self_signed, true}},
      {"wrong name", {"127.0.0.1", fx->tls_wrong_name, true}},
      {"wrong name by host name", {"localhost", fx->tls_wrong_name, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto client = rpc::connect_electrum(c.server, 10, false);
    ASSERT_FALSE(client.ok());
    EXPECT_NE(client.error().find("certificate"), std::string::npos) << client.error();
  }
}

// A TLS handshake with `ctx` to 127.0.0.1:port, expecting that address in the certificate; answers the
// verification result: X509_V_OK when the handshake went through, -1 when it failed for another reason.
long handshake_verify_result(SSL_CTX* ctx, uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  SSL* ssl = SSL_new(ctx);
  rpc::tls_expect_host(ssl, "127.0.0.1");
  SSL_set_fd(ssl, fd);
  int connected = SSL_connect(ssl);
  long verify = SSL_get_verify_result(ssl);
  long result = connected == 1 ? X509_V_OK : verify != X509_V_OK ? verify : -1;
  ERR_clear_error();
  SSL_free(ssl);
  ::close(fd);
  return result;
}

TEST(ElectrumClient, TheApplicationSetUpTrustsOnlyThePublicRoots) {
  // A context made the way the application's is refuses the test CA's certificate; the same context
  // with the test CA added takes it, so the refusal is about the roots alone.
  auto fx = ElectrumFixture::start("gap");
  ASSERT_TRUE(fx);
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> app(rpc::new_tls_client_context({}), SSL_CTX_free);
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> with_ca(rpc::new_tls_client_context(fx->ca_file), SSL_CTX_free);
  ASSERT_TRUE(app && with_ca);
  EXPECT_EQ(handshake_verify_result(app.get(), fx->tls), X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY);
  EXPECT_EQ(handshake_verify_result(with_ca.get(), fx->tls), X509_V_OK);
}

// Loopback carries segments of up to 64 KiB, which a traffic shaper with a smaller burst drops every time
// they are sent again, silently: the connection stalls. The client holds the segments of both sides to an
// Ethernet frame's size, the server's through the size it announces when connecting.
TEST(ElectrumClient, TheServersSegmentsFitAnEthernetFrame) {
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  const uint16_t port = bind_loopback(listener);
  ASSERT_EQ(::listen(listener, 1), 0);
  auto client = rpc::connect_electrum({"127.0.0.1", port, false}, 10, false);
  ASSERT_TRUE(client.ok()) << client.error();
  int server_side = ::accept(listener, nullptr, nullptr);
  ASSERT_GE(server_side, 0);
  int segment = 0;
  socklen_t size = sizeof segment;
  ASSERT_EQ(::getsockopt(server_side, IPPROTO_TCP, TCP_MAXSEG, &segment, &size), 0);
  EXPECT_GT(segment, 0);
  EXPECT_LE(segment, 1440);
  ::close(server_side);
  ::close(listener);
}

TEST(ElectrumClient, CopesWithServerQuirks) {
  // Delays, answers out of order, answers split into small pieces, notifications between answers:
  // all answers still reach the right request.
  for (const char* quirk : {"--shuffle", "--split", "--notify"}) {
    SCOPED_TRACE(quirk);
    auto fx = ElectrumFixture::start("gap", {quirk, "--delay-ms", "5"});
    ASSERT_TRUE(fx);
    auto client = rpc::connect_electrum(fx->secure(), 10, false);
    ASSERT_TRUE(client.ok()) << client.error();
    auto answers = (*client)->batch(tip_and_headers());
    ASSERT_TRUE(answers.ok()) << answers.error();
    expect_tip_and_headers(*answers);
  }
}

TEST(ElectrumClient, RepeatsOnceAfterADroppedConnectionButNeverAfterAnErrorObject) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    bool no_retry;
    bool ok;
    int requests_seen;  // of blockchain.headers.subscribe, at the server
  } cases[] = {
      {"dropped once, retried", {"--drop-once", "blockchain.headers.subscribe"}, false, true, 2},
      {"dropped once, no retry", {"--drop-once", "blockchain.headers.subscribe"}, true, false, 1},
      {"dropped every time", {"--drop-always", "blockchain.headers.subscribe"}, false, false, 2},
      {"error object", {"--error-on", "blockchain.headers.subscribe"}, false, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto fx = ElectrumFixture::start("gap", c.options);
    ASSERT_TRUE(fx);
    auto client = rpc::connect_electrum(fx->plain(), 10, c.no_retry);
    ASSERT_TRUE(client.ok()) << client.error();
    auto tip = (*client)->call("blockchain.headers.subscribe");
    EXPECT_EQ(tip.ok(), c.ok) << (tip.ok() ? tip->dump() : tip.error());
    if (std::string(c.name) == "error object") {
      EXPECT_EQ(tip.error(), "fixture refuses blockchain.headers.subscribe");
    }
    EXPECT_EQ(fx->control("fixture.stats")["counts"]["blockchain.headers.subscribe"], c.requests_seen);
  }
}

// A link that stalls a connection under load: the repeat on a new connection asks only for what is still
// unanswered, so the batch outlives one stalled connection. A server that stalls every connection still
// fails at the second connection's deadline, and a client without a retry at the first.
TEST(ElectrumClient, ARepeatAsksOnlyForTheUnansweredAndOutlivesOneStalledConnection) {
  struct Case {
    const char* name;
    const char* stall_after;  // requests each connection answers, the greeting included
    int retries;
    bool ok;
    int headers_seen;  // at the server
  } cases[] = {
      {"one connection stalls", "31", 1, true, 70},  // 30 of 50 answered on the first, the other 20 on the second
      {"one connection stalls, no retry", "31", 0, false, 50},
      {"every connection stalls", "11", 1, false, 90},  // 10 answered on each; the second asked for 40
  };
  const std::vector<ElectrumRequest> headers(50, ElectrumRequest{"blockchain.block.header", Json::array({1})});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto fx = ElectrumFixture::start("gap", {"--stall-after", c.stall_after});
    ASSERT_TRUE(fx);
    auto client = rpc::ElectrumClient::connect(fx->plain(), std::chrono::seconds(2), c.retries);
    ASSERT_TRUE(client.ok()) << client.error();
    auto answers = (*client)->batch(headers);
    EXPECT_EQ(fx->control("fixture.stats")["counts"]["blockchain.block.header"], c.headers_seen);
    if (!c.ok) {
      ASSERT_FALSE(answers.ok());
      EXPECT_NE(answers.error().find("timed out (no answer within 2 s)"), std::string::npos) << answers.error();
      continue;
    }
    ASSERT_TRUE(answers.ok()) << answers.error();
    ASSERT_EQ(answers->size(), headers.size());
    for (const auto& a : *answers) {
      ASSERT_TRUE(a.ok()) << a.error();
      EXPECT_EQ(a->get<std::string>(), answers->front()->get<std::string>());
    }
    EXPECT_EQ(answers->front()->get<std::string>().size(), 160u);
  }
}

TEST(ElectrumClient, FailsCleanlyOnOverlongLinesSilenceAndClosedPorts) {
  {
    auto fx = ElectrumFixture::start("gap", {"--huge-on", "server.banner"});
    ASSERT_TRUE(fx);
    // Sending a 64 MiB line takes the fixture a while on a loaded machine.
    auto client = rpc::connect_electrum(fx->plain(), 60, false);
    ASSERT_TRUE(client.ok());
    auto banner = (*client)->call("server.banner");
    ASSERT_FALSE(banner.ok());
    EXPECT_NE(banner.error().find("longer than 64 MiB"), std::string::npos) << banner.error();
    EXPECT_EQ(fx->control("fixture.stats")["counts"]["server.banner"], 1);  // not repeated
  }
  // A withheld answer, whether the line stays quiet, floods notifications meanwhile or trickles the answer
  // one byte at a time: each attempt ends at its deadline, and the request is repeated once.
  for (std::vector<std::string> options : {std::vector<std::string>{"--silent", "server.banner"},
                                           {"--silent", "server.banner", "--flood"},
                                           {"--drip-ms", "50"}}) {
    SCOPED_TRACE(options.back());
    auto fx = ElectrumFixture::start("gap", options);
    ASSERT_TRUE(fx);
    auto client = rpc::ElectrumClient::connect(fx->plain(), std::chrono::milliseconds(700), 1);
    ASSERT_TRUE(client.ok());
    const auto started = std::chrono::steady_clock::now();
    auto banner = (*client)->call("server.banner");
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(banner.ok());
    EXPECT_NE(banner.error().find("timed out (no answer within 700 ms)"), std::string::npos) << banner.error();
    EXPECT_LT(took, std::chrono::seconds(10));  // a deadline that kept moving would never end
    EXPECT_EQ(fx->control("fixture.stats")["counts"]["server.banner"], 2);  // repeated once
  }
  {
    // An answer nested 90,000 levels deep is refused before any tree is built, and not repeated.
    auto fx = ElectrumFixture::start("gap", {"--deep-on", "server.banner"});
    ASSERT_TRUE(fx);
    auto client = rpc::connect_electrum(fx->plain(), 10, false);
    ASSERT_TRUE(client.ok());
    auto banner = (*client)->call("server.banner");
    ASSERT_FALSE(banner.ok());
    EXPECT_NE(banner.error().find("invalid JSON from 127.0.0.1:" + std::to_string(fx->tcp) + ": nested deeper than 64"),
              std::string::npos)
        << banner.error();
    EXPECT_EQ(fx->control("fixture.stats")["counts"]["server.banner"], 1);
  }
  // A port bound but not listening refuses connections, and no other process can take it meanwhile.
  int holder = ::socket(AF_INET, SOCK_STREAM, 0);
  auto client = rpc::connect_electrum({"127.0.0.1", bind_loopback(holder), false}, 10, false);
  ::close(holder);
  ASSERT_FALSE(client.ok());
  EXPECT_NE(client.error().find("cannot connect"), std::string::npos) << client.error();
  // A key pasted as the host is not repeated by the failure.
  auto pasted = rpc::connect_electrum({testing::keys::kWif + "..invalid", 50001, false}, 10, false);
  ASSERT_FALSE(pasted.ok());
  EXPECT_EQ(pasted.error().find(testing::keys::kWif), std::string::npos) << pasted.error();
}

// A batch four times the requests in flight at once goes out window by window, so that with every answer a
// second late it takes longer than the timeout in all; it still succeeds without being repeated, as the
// server is never silent for a whole timeout.
TEST(ElectrumClient, ABatchOfSeveralWindowsOutlastsTheTimeoutAndSucceedsInOneRoundTrip) {
  // Each answer comes a third of the timeout late, which leaves a loaded machine two thirds to spare.
  const auto timeout = std::chrono::milliseconds(3000);
  auto fx = ElectrumFixture::start("gap", {"--delay-ms", "1000"});
  ASSERT_TRUE(fx);
  auto client = rpc::ElectrumClient::connect(fx->plain(), timeout, 0);
  ASSERT_TRUE(client.ok());
  std::vector<rpc::ElectrumRequest> pings(4 * rpc::kMaxInFlight, rpc::ElectrumRequest{"server.ping", Json::array()});
  const auto started = std::chrono::steady_clock::now();
  auto answers = (*client)->batch(pings);
  ASSERT_TRUE(answers.ok()) << answers.error();
  EXPECT_EQ(answers->size(), pings.size());
  EXPECT_GT(std::chrono::steady_clock::now() - started, timeout);
  EXPECT_EQ((*client)->stats().round_trips, 1u);
}

// The timeout measures the server's silence, not the time answers spend queued behind each other: over a link that
// carries the answers of a batch in several timeouts, each arriving soon after the one before, the batch succeeds.
// Only whole answers to open requests count: a withheld answer still ends the batch one timeout after the last
// answer, whatever notifications or answers to nothing asked come meanwhile, and answers that keep coming end it
// once the oldest open request has waited six timeouts; what is still unanswered is asked once more. The slow link
// carries 2,000 bytes a second each way, in packets of up to 1,448 bytes: a header's answer is a line of about 200
// bytes, which it carries in 0.1 s, and the first answer comes within a second, which leaves a loaded machine half
// the timeout to spare.
TEST(ElectrumClient, TheTimeoutMeasuresTheServersSilenceNotTheQueueOfAnswers) {
  const auto timeout = std::chrono::seconds(2);
  const std::string slow_link = "16";  // kbit/s
  const auto headers = [](size_t n) {
    return std::vector<ElectrumRequest>(n, ElectrumRequest{"blockchain.block.header", Json::array({1})});
  };
  const auto withheld = [&](size_t n) {
    auto r = headers(n);
    r.push_back({"server.banner", Json::array()});
    return r;
  };
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::vector<ElectrumRequest> requests;
    const char* says;  // the failure, or null
    int headers_seen, headers_at_most, banners_seen;  // at the server
  };
  const char* silent = "timed out (no answer within 2 s)";
  const Case cases[] = {
      {"answers queued on a slow link", {"--rate-kbit", slow_link}, headers(60), nullptr, 60, 60, 0},
      {"one withheld while the others come over a slow link and notifications flood",
       {"--rate-kbit", slow_link, "--silent", "server.banner", "--flood"}, withheld(20), silent, 20, 20, 2},
      {"one withheld while answers to nothing asked flood",
       {"--silent", "server.banner", "--flood-answers"}, withheld(10), silent, 10, 10, 2},
      // The link carries 300 answers in 30 s: fewer than 120 within the first connection's 12 s, and the
      // rest need more than the second's.
      {"each soon after the one before, but the last more than six timeouts after its request",
       {"--rate-kbit", slow_link}, headers(300), "timed out (no answer within 12 s of the request)", 301, 599, 0},
  };
  // The rows run side by side; the first server makes the test CA the others share.
  std::vector<std::unique_ptr<ElectrumFixture>> fixtures;
  for (const auto& c : cases) {
    fixtures.push_back(ElectrumFixture::start("gap", c.options));
    ASSERT_TRUE(fixtures.back());
  }
  std::vector<std::thread> runs;
  for (size_t i = 0; i < std::size(cases); ++i) {
    runs.emplace_back([&c = cases[i], &fx = *fixtures[i], timeout] {
      SCOPED_TRACE(c.name);
      auto client = rpc::ElectrumClient::connect(fx.plain(), timeout, 1);
      ASSERT_TRUE(client.ok()) << client.error();
      auto answers = (*client)->batch(c.requests);
      const Json counts = fx.control("fixture.stats")["counts"];
      EXPECT_GE(counts.value("blockchain.block.header", 0), c.headers_seen);
      EXPECT_LE(counts.value("blockchain.block.header", 0), c.headers_at_most);
      EXPECT_EQ(counts.value("server.banner", 0), c.banners_seen);
      if (c.says) {
        ASSERT_FALSE(answers.ok());
        EXPECT_NE(answers.error().find(c.says), std::string::npos) << answers.error();
        return;
      }
      ASSERT_TRUE(answers.ok()) << answers.error();
      EXPECT_EQ(answers->size(), c.requests.size());
      // The link alone needed more than two timeouts to carry the answers.
      const auto carried = std::chrono::milliseconds((*client)->stats().bytes_received * 1000 / 2000);
      EXPECT_GT(carried, 2 * timeout);
    });
  }
  for (auto& t : runs) t.join();
}

// However many requests are in flight together, the answers of one batch may take only so much memory:
// past the bound the batch fails and is not repeated. A header answer is a line of about 200 bytes.
TEST(ElectrumClient, TheAnswersOfOneBatchStayWithinTheirMemoryBound) {
  auto fx = ElectrumFixture::start("gap");
  ASSERT_TRUE(fx);
  auto client = rpc::ElectrumClient::connect(fx->plain(), std::chrono::seconds(10), 1, size_t{1} << 20);
  ASSERT_TRUE(client.ok());
  auto headers = [](size_t n) {
    return std::vector<rpc::ElectrumRequest>(n, rpc::ElectrumRequest{"blockchain.block.header", Json::array({0})});
  };
  auto within = (*client)->batch(headers(4000));
  ASSERT_TRUE(within.ok()) << within.error();
  auto beyond = (*client)->batch(headers(8000));
  ASSERT_FALSE(beyond.ok());
  EXPECT_EQ(beyond.error(), "the answers from 127.0.0.1:" + std::to_string(fx->tcp) + " to one batch take more than 1 MiB");
  EXPECT_EQ((*client)->stats().connections, 1u);
}

// The lists the answers of one batch hold are held to the caller's cap, each answer's and all together:
// past either the batch fails with the caller's text and is not repeated. Each of the four histories
// lists 300 made-up transactions.
TEST(ElectrumClient, TheListsOfOneBatchStayWithinTheCallersCap) {
  struct Case {
    const char* name;
    size_t per_answer, per_batch;
    bool within;
  };
  const Case cases[] = {
      {"every list and all of them at the cap", 300, 1200, true},
      {"one list past the cap of an answer", 299, 1200, false},
      {"the lists together past the cap of the batch", 300, 1199, false},
  };
  const std::vector<ElectrumRequest> histories(
      4, ElectrumRequest{"blockchain.scripthash.get_history", Json::array({std::string(64, '0')})});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto fx = ElectrumFixture::start("gap", {"--long-history", "300"});
    ASSERT_TRUE(fx);
    auto client = rpc::ElectrumClient::connect(fx->plain(), std::chrono::seconds(10), 1);
    ASSERT_TRUE(client.ok());
    (*client)->set_chain_check(bitcoin::genesis_check(bitcoin::Network::Regtest));
    auto answers = (*client)->batch(histories, {}, rpc::ListCap{c.per_answer, c.per_batch, "too many"});
    EXPECT_EQ((*client)->stats().connections, 1u);
    if (!c.within) {
      ASSERT_FALSE(answers.ok());
      EXPECT_EQ(answers.error(), "too many");
      continue;
    }
    ASSERT_TRUE(answers.ok()) << answers.error();
    for (const auto& a : *answers) EXPECT_EQ(a->size(), 300u);
  }
}

// A request that names a wallet's scripts or transactions goes out on a connection only once its server
// has shown there that it follows the caller's chain: the check is asked once per connection, with the
// batch's requests that name nothing of a wallet, and again on the connection of a repeat. A refusal is
// not repeated, and without a check nothing of a wallet is sent at all. The "gap" server follows regtest.
TEST(ElectrumClient, AWalletsRequestsWaitForTheServersChainOnEachConnection) {
  using bitcoin::Network;
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::optional<Network> chain;  // the chain check, if any
    std::string error;             // empty: both batches answered
    bool other_chain;
    int headers_seen, histories_seen, connections, round_trips;
  };
  const Case cases[] = {
      {"checked once for two batches", {}, Network::Regtest, "", false, 1, 2, 1, 3},
      {"checked again on the repeat's connection", {"--drop-once", "blockchain.scripthash.get_history"},
       Network::Regtest, "", false, 2, 3, 2, 5},
      {"another chain", {}, Network::Mainnet, "the server follows regtest, and this wallet is on bitcoin", true, 1, 0, 1,
       1},
      {"no chain shown", {"--error-on", "blockchain.block.header"}, Network::Regtest,
       "blockchain.block.header failed: fixture refuses blockchain.block.header", false, 1, 0, 1, 1},
      {"no check", {}, std::nullopt,
       "a wallet's scripts and transactions go only to a server whose chain has been checked", false, 0, 0, 1, 0},
  };
  const ElectrumRequest history{"blockchain.scripthash.get_history", Json::array({std::string(64, '0')})};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto fx = ElectrumFixture::start("gap", c.options);
    ASSERT_TRUE(fx);
    auto client = rpc::ElectrumClient::connect(fx->plain(), std::chrono::seconds(10), 1);
    ASSERT_TRUE(client.ok());
    if (c.chain) (*client)->set_chain_check(bitcoin::genesis_check(*c.chain));
    auto first = (*client)->batch({{"blockchain.headers.subscribe", Json::array()}, history});
    if (c.error.empty()) {
      ASSERT_TRUE(first.ok()) << first.error();
      EXPECT_EQ((*first->at(0))["height"], 3);
      auto second = (*client)->batch({history});
      ASSERT_TRUE(second.ok()) << second.error();
    } else {
      ASSERT_FALSE(first.ok());
      EXPECT_EQ(first.error(), c.error);
    }
    EXPECT_EQ((*client)->other_chain(), c.other_chain);
    const Json counts = fx->control("fixture.stats")["counts"];
    EXPECT_EQ(counts.value("blockchain.block.header", 0), c.headers_seen);
    EXPECT_EQ(counts.value("blockchain.scripthash.get_history", 0), c.histories_seen);
    EXPECT_EQ((*client)->stats().connections, uint64_t(c.connections));
    EXPECT_EQ((*client)->stats().round_trips, uint64_t(c.round_trips));
  }
}

TEST(ElectrumClient, PingAnswersOrNamesTheElectrumError) {
  auto fx = ElectrumFixture::start("gap");
  ASSERT_TRUE(fx);
  EXPECT_TRUE(rpc::ping_electrum("127.0.0.1", fx->tls, true).ok());
  auto bad = rpc::ping_electrum("127.0.0.1", fx->tls_self_signed, true);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().rfind("electrum error: ", 0), 0u) << bad.error();
}

}  // namespace
}  // namespace pelto
