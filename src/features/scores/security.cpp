/*
 * Scores security out of 100 from wallet, security_config and inheritance rows.
 * gather_security_counts reads the counts on one connection, parsing pasted descriptors to tell
 * multisig from single-signature. score_security turns the counts into seven factors worth 20, 15,
 * 15, 15, 15, 10 and 10 points. With nothing to judge, firmware, restore testing and exchange 2FA
 * get full points, while multisig and passphrase get 0. The health score later reads the
 * inheritance_readiness and geo_redundancy factors back as two of its dimensions.
 */
#include "features/scores/security.h"

#include <algorithm>

#include "bitcoin/descriptors.h"
#include "features/scores/query.h"

namespace pelto::scores {
namespace {

constexpr std::string_view kCountWallets = "SELECT COUNT(*) FROM wallets WHERE archived = 0";
// The active wallets that can count as signable: multisig vaults, cold storage, and pasted descriptors,
// which may be multisig whatever their custody type. The descriptor comes only with a pasted one.
constexpr std::string_view kSignableWallets =
    "SELECT source_type = 'multisig_descriptor', custody_type = 'cold_storage', "
    "CASE WHEN source_type = 'descriptor' THEN descriptor END FROM wallets WHERE archived = 0 AND "
    "(source_type IN ('multisig_descriptor', 'descriptor') OR custody_type = 'cold_storage')";
constexpr std::string_view kCountPassphrase = "SELECT COUNT(*) FROM security_config WHERE passphrase_enabled = 1";
constexpr std::string_view kCountHardware =
    "SELECT COUNT(*) FROM security_config WHERE hardware_wallet_model IS NOT NULL";
constexpr std::string_view kCountFirmware = "SELECT COUNT(*) FROM security_config WHERE firmware_up_to_date = 1";
// The best single row's location count stands for the whole setup, and with no rows it is 0.
constexpr std::string_view kMaxLocations =
    "SELECT COALESCE(MAX(geographic_redundancy_locations), 0) FROM security_config";
constexpr std::string_view kCountTested = "SELECT COUNT(*) FROM security_config WHERE backup_tested = 1";
constexpr std::string_view kCountExchange =
    "SELECT COUNT(*) FROM wallets WHERE archived = 0 AND custody_type = 'exchange'";
constexpr std::string_view kCountHardwareKeyExchange =
    "SELECT COUNT(*) FROM wallets w JOIN security_config sc ON sc.wallet_id = w.id WHERE w.custody_type = "
    "'exchange' AND sc.exchange_2fa_type = 'hardware_key'";
// The outcome of the most recent recovery drill; opening the Inheritance page creates untested rows, which
// must not hide a drill that passed.
constexpr std::string_view kLatestTestStatus =
    "SELECT test_status FROM inheritance_configs WHERE last_tested_at IS NOT NULL ORDER BY last_tested_at DESC "
    "LIMIT 1";

// Any failure, no tested row or a null status reads as "never_tested", which earns no readiness
// points.
std::string latest_test_status(db::Connection& conn) {
  auto stmt = conn.prepare(kLatestTestStatus);
  if (!stmt.ok()) return "never_tested";
  auto row = stmt->step();
  if (!row.ok() || !*row || stmt->is_null(0)) return "never_tested";
  return stmt->column_text(0);
}

// A pasted descriptor that takes two or more signatures: multi or sortedmulti under sh, wsh or sh(wsh).
// One that does not parse counts as single-signature.
bool needs_several_signatures(std::string_view descriptor) {
  auto parsed = bitcoin::parse_descriptor(descriptor);
  if (!parsed) return false;
  using bitcoin::DescriptorKind;
  using bitcoin::ScriptKind;
  const bool script_wrapper =
      parsed->kind == DescriptorKind::Sh || parsed->kind == DescriptorKind::Wsh || parsed->kind == DescriptorKind::ShWsh;
  const bool multi = parsed->script.kind == ScriptKind::Multi || parsed->script.kind == ScriptKind::SortedMulti;
  // Example: wsh(sortedmulti(2,…)) counts, but wsh(multi(1,…)) or a multi with no sh or wsh
  // wrapper does not.
  return script_wrapper && multi && parsed->script.threshold >= 2;
}

Status count_signable_wallets(db::Connection& conn, SecurityCounts& c) {
  auto stmt = PELTO_TRY(conn.prepare(kSignableWallets));
  while (PELTO_TRY(stmt.step())) {
    // Column 0 marks a multisig vault, column 1 cold storage, and column 2 holds a pasted
    // descriptor or null. Multisig is checked first, so a cold multisig wallet is counted once; a
    // pasted single-signature descriptor that is not cold storage counts in neither.
    const bool multisig = stmt.column_int(0) != 0 || (!stmt.is_null(2) && needs_several_signatures(stmt.column_text(2)));
    if (multisig) ++c.multisig_wallets;
    else if (stmt.column_int(1) != 0) ++c.single_sig_cold_wallets;
  }
  return {};
}

}  // namespace

// Only the inheritance status cannot fail; any other failing read ends the whole read.
Result<SecurityCounts> gather_security_counts(db::Connection& conn) {
  SecurityCounts c;
  c.wallets = PELTO_TRY(count(conn, kCountWallets));
  PELTO_CHECK(count_signable_wallets(conn, c));
  c.passphrase_rows = PELTO_TRY(count(conn, kCountPassphrase));
  c.hardware_rows = PELTO_TRY(count(conn, kCountHardware));
  c.firmware_rows = PELTO_TRY(count(conn, kCountFirmware));
  c.backup_locations = PELTO_TRY(count(conn, kMaxLocations));
  c.tested_backup_rows = PELTO_TRY(count(conn, kCountTested));
  c.exchange_wallets = PELTO_TRY(count(conn, kCountExchange));
  c.hardware_key_exchange_wallets = PELTO_TRY(count(conn, kCountHardwareKeyExchange));
  c.inheritance_test_status = latest_test_status(conn);
  return c;
}

ScoreReport score_security(const SecurityCounts& c) {
  ScoreReport report;
  // Only signable wallets are compared, so a wallet counted in neither total neither helps nor
  // hurts multisig adoption.
  const int64_t signable = c.multisig_wallets + c.single_sig_cold_wallets;

  // No signable wallet gives 0 points and a High action, while any multisig gives a Medium one.
  // Example: 2 multisig and 1 cold single-sig give 20 × 2/3 = 13.33, rounded to 13.
  int64_t multisig = ratio_points(20, c.multisig_wallets, signable, 0);
  add_factor(report,
      {"multisig", "Multisig adoption", multisig, 20,
       count_of(c.multisig_wallets, signable, "signable wallets use multisig")},
      multisig < 20,
      {"move-to-multisig", "Move significant holdings to multisig",
       "Single-signature wallets are a single point of failure. A 2-of-3 multisig vault removes that risk.",
       multisig == 0 ? ActionPriority::High : ActionPriority::Medium, 0, "security"});

  // Without hardware rows there is nothing to update, so firmware, and restore testing below, both
  // get full points.
  int64_t firmware = ratio_points(15, c.firmware_rows, c.hardware_rows, 15);
  add_factor(report,
      {"firmware", "Hardware wallet firmware", firmware, 15,
       count_of(c.firmware_rows, c.hardware_rows, "hardware wallets confirmed up to date")},
      firmware < 15,
      {"update-firmware", "Verify and update hardware wallet firmware",
       "Outdated or unverified firmware can contain fixed vulnerabilities. Confirm each device is current.",
       ActionPriority::Medium, 0, "security"});

  // Passphrase rows are compared with active wallets and held at 15 if they outnumber them; no
  // wallet gives 0 with an action.
  int64_t passphrase = ratio_points(15, c.passphrase_rows, c.wallets, 0);
  add_factor(report,
      {"passphrase", "BIP-39 passphrase usage", passphrase, 15,
       count_of(c.passphrase_rows, c.wallets, "wallets use a passphrase")},
      passphrase < 15,
      {"enable-passphrase", "Enable a BIP-39 passphrase",
       "A passphrase creates plausible deniability and protects against physical seed compromise.",
       ActionPriority::Medium, 0, "security"});

  // A negative count can only come from a damaged row: it means no location.
  const int64_t locations = std::max<int64_t>(c.backup_locations, 0);
  // 0 locations give 0 points and a Critical action, 1 gives 5, 2 gives 10, and 3 or more give the
  // full 15 with no action.
  int64_t geo = locations == 0 ? 0 : locations == 1 ? 5 : locations == 2 ? 10 : 15;
  add_factor(report,
      {"geo_redundancy", "Geographic redundancy", geo, 15,
       "Backups reported across " + std::to_string(locations) + " location(s)"},
      locations <= 2,
      {"add-geo-redundancy", "Distribute backups across more locations",
       "A single-location backup is vulnerable to fire, flood, or theft. Aim for at least 3 geographically "
       "separated locations.",
       locations == 0 ? ActionPriority::Critical : ActionPriority::Medium, 0, "security"});

  int64_t tested = ratio_points(15, c.tested_backup_rows, c.hardware_rows, 15);
  add_factor(report,
      {"backup_tested", "Backup restore testing", tested, 15,
       count_of(c.tested_backup_rows, c.hardware_rows, "hardware wallets have a tested restore")},
      tested < 15,
      {"test-backup-restore", "Test a full seed restore",
       "An untested backup is a hope, not a plan. Restore each seed onto a blank device to confirm it works.",
       ActionPriority::High, 0, "security"});

  // No exchange account gives full points, and the action is offered only when an exchange account
  // exists.
  int64_t exchange = ratio_points(10, c.hardware_key_exchange_wallets, c.exchange_wallets, 10);
  add_factor(report,
      {"exchange_2fa", "Exchange hardware-key 2FA", exchange, 10,
       count_of(c.hardware_key_exchange_wallets, c.exchange_wallets, "exchange accounts use hardware-key 2FA")},
      c.exchange_wallets > 0 && exchange < 10,
      {"upgrade-exchange-2fa", "Upgrade exchange 2FA to a hardware security key",
       "SMS and app-based 2FA are phishable and SIM-swappable. Use a FIDO2 hardware key where the exchange "
       "supports it.",
       ActionPriority::High, 0, "security"});

  const std::string& status = c.inheritance_test_status;
  // A failed drill still earns 3 points over never testing; any status other than tested_pass adds
  // the action, filed under inheritance rather than security.
  int64_t readiness = status == "tested_pass" ? 10 : status == "tested_fail" ? 3 : 0;
  add_factor(report, {"inheritance_readiness", "Inheritance readiness", readiness, 10, "Recovery plan status: " + status},
      status != "tested_pass",
      {"test-inheritance-plan", "Test your inheritance / recovery plan",
       "An heir who has never rehearsed recovery will likely fail under stress. Run a supervised recovery drill.",
       ActionPriority::High, 0, "inheritance"});

  // The seven maxima total 100, so a report with no recommended action scores exactly 100.
  finish_report(report);
  return report;
}

}  // namespace pelto::scores
