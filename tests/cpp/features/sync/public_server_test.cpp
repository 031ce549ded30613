/*
 * Tests how the app decides whether an Electrum server is on this computer or a private network. A
 * server that is not local must be acknowledged, per lowercased host and port, before it is used,
 * and the acknowledgement is stored in db_meta. The default server is the primary one, else the
 * enabled server with the oldest date.
 */
#include <gtest/gtest.h>

#include "dispatch/dispatcher.h"
#include "electrum/servers.h"
#include "support/chain_db.h"
#include "features/sync/public_server.h"
#include "features/nodes/store.h"

namespace pelto {
namespace {

TEST(HostIsLocal, TellsThisComputerAndPrivateNetworksFromOthers) {
  const char* local[] = {"localhost", "LOCALHOST", "nodebox", "127.0.0.1", "10.1.2.3", "172.31.255.255",
                         "192.168.1.10", "169.254.3.4", "100.64.0.1", "100.127.255.255", "[::1]", "::1",
                         "fd12::1", "fe80::1", "mynode.local", "node.lan", "box.home", "x.home.arpa",
                         "svc.internal", "pc.localdomain", "app.localhost", "mynode.local.", " 10.0.0.1\t",
                         "\xE2\x80\x83mynode.local\xC2\xA0"};
  const char* public_hosts[] = {"172.32.0.1", "100.128.0.1", "192.169.0.1", "203.0.113.5", "0.0.0.0",
                                "255.255.255.255", "::", "::ffff:127.0.0.1", "fec0::1", "example.com",
                                "local.example.com", "", "   ", "1.2.3", "[]", "..."};
  for (const char* h : local) EXPECT_TRUE(host_is_local(h)) << h;
  for (const char* h : public_hosts) EXPECT_FALSE(host_is_local(h)) << h;
}

TEST(PublicServerGate, AcknowledgementIsPerTrimmedLowerCasedHostAndPort) {
  auto db = test::ChainDb::open();
  ASSERT_TRUE(db);
  auto conn = db->conn();
  EXPECT_EQ(public_electrum_ack_key("  Example.COM ", 50002), "public_electrum_ack:example.com:50002");

  const rpc::ElectrumServer configured{"EXAMPLE.com", 50002, true};
  auto refused = check_public_server(*conn, configured);
  ASSERT_FALSE(refused.ok());
  // The refusal reports host and port as configured, not lowercased.
  EXPECT_EQ(refused.error(), "PUBLIC_SERVER_NOT_ACKNOWLEDGED|EXAMPLE.com|50002");

  auto acked = call_command(*db->state, "acknowledge_public_electrum", {{"host", "  Example.COM "}, {"port", 50002}});
  ASSERT_TRUE(acked.ok()) << acked.error();
  EXPECT_TRUE(acked->is_null());
  // "  Example.COM " and "EXAMPLE.com" both reduce to example.com:50002, so one acknowledgement
  // covers both.
  EXPECT_TRUE(check_public_server(*conn, configured).ok());
  // The port is part of the key: the same host on 50001 is still unacknowledged.
  EXPECT_EQ(check_public_server(*conn, {"example.com", 50001, false}).error(),
            "PUBLIC_SERVER_NOT_ACKNOWLEDGED|example.com|50001");
  EXPECT_TRUE(check_public_server(*conn, {"192.168.1.5", 50001, false}).ok());  // local: no question

  // A blank host or port 0 is refused, and no row is written for it.
  for (Json args : {Json{{"host", " \t "}, {"port", 50002}}, Json{{"host", "example.org"}, {"port", 0}}}) {
    auto r = call_command(*db->state, "acknowledge_public_electrum", args);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "no server to acknowledge");
  }
  // Only the one valid acknowledgement wrote a row.
  auto count = conn->prepare("SELECT count(*) FROM db_meta WHERE key LIKE 'public_electrum_ack:%'");
  ASSERT_TRUE(count.ok() && *count->step());
  EXPECT_EQ(count->column_int(0), 1);
}

TEST(ServerChoice, PrimaryFirstThenOldestEnabled) {
  auto db = test::ChainDb::open();
  ASSERT_TRUE(db);
  auto conn = db->conn();
  auto chosen = [&] {
    auto s = default_electrum_server(*conn);
    EXPECT_TRUE(s.ok());
    return s.ok() && *s ? (*s)->host : std::string("none");
  };
  // With no server configured, the caller's message comes back as the error.
  auto gated = choose_gated_electrum_server(*conn, "no server");
  EXPECT_EQ(gated.error(), "no server");
  EXPECT_EQ(chosen(), "none");
  db->add_electrum("newer.lan", 50001, false, false, "2026-02-01T00:00:00.000Z");
  db->add_electrum("older.lan", 50001, false, false, "2026-01-01T00:00:00.000Z");
  // Among non-primary servers the one with the earlier date wins, whatever the insertion order.
  EXPECT_EQ(chosen(), "older.lan");
  auto primary = db->add_electrum("primary.example.org", 50002, true, true, "2026-03-01T00:00:00.000Z");
  EXPECT_EQ(chosen(), "primary.example.org");
  // The chosen primary is public and unacknowledged, so the gated chooser refuses it.
  EXPECT_EQ(choose_gated_electrum_server(*conn, "no server").error(),
            "PUBLIC_SERVER_NOT_ACKNOWLEDGED|primary.example.org|50002");
  // Once the primary is archived, the choice falls back to the oldest enabled server.
  ASSERT_TRUE(call_command(*db->state, "archive_node_config", {{"id", primary}, {"archived", true}}).ok());
  EXPECT_EQ(chosen(), "older.lan");
  ASSERT_TRUE(conn->exec("UPDATE node_configs SET enabled = 0").ok());
  EXPECT_EQ(chosen(), "none");
}

}  // namespace
}  // namespace pelto
