-- One database holding every kind of wallet and server the packet treats differently.
INSERT INTO wallets (id, name, custody_type, source_type, descriptor, change_descriptor, xpub, network,
                     last_synced_at, created_at)
VALUES ('00000000-0000-4000-8000-000000000001', 'Cold "vault"	zpub', 'cold_storage', 'zpub',
        'wpkh(xpub6CatWdiZiodmUeTDp8LT5or8nmbKNcuyvz7WyksVFkKB4RHwCD3XyuvPEbvqAQY3rAPshWcMLoP2fMFMKHPJ4ZeZXYVUhLv1VMrjPC7PW6V/0/*)',
        'wpkh(xpub6CatWdiZiodmUeTDp8LT5or8nmbKNcuyvz7WyksVFkKB4RHwCD3XyuvPEbvqAQY3rAPshWcMLoP2fMFMKHPJ4ZeZXYVUhLv1VMrjPC7PW6V/1/*)',
        'zpub6rFR7y4Q2AijBEqTUquhVz398htDFrtymD9xYYfG1m4wAcvPhXNfE3EfH1r1ADqtfSdVCToUG868RvUUkgDKf31mGDtKsAYz2oz2AGutZYs',
        'bitcoin', '2025-01-31T09:58:12.345Z', '2024-01-01T00:00:01.000Z');
INSERT INTO utxos (id, wallet_id, txid, vout, amount_sats, spent, acquisition_cost_fiat, acquisition_date,
                   acquisition_note)
VALUES ('c1', '00000000-0000-4000-8000-000000000001', 'bb00000000000000000000000000000000000000000000000000000000000001',
        1, 25000, 0, 1234.5, '2021-03-04', 'bought at the meetup'),
       ('c2', '00000000-0000-4000-8000-000000000001', 'aa00000000000000000000000000000000000000000000000000000000000001',
        0, 100000, 0, 100, '2021-03-04', NULL),
       ('c3', '00000000-0000-4000-8000-000000000001', 'cc00000000000000000000000000000000000000000000000000000000000001',
        0, 7000, 0, NULL, '2022-01-01', 'no cost: not a lot'),
       ('c4', '00000000-0000-4000-8000-000000000001', 'dd00000000000000000000000000000000000000000000000000000000000001',
        0, 900000, 1, 50.25, '2020-01-01', 'spent: not a lot');

INSERT INTO wallets (id, name, custody_type, source_type, descriptor, network, created_at)
VALUES ('00000000-0000-4000-8000-000000000002', 'Donation address', 'hot_wallet', 'address',
        'bc1qar0srrr7xfkvy5l643lydnw9re59gtzzwf5mdq', 'bitcoin', '2024-01-01T00:00:02.000Z');
INSERT INTO addresses (id, wallet_id, address, keychain, address_index)
VALUES ('a1', '00000000-0000-4000-8000-000000000002', 'bc1qar0srrr7xfkvy5l643lydnw9re59gtzzwf5mdq', 'n/a', 1),
       ('a0', '00000000-0000-4000-8000-000000000002', '1BvBMSEYstWetqTFn5Au4m4GFg7xJaNVN2', 'n/a', 0);
INSERT INTO wallet_snapshots (wallet_id, balance_sats, utxo_count, as_of)
VALUES ('00000000-0000-4000-8000-000000000002', 55000, 3, '2024-12-31');

INSERT INTO wallets (id, name, custody_type, source_type, descriptor, change_descriptor, network, created_at)
VALUES ('00000000-0000-4000-8000-000000000003', 'Family vault', 'multisig_vault', 'multisig_descriptor',
        'wsh(sortedmulti(2,[aaaaaaaa/48''/0''/0''/2'']xpubA/0/*,[bbbbbbbb/48''/0''/0''/2'']xpubB/0/*,[cccccccc/48''/0''/0''/2'']xpubC/0/*))',
        'wsh(sortedmulti(2,[aaaaaaaa/48''/0''/0''/2'']xpubA/1/*,[bbbbbbbb/48''/0''/0''/2'']xpubB/1/*,[cccccccc/48''/0''/0''/2'']xpubC/1/*))',
        'bitcoin', '2024-01-01T00:00:03.000Z');
