#!/usr/bin/env python3
"""Checks the database that the application creates and upgrades, with Python's own sqlite3.

The expected schema is written down here from the data model, not taken from the application's SQL:
tables and column order, types, NOT NULL, defaults, primary keys, indexes, foreign keys with their
delete actions, the CHECK rules (by inserting values), the version, the journal mode, the file modes and
SQLite's integrity and foreign-key checks. Usage: check_schema.py <path of pelto_make_db>
"""
import os
import re
import sqlite3
import stat
import subprocess
import sys
import tempfile

NOW = "strftime('%Y-%m-%dT%H:%M:%fZ','now')"

# column: name TYPE [nn] [pk] [=default]; "now" stands for the time default.
TABLES = {
    "wallets": """id TEXT pk; name TEXT nn; custody_type TEXT nn; risk_level TEXT nn ='medium'; source_type TEXT nn;
        descriptor TEXT; change_descriptor TEXT; xpub TEXT; network TEXT nn ='bitcoin'; gap_limit INTEGER nn =20;
        is_watch_only INTEGER nn =1; manual_balance_sats INTEGER; manual_cost_basis_fiat REAL; color TEXT ='#F7931A';
        icon TEXT; notes TEXT; archived INTEGER nn =0; last_synced_at TEXT; created_at TEXT nn =now;
        updated_at TEXT nn =now; master_fingerprint TEXT; derivation_path TEXT""",
    "multisig_configs": """id TEXT pk; wallet_id TEXT nn; threshold_m INTEGER nn; total_n INTEGER nn;
        script_type TEXT nn ='p2wsh'; created_at TEXT nn =now""",
    "multisig_cosigners": """id TEXT pk; multisig_id TEXT nn; label TEXT nn; xpub TEXT nn; fingerprint TEXT;
        derivation_path TEXT; is_mine INTEGER nn =0; hardware_model TEXT; sort_order INTEGER nn =0""",
    "addresses": """id TEXT pk; wallet_id TEXT nn; address TEXT nn; derivation_path TEXT; keychain TEXT nn ='external';
        address_index INTEGER; is_used INTEGER nn =0; label TEXT; first_seen_at TEXT; last_seen_at TEXT""",
    "utxos": """id TEXT pk; wallet_id TEXT nn; address_id TEXT; txid TEXT nn; vout INTEGER nn; amount_sats INTEGER nn;
        confirmations INTEGER nn =0; block_height INTEGER; block_time TEXT; is_change INTEGER nn =0;
        is_frozen INTEGER nn =0; label TEXT; acquisition_cost_fiat REAL; acquisition_date TEXT;
        privacy_risk_score INTEGER; spent INTEGER nn =0; spent_txid TEXT; spent_at TEXT; created_at TEXT nn =now;
        acquisition_note TEXT; unseen_since TEXT""",
    "transactions": """id TEXT pk; wallet_id TEXT nn; txid TEXT nn; fee_sats INTEGER; block_height INTEGER;
        block_time TEXT; confirmations INTEGER nn =0; direction TEXT nn; amount_sats INTEGER nn; label TEXT;
        category TEXT; counterparty TEXT; created_at TEXT nn =now""",
    "labels": """id TEXT pk; entity_type TEXT nn; entity_id TEXT nn; label TEXT nn; color TEXT; created_at TEXT nn =now""",
    "security_config": """id TEXT pk; wallet_id TEXT; hardware_wallet_model TEXT; firmware_up_to_date INTEGER;
        passphrase_enabled INTEGER nn =0; is_multisig INTEGER nn =0; geographic_redundancy_locations INTEGER nn =0;
        backup_tested INTEGER nn =0; backup_tested_at TEXT; exchange_2fa_type TEXT; updated_at TEXT nn =now""",
    "recovery_contacts": """id TEXT pk; name TEXT nn; relationship TEXT; contact_method TEXT;
        has_key_share INTEGER nn =0; notes_encrypted BLOB; notes_nonce BLOB; created_at TEXT nn =now""",
    "inheritance_configs": """id TEXT pk; wallet_id TEXT; instructions_encrypted BLOB; instructions_nonce BLOB;
        last_tested_at TEXT; test_status TEXT nn ='never_tested'; updated_at TEXT nn =now; review_by TEXT;
        review_note_encrypted BLOB; review_note_nonce BLOB""",
    "inheritance_contact_links": """id TEXT pk; inheritance_id TEXT nn; contact_id TEXT nn; role TEXT ='beneficiary'""",
    "health_score_snapshots": """id TEXT pk; taken_at TEXT nn =now; security_score INTEGER nn; privacy_score INTEGER nn;
        liquidity_score INTEGER nn; inheritance_score INTEGER nn; redundancy_score INTEGER nn;
        node_health_score INTEGER; lightning_health_score INTEGER; tax_readiness_score INTEGER nn;
        composite_score INTEGER nn; details_json TEXT nn ='{}'""",
    "node_configs": """id TEXT pk; kind TEXT nn; label TEXT nn; host TEXT nn; port INTEGER nn; rpc_user TEXT;
        rpc_password_encrypted BLOB; rpc_password_nonce BLOB; use_tls INTEGER nn =0; use_tor INTEGER nn =0;
        enabled INTEGER nn =1; is_default INTEGER nn =0; last_connected_at TEXT; created_at TEXT nn =now;
        cookie_path TEXT""",
    "lightning_channels": """id TEXT pk; wallet_id TEXT; channel_id TEXT; remote_alias TEXT; remote_pubkey TEXT;
        capacity_sats INTEGER nn; local_balance_sats INTEGER nn; remote_balance_sats INTEGER nn;
        is_active INTEGER nn =1; is_private INTEGER nn =0; uptime_pct REAL; updated_at TEXT nn =now""",
    "preferences": """key TEXT pk; value TEXT nn; updated_at TEXT nn =now""",
    "db_meta": """key TEXT pk; value TEXT nn""",
    "backup_log": """id TEXT pk; file_path TEXT nn; size_bytes INTEGER nn; kind TEXT nn; created_at TEXT nn =now""",
    "wallet_snapshots": """wallet_id TEXT pk; balance_sats INTEGER nn; utxo_count INTEGER nn =0; as_of TEXT nn""",
    "receive_addresses": """id TEXT pk; wallet_id TEXT nn; address_index INTEGER nn; address TEXT nn; label TEXT;
        amount_sats INTEGER; device_checked_at TEXT; created_at TEXT nn =now""",
    "address_lists": """id TEXT pk; name TEXT nn; network TEXT nn ='bitcoin'; low_at INTEGER nn =3;
        low_alerted INTEGER nn =0; last_checked_at TEXT; created_at TEXT nn =now""",
    "saved_addresses": """id TEXT pk; list_id TEXT nn; address TEXT nn; label TEXT; position INTEGER nn;
        given_out_at TEXT; used_at TEXT; received_sats INTEGER; device_checked_at TEXT; created_at TEXT nn =now""",
    "balance_alerts": """wallet_id TEXT pk; threshold_sats INTEGER nn; is_above INTEGER nn =0; created_at TEXT nn =now""",
    "alert_events": """id TEXT pk; kind TEXT nn; wallet_id TEXT; list_id TEXT; ref_id TEXT; message TEXT nn;
        created_at TEXT nn =now; read_at TEXT""",
}

