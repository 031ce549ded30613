#!/usr/bin/python3
"""Independent reader of encrypted backup files, using Debian's python3-argon2 and python3-cryptography.
Our code exports a backup; this reader opens it from its header and the passphrase alone and compares every
table with the database it came from. Then it writes a backup of its own (a fresh nonce and time, header
white space of its own) and lets our code restore it into a fresh folder, and compares every table again.

usage: backup_reader.py <pelto_tests binary>
"""
import base64
import json
import os
import sqlite3
import struct
import subprocess
import sys
import tempfile

from argon2.low_level import Type, hash_secret_raw
from cryptography.exceptions import InvalidTag
from cryptography.hazmat.primitives.ciphers.aead import AESGCM

PASSPHRASE = b"correct horse battery staple"
HEADER_KEYS = ["format", "created_at", "app_version", "kdf"]
KDF_KEYS = ["alg", "version", "salt_b64", "mem_cost_kib", "time_cost", "parallelism"]


def run_exchange(binary, folder, mode):
    env = dict(os.environ, PELTO_BACKUP_EXCHANGE_DIR=folder, PELTO_BACKUP_EXCHANGE_MODE=mode)
    out = subprocess.run([binary, "--gtest_filter=BackupExchange.IndependentReader"], env=env,
                         capture_output=True, text=True)
    if out.returncode != 0 or "[  PASSED  ] 1 test" not in out.stdout or "SKIPPED" in out.stdout:
        sys.exit(f"our code failed to {mode}:\n{out.stdout}\n{out.stderr}")


def derive(kdf):
    salt_text = kdf["salt_b64"]
    assert "=" not in salt_text
    salt = base64.b64decode(salt_text + "=" * (-len(salt_text) % 4), validate=True)
    return hash_secret_raw(PASSPHRASE, salt, time_cost=kdf["time_cost"], memory_cost=kdf["mem_cost_kib"],
                           parallelism=kdf["parallelism"], hash_len=32, type=Type.ID, version=19)


def tables(db_path):
    with sqlite3.connect(db_path) as db:
        names = [r[0] for r in db.execute("SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY name")]
        return {n: sorted(db.execute(f'SELECT * FROM "{n}"').fetchall(), key=repr) for n in names}


def main():
    binary = sys.argv[1]
    with tempfile.TemporaryDirectory(prefix="pelto-backup-py-") as folder:
        run_exchange(binary, folder, "export")
        data = open(os.path.join(folder, "ours.peltobak"), "rb").read()
        assert data[:8] == b"DUZIZUR2", "magic"
        (h,) = struct.unpack(">I", data[8:12])
        header_text = data[12:12 + h].decode()
        header = json.loads(header_text)
        assert list(header) == HEADER_KEYS and list(header["kdf"]) == KDF_KEYS, header_text
        assert header_text == json.dumps(header, separators=(",", ":"), ensure_ascii=False), "not compact"
        assert header["format"] == 2 and header["app_version"] == "0.6.0", header_text
        assert header["created_at"].endswith("+00:00"), header_text
        assert header["kdf"]["alg"] == "argon2id" and header["kdf"]["version"] == 19, header_text
        key = derive(header["kdf"])
        plain = AESGCM(key).decrypt(data[12 + h:24 + h], data[24 + h:], data[:12 + h])
        assert len(data) == 24 + h + len(plain) + 16
        try:
            AESGCM(key).decrypt(data[12 + h:24 + h], data[24 + h:], data[:12 + h - 1] + b" ")
            sys.exit("a changed header still opened")
        except InvalidTag:
            pass
        plain_path = os.path.join(folder, "plain.db")
        open(plain_path, "wb").write(plain)
        source = tables(os.path.join(folder, "here", "pelto.db"))
        exported = tables(plain_path)
        exported.pop("backup_log")
        source_log = source.pop("backup_log")
        assert exported == source, "the exported database differs from the one it came from"
        assert [row[3] for row in source_log] == ["export"], source_log
        print(f"opened our backup from its header alone: {len(plain)} bytes, {len(source)} tables equal")

        # A file of this reader's own making, restored by our code into a fresh folder.
        header["created_at"] = "2026-12-14T10:00:00.5+00:00"
        mine = json.dumps(header, indent=1).encode()
        aad = b"DUZIZUR2" + struct.pack(">I", len(mine)) + mine
        nonce = os.urandom(12)
        open(os.path.join(folder, "theirs.peltobak"), "wb").write(aad + nonce + AESGCM(key).encrypt(nonce, plain, aad))
        run_exchange(binary, folder, "restore")
        restored = tables(os.path.join(folder, "there", "pelto.db"))
        restored.pop("backup_log")
        assert restored == exported, "the restored database differs from the backup"
        print("our code restored a backup written here; every table equal")


if __name__ == "__main__":
    main()
