#!/usr/bin/python3
"""Independent reader of the vault's stored parameters, using Debian's python3-argon2 and
python3-cryptography. It lets our code set up a vault, derives the key from the stored kdf_params and
opens the canary; then it writes parameters of its own (other costs, a short salt) and lets our code
unlock with them.

usage: vault_reader.py <pelto_tests binary>
"""
import base64
import json
import os
import sqlite3
import subprocess
import sys
import tempfile

from argon2.low_level import Type, hash_secret_raw
from cryptography.exceptions import InvalidTag
from cryptography.hazmat.primitives.ciphers.aead import AESGCM

PASSPHRASE = "correct horse battery staple ✓".encode()
CANARY = b"pelto:vault:canary"
FIELDS = ["salt_b64", "mem_cost_kib", "time_cost", "parallelism", "canary_nonce_b64", "canary_ct_b64"]


def run_exchange(binary, folder, mode):
    env = dict(os.environ, PELTO_VAULT_EXCHANGE_DIR=folder, PELTO_VAULT_EXCHANGE_MODE=mode)
    out = subprocess.run([binary, "--gtest_filter=VaultCommands.IndependentReaderExchange"], env=env,
                         capture_output=True, text=True)
    if out.returncode != 0 or "[  PASSED  ] 1 test" not in out.stdout or "SKIPPED" in out.stdout:
        sys.exit(f"our code failed to {mode}:\n{out.stdout}\n{out.stderr}")


def unpadded_b64decode(text):
    assert "=" not in text, "salt must be unpadded"
    return base64.b64decode(text + "=" * (-len(text) % 4), validate=True)


def derive(params, passphrase):
    salt = unpadded_b64decode(params["salt_b64"])
    return hash_secret_raw(passphrase, salt, time_cost=params["time_cost"], memory_cost=params["mem_cost_kib"],
                           parallelism=params["parallelism"], hash_len=32, type=Type.ID, version=19)


def stored_params(db_path):
    with sqlite3.connect(db_path) as db:
        (text,) = db.execute("SELECT value FROM db_meta WHERE key = 'kdf_params'").fetchone()
    return text


def main():
    binary = sys.argv[1]
    with tempfile.TemporaryDirectory(prefix="pelto-vault-py-") as folder:
        db_path = os.path.join(folder, "pelto.db")

        # 1. Our code seals; this reader opens.
        run_exchange(binary, folder, "seal")
        text = stored_params(db_path)
        params = json.loads(text)
        assert list(params) == FIELDS, f"keys or order differ: {list(params)}"
        assert text == json.dumps(params, separators=(",", ":"), ensure_ascii=False), "not compact"
        assert (params["mem_cost_kib"], params["time_cost"], params["parallelism"]) == (19456, 2, 1)
        assert len(unpadded_b64decode(params["salt_b64"])) == 16 and len(params["salt_b64"]) == 22
        nonce = base64.b64decode(params["canary_nonce_b64"], validate=True)
        sealed = base64.b64decode(params["canary_ct_b64"], validate=True)
        assert len(nonce) == 12 and len(sealed) == 18 + 16
        key = derive(params, PASSPHRASE)
        assert AESGCM(key).decrypt(nonce, sealed, None) == CANARY, "canary does not open to the constant"
        try:
            AESGCM(derive(params, PASSPHRASE + b" ")).decrypt(nonce, sealed, None)
            sys.exit("a wrong passphrase opened the canary")
        except InvalidTag:
            pass
        print("read the vault sealed by our code:", text)

        # 2. This reader seals with other costs and an 8-byte salt; our code must unlock with them.
        mine = {"salt_b64": base64.b64encode(os.urandom(8)).decode().rstrip("="),
                "mem_cost_kib": 4096, "time_cost": 3, "parallelism": 2}
        key = derive(mine, PASSPHRASE)
        nonce = os.urandom(12)
        mine["canary_nonce_b64"] = base64.b64encode(nonce).decode()
        mine["canary_ct_b64"] = base64.b64encode(AESGCM(key).encrypt(nonce, CANARY, None)).decode()
        with sqlite3.connect(db_path) as db:
            db.execute("UPDATE db_meta SET value = ? WHERE key = 'kdf_params'", (json.dumps(mine),))
        run_exchange(binary, folder, "open")
        print("our code unlocked parameters written here:", json.dumps(mine))


if __name__ == "__main__":
    main()