# Named indexes: name -> (table, unique, columns). Unique rules written as UNIQUE (...) in a table become
# automatic indexes, listed separately by table and columns.
INDEXES = {
    "idx_wallets_custody_type": ("wallets", 0, ["custody_type"]),
    "idx_addresses_wallet": ("addresses", 0, ["wallet_id"]),
    "idx_addresses_used": ("addresses", 0, ["is_used"]),
    "idx_utxos_wallet": ("utxos", 0, ["wallet_id"]),
    "idx_utxos_spent": ("utxos", 0, ["spent"]),
    "idx_utxos_frozen": ("utxos", 0, ["is_frozen"]),
    "idx_transactions_wallet": ("transactions", 0, ["wallet_id"]),
    "idx_transactions_category": ("transactions", 0, ["category"]),
    "idx_labels_entity": ("labels", 0, ["entity_type", "entity_id"]),
    "idx_security_config_wallet": ("security_config", 1, ["wallet_id"]),
    "idx_inheritance_wallet": ("inheritance_configs", 1, ["wallet_id"]),
    "idx_health_snapshots_taken_at": ("health_score_snapshots", 0, ["taken_at"]),
    "idx_saved_addresses_list": ("saved_addresses", 0, ["list_id"]),
    "idx_alert_events_unread": ("alert_events", 0, ["read_at"]),
}
UNIQUE_RULES = {
    ("addresses", ("wallet_id", "address")),
    ("utxos", ("wallet_id", "txid", "vout")),
    ("transactions", ("wallet_id", "txid")),
    ("receive_addresses", ("wallet_id", "address_index")),
    ("receive_addresses", ("wallet_id", "address")),
    ("saved_addresses", ("list_id", "address")),
    ("alert_events", ("kind", "ref_id")),
}

