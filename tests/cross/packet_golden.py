#!/usr/bin/python3
"""Reads the golden inheritance packets back with Python's own JSON reader: no key repeated in any object,
every record's keys in their fixed order, and both texts exactly what Python writes for the same value in
the pretty (two-space) and compact forms, without a line feed at the end.

usage: packet_golden.py <folder holding packet.json and packet.compact.json>
"""
import json
import os
import sys

PACKET = ["format_version", "generated_at", "watch_only_notice", "wallets", "nodes", "checklist", "letter",
          "review_by", "review_note"]
WALLET = ["id", "name", "kind", "source_type", "network", "custody_type", "archived", "master_fingerprint",
          "derivation_path", "descriptor", "change_descriptor", "xpub", "multisig", "addresses",
          "heir_can_reconstruct", "heir_warning", "snapshot", "cost_basis", "note"]
MULTISIG = ["threshold_m", "total_n", "script_type", "cosigners"]
COSIGNER = ["label", "xpub", "fingerprint", "derivation_path", "hardware_model"]
SNAPSHOT = ["balance_sats", "utxo_count", "as_of"]
LOT = ["txid", "vout", "amount_sats", "acquired_at", "cost_fiat", "note"]
NODE = ["label", "kind", "host", "port", "use_tls", "use_tor", "cookie_path", "is_default"]


class Ordered(dict):
    """An object that remembers its keys in text order."""

    def __init__(self, pairs):
        super().__init__(pairs)
        self.order = [k for k, _ in pairs]


def no_repeats(pairs):
    keys = [k for k, _ in pairs]
    repeated = {k for k in keys if keys.count(k) > 1}
    if repeated:
        raise ValueError(f"repeated keys {sorted(repeated)}")
    return Ordered(pairs)


def expect_keys(obj, keys, where):
    if obj.order != keys:
        sys.exit(f"{where}: keys {obj.order}, expected {keys}")


def check_packet(packet, name):
    expect_keys(packet, PACKET, name)
    for i, w in enumerate(packet["wallets"]):
        where = f"{name} wallets[{i}]"
        expect_keys(w, WALLET, where)
        if w["multisig"] is not None:
            expect_keys(w["multisig"], MULTISIG, where + ".multisig")
            for c in w["multisig"]["cosigners"]:
                expect_keys(c, COSIGNER, where + ".cosigner")
        if w["snapshot"] is not None:
            expect_keys(w["snapshot"], SNAPSHOT, where + ".snapshot")
        for lot in w["cost_basis"]:
            expect_keys(lot, LOT, where + ".lot")
        if w["addresses"] and w["kind"] != "address_only":
            sys.exit(f"{where}: addresses on a wallet that is not address-only")
    for n in packet["nodes"]:
        expect_keys(n, NODE, name + " node")
    if len(packet["checklist"]) != 4:
        sys.exit(f"{name}: {len(packet['checklist'])} checklist lines")
    kinds = [n["kind"] for n in packet["nodes"]]
    if len(kinds) != len(set(kinds)):
        sys.exit(f"{name}: two servers of one kind")


def main():
    folder = sys.argv[1]
    for name, form in (("packet.json", {"indent": 2}), ("packet.compact.json", {"separators": (",", ":")})):
        with open(os.path.join(folder, name), encoding="utf-8") as f:
            text = f.read()
        packet = json.loads(text, object_pairs_hook=no_repeats)
        check_packet(packet, name)
        again = json.dumps(packet, ensure_ascii=False, **form)
        if again != text:
            sys.exit(f"{name}: differs from Python's writing of the same value")
    compact = json.loads(open(os.path.join(folder, "packet.compact.json"), encoding="utf-8").read())
    if compact["letter"] is not None or compact["review_note"] is not None or any(
            w["note"] is not None or w["cost_basis"] for w in compact["wallets"]):
        sys.exit("packet.compact.json: the page's answer carries notes or lots")
    print("golden packets read back alike")


if __name__ == "__main__":
    main()