INSERT INTO multisig_configs (id, wallet_id, threshold_m, total_n, script_type)
VALUES ('m3', '00000000-0000-4000-8000-000000000003', 2, 3, 'p2wsh');
INSERT INTO multisig_cosigners (id, multisig_id, label, xpub, fingerprint, derivation_path, is_mine, hardware_model,
                                sort_order)
VALUES ('k2', 'm3', 'Coldcard', 'Zpub74second', 'bbbbbbbb', 'm/48''/0''/0''/2''', 0, NULL, 1),
       ('k1', 'm3', 'Trezor #1', 'Zpub74first', 'aaaaaaaa', 'm/48''/0''/0''/2''', 1, 'Trezor Safe 3', 0),
       ('k3', 'm3', 'Спасибо 🙂', 'Zpub74third', 'cccccccc', 'm/48''/0''/0''/2''', 0, NULL, 2);

INSERT INTO wallets (id, name, custody_type, source_type, descriptor, change_descriptor, network, last_synced_at,
                     created_at)
VALUES ('00000000-0000-4000-8000-000000000004', 'Nested vault', 'multisig_vault', 'multisig_descriptor',
        'sh(wsh(sortedmulti(2,[dddddddd/48''/1''/0''/1'']tpubD/0/*,[eeeeeeee/48''/1''/0''/1'']tpubE/0/*)))', NULL,
        'testnet', '2025-02-01T08:00:00.000Z', '2024-01-01T00:00:04.000Z');
INSERT INTO multisig_configs (id, wallet_id, threshold_m, total_n, script_type)
VALUES ('m4', '00000000-0000-4000-8000-000000000004', 2, 2, 'p2sh-p2wsh');

INSERT INTO wallets (id, name, custody_type, source_type, network, manual_balance_sats, created_at)
VALUES ('00000000-0000-4000-8000-000000000005', 'Кошелёк on an exchange', 'exchange', 'manual', 'bitcoin', 123456789,
        '2024-01-01T00:00:05.000Z');

INSERT INTO wallets (id, name, custody_type, source_type, descriptor, change_descriptor, xpub, master_fingerprint,
                     derivation_path, network, archived, created_at)
VALUES ('00000000-0000-4000-8000-000000000006', 'Old hot wallet', 'hot_wallet', 'xpub',
        'wpkh([0f056943/84''/0''/0'']xpub6OldKey/0/*)', 'wpkh([0f056943/84''/0''/0'']xpub6OldKey/1/*)', 'xpub6OldKey',
        '0f056943', 'm/84''/0''/0''', 'bitcoin', 1, '2024-01-01T00:00:06.000Z');

INSERT INTO wallets (id, name, custody_type, source_type, network, created_at)
VALUES ('00000000-0000-4000-8000-000000000007', 'Lost descriptor', 'other', 'descriptor', 'signet',
        '2024-01-01T00:00:07.000Z');

INSERT INTO node_configs (id, kind, label, host, port, use_tls, is_default, enabled, created_at)
VALUES ('n1', 'electrum', 'Old default on the RPC port', 'node.lan', 9332, 0, 1, 1, '2024-01-01T00:00:01.000Z'),
       ('n2', 'electrum', 'Home electrs', 'Electrum.Local', 50002, 1, 0, 1, '2024-01-01T00:00:02.000Z'),
       ('n3', 'electrum', 'Same server, other case', 'electrum.local', 50002, 0, 0, 1, '2024-01-01T00:00:03.000Z'),
       ('n4', 'electrum', 'Switched off', 'off.lan', 50001, 0, 0, 0, '2024-01-01T00:00:00.000Z');
INSERT INTO node_configs (id, kind, label, host, port, rpc_user, rpc_password_encrypted, rpc_password_nonce,
                          cookie_path, use_tls, use_tor, is_default, enabled, created_at)
VALUES ('n5', 'bitcoin_core_rpc', 'Core', '127.0.0.1', 8332, 'alice', x'00112233', x'445566',
        '/home/alice/.bitcoin/.cookie', 1, 1, 1, 1, '2024-01-01T00:00:04.000Z');