# (table, column) -> (referenced table, referenced column, on delete)
FOREIGN_KEYS = {
    ("multisig_configs", "wallet_id"): ("wallets", "id", "CASCADE"),
    ("multisig_cosigners", "multisig_id"): ("multisig_configs", "id", "CASCADE"),
    ("addresses", "wallet_id"): ("wallets", "id", "CASCADE"),
    ("utxos", "wallet_id"): ("wallets", "id", "CASCADE"),
    ("utxos", "address_id"): ("addresses", "id", "SET NULL"),
    ("transactions", "wallet_id"): ("wallets", "id", "CASCADE"),
    ("security_config", "wallet_id"): ("wallets", "id", "CASCADE"),
    ("inheritance_configs", "wallet_id"): ("wallets", "id", "CASCADE"),
    ("inheritance_contact_links", "inheritance_id"): ("inheritance_configs", "id", "CASCADE"),
    ("inheritance_contact_links", "contact_id"): ("recovery_contacts", "id", "CASCADE"),
    ("lightning_channels", "wallet_id"): ("wallets", "id", "CASCADE"),
    ("wallet_snapshots", "wallet_id"): ("wallets", "id", "CASCADE"),
    ("receive_addresses", "wallet_id"): ("wallets", "id", "CASCADE"),
    ("saved_addresses", "list_id"): ("address_lists", "id", "CASCADE"),
    ("balance_alerts", "wallet_id"): ("wallets", "id", "CASCADE"),
    ("alert_events", "wallet_id"): ("wallets", "id", "CASCADE"),
    ("alert_events", "list_id"): ("address_lists", "id", "CASCADE"),
}

# Rows that satisfy every rule of a table, given a wallet 'w' and a list 'l'; a probe changes one column.
BASE_ROWS = {
    "wallets": {"name": "n", "custody_type": "other", "source_type": "manual"},
    "multisig_configs": {"wallet_id": "w", "threshold_m": 1, "total_n": 1},
    "addresses": {"wallet_id": "w", "address": None},
    "transactions": {"wallet_id": "w", "txid": None, "direction": "self", "amount_sats": 1},
    "labels": {"entity_type": "wallet", "entity_id": "w", "label": "l"},
    "security_config": {},
    "inheritance_configs": {},
    "node_configs": {"kind": "electrum", "label": "l", "host": "h", "port": 1},
    "backup_log": {"file_path": "f", "size_bytes": 1, "kind": "manual"},
    "receive_addresses": {"wallet_id": "w", "address_index": None, "address": None},
    "address_lists": {"name": "n"},
    "balance_alerts": {"threshold_sats": 1},
    "alert_events": {"kind": "list_low", "message": "m", "ref_id": None},
}
# (table, column): (accepted values, refused values)
RULES = {
    ("wallets", "custody_type"): (["cold_storage", "multisig_vault", "hot_wallet", "lightning", "mining", "exchange",
                                   "etf", "retirement", "other"], ["bank", "Other", ""]),
    ("wallets", "risk_level"): (["low", "medium", "high"], ["none"]),
    ("wallets", "source_type"): (["descriptor", "xpub", "ypub", "zpub", "address", "multisig_descriptor", "manual"],
                                 ["tpub"]),
    ("wallets", "network"): (["bitcoin", "testnet", "signet", "regtest"], ["mainnet", None]),
    ("multisig_configs", "script_type"): (["p2sh", "p2sh-p2wsh", "p2wsh", "p2tr"], ["p2wpkh"]),
    ("addresses", "keychain"): (["external", "internal", "n/a"], ["change"]),
    ("transactions", "direction"): (["incoming", "outgoing", "self"], ["in"]),
    ("transactions", "category"): ([None, "kyc_withdrawal", "kyc_deposit", "internal_transfer", "purchase",
                                    "consolidation", "payment", "mining_reward", "lightning_swap", "other"], ["gift"]),
    ("labels", "entity_type"): (["utxo", "address", "transaction", "wallet"], ["coin"]),
    ("security_config", "exchange_2fa_type"): ([None, "none", "sms", "totp", "hardware_key"], ["email"]),
    ("inheritance_configs", "test_status"): (["never_tested", "tested_pass", "tested_fail"], ["passed"]),
    ("node_configs", "kind"): (["bitcoin_core_rpc", "electrum"], ["core"]),
    ("backup_log", "kind"): (["automatic", "manual", "export"], ["auto"]),
    ("receive_addresses", "address_index"): ([0, 1, 2**31], [-1]),
    ("receive_addresses", "amount_sats"): ([None, 1], [0, -5]),
    ("address_lists", "network"): (["bitcoin", "testnet", "signet", "regtest"], ["mainnet"]),
    ("address_lists", "low_at"): ([0, 19], [20, -1]),
    ("balance_alerts", "threshold_sats"): ([1], [0, -1]),
    ("alert_events", "kind"): (["balance_over", "receive_paid", "saved_used", "list_low"], ["other"]),
}

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def parse_columns(columns_text):
    columns = []
    for part in columns_text.split(";"):
        words = part.split()
        name, ctype = words[0], words[1]
        notnull = "nn" in words
        pk = "pk" in words
        default = None
        for w in words[2:]:
            if w.startswith("="):
                default = NOW if w == "=now" else w[1:]
        columns.append((name, ctype, int(notnull), default, int(pk)))
    return columns


def check_structure(db, label):
    tables = {r[0] for r in db.execute("SELECT name FROM sqlite_master WHERE type = 'table'")}
    check(tables == set(TABLES), f"{label}: tables differ: extra {tables - set(TABLES)}, missing {set(TABLES) - tables}")
    check(len(tables) == 23, f"{label}: {len(tables)} tables")
    others = db.execute("SELECT type, name FROM sqlite_master WHERE type IN ('view', 'trigger')").fetchall()
    check(not others, f"{label}: unexpected views or triggers {others}")

    for table, columns_text in TABLES.items():
        want = parse_columns(columns_text)
        got = [(r[1], r[2], r[3], r[4], r[5]) for r in db.execute(f"PRAGMA table_info({table})")]
        check(got == want, f"{label}: columns of {table}:\n  got  {got}\n  want {want}")

        fks = {(table, r[3]): (r[2], r[4], r[6]) for r in db.execute(f"PRAGMA foreign_key_list({table})")}
        want_fks = {k: v for k, v in FOREIGN_KEYS.items() if k[0] == table}
        check(fks == want_fks, f"{label}: foreign keys of {table}: got {fks}, want {want_fks}")

        for _, name, unique, origin, _ in db.execute(f"PRAGMA index_list({table})"):
            cols = [r[2] for r in db.execute(f"PRAGMA index_info({name})")]
            if origin == "c":
                check(INDEXES.get(name) == (table, unique, cols), f"{label}: index {name} on {table} {cols} unique={unique}")
            elif origin == "u":
                check((table, tuple(cols)) in UNIQUE_RULES, f"{label}: unexpected unique rule {table} {cols}")
    named = {r[0] for r in db.execute("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL")}
    check(named == set(INDEXES), f"{label}: named indexes differ: {named ^ set(INDEXES)}")
    rules = set()
    for table in TABLES:
        for _, name, unique, origin, _ in db.execute(f"PRAGMA index_list({table})"):
            if origin == "u":
                rules.add((table, tuple(r[2] for r in db.execute(f"PRAGMA index_info({name})"))))
    check(rules == UNIQUE_RULES, f"{label}: unique rules differ: {rules ^ UNIQUE_RULES}")

    check(db.execute("PRAGMA user_version").fetchone()[0] == 9, f"{label}: user_version is not 9")
    check(db.execute("PRAGMA integrity_check").fetchone()[0] == "ok", f"{label}: integrity_check failed")
    check(db.execute("PRAGMA foreign_key_check").fetchall() == [], f"{label}: foreign_key_check failed")


def check_rules(db):
    db.execute("PRAGMA foreign_keys = ON")
    db.execute("INSERT INTO wallets (id, name, custody_type, source_type) VALUES ('w', 'W', 'other', 'manual')")
    db.execute("INSERT INTO address_lists (id, name) VALUES ('l', 'L')")
    counter = [0]

    def insert(table, column, value):
        counter[0] += 1
        row = dict(BASE_ROWS[table])
        for k, v in row.items():
            if v is None:
                row[k] = f"v{counter[0]}" if k != "address_index" else counter[0]
        if table == "balance_alerts":
            db.execute("INSERT OR IGNORE INTO wallets (id, name, custody_type, source_type) VALUES (?, 'x', 'other', 'manual')",
                       (f"b{counter[0]}",))
            row["wallet_id"] = f"b{counter[0]}"
        elif table != "wallet_snapshots":
            row["id"] = f"r{counter[0]}"
        row[column] = value
        names = ", ".join(row)
        marks = ", ".join("?" for _ in row)
        db.execute(f"INSERT INTO {table} ({names}) VALUES ({marks})", list(row.values()))

    for (table, column), (accepted, refused) in RULES.items():
        for value in accepted:
            try:
                insert(table, column, value)
            except sqlite3.DatabaseError as e:
                failures.append(f"{table}.{column} = {value!r} refused: {e}")
        for value in refused:
            try:
                insert(table, column, value)
                failures.append(f"{table}.{column} = {value!r} accepted")
            except sqlite3.IntegrityError:
                pass

    # Defaults: the time default is UTC text with milliseconds.
    db.execute("INSERT INTO preferences (key, value) VALUES ('k', 'v')")
    stamp = db.execute("SELECT updated_at FROM preferences WHERE key = 'k'").fetchone()[0]
    check(re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z", stamp) is not None, f"time default {stamp!r}")
    row = db.execute("SELECT risk_level, network, gap_limit, is_watch_only, color, archived FROM wallets WHERE id = 'w'").fetchone()
    check(row == ("medium", "bitcoin", 20, 1, "#F7931A", 0), f"wallet defaults {row}")
    db.rollback()


def run(tool, *args):
    result = subprocess.run([tool, *args], capture_output=True, text=True)
    check(result.returncode == 0, f"{' '.join(args)}: exit {result.returncode}: {result.stderr.strip()}")


def main():
    tool = sys.argv[1]
    with tempfile.TemporaryDirectory() as tmp:
        fresh = os.path.join(tmp, "fresh", "data")
        run(tool, fresh)
        mode = lambda p: stat.S_IMODE(os.stat(p).st_mode)
        check(mode(fresh) == 0o700, f"data folder mode {oct(mode(fresh))}")
        for name in ("pelto.db", "pelto.db-wal", "pelto.db-shm"):
            path = os.path.join(fresh, name)
            if os.path.exists(path):
                check(mode(path) == 0o600, f"{name} mode {oct(mode(path))}")
        db = sqlite3.connect(os.path.join(fresh, "pelto.db"))
        check(db.execute("PRAGMA journal_mode").fetchone()[0] == "wal", "journal mode is not wal")
        check_structure(db, "new file")
        check_rules(db)
        db.close()

        # A version-5 file with rows written by Python, upgraded by the application.
        old = os.path.join(tmp, "old")
        run(tool, old, "5")
        db = sqlite3.connect(os.path.join(old, "pelto.db"))
        check(db.execute("PRAGMA user_version").fetchone()[0] == 5, "version-5 file is not at 5")
        db.executescript("""
            INSERT INTO wallets (id, name, custody_type, source_type, master_fingerprint)
              VALUES ('w', 'Old', 'cold_storage', 'xpub', 'deadbeef');
            INSERT INTO utxos (id, wallet_id, txid, vout, amount_sats) VALUES ('u', 'w', 't', 1, 42);
            INSERT INTO node_configs (id, kind, label, host, port, use_tls, cookie_path)
              VALUES ('c', 'bitcoin_core_rpc', 'Core', 'localhost', 8332, 1, '/c'),
                     ('e', 'electrum', 'E', 'localhost', 50002, 1, NULL);
            INSERT INTO wallet_snapshots (wallet_id, balance_sats, as_of) VALUES ('w', 42, '2024-01-01');
        """)
        db.close()
        run(tool, old)
        db = sqlite3.connect(os.path.join(old, "pelto.db"))
        check_structure(db, "upgraded file")
        check(db.execute("SELECT master_fingerprint FROM wallets").fetchall() == [("deadbeef",)], "wallet row lost")
        check(db.execute("SELECT amount_sats, acquisition_note, unseen_since FROM utxos").fetchall() == [(42, None, None)],
              "coin row changed")
        check(db.execute("SELECT id, use_tls FROM node_configs ORDER BY id").fetchall() == [("c", 0), ("e", 1)],
              "step 7 did not clear TLS of Core rows only")
        db.close()

    for f in failures:
        print("FAIL:", f)
    print(f"schema cross-check: {len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
