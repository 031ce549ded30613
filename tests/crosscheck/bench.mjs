// Addresses derived per second, ours against @bitcoinerlab/descriptors on the same machine, side by side
// in one run: the wpkh xpub descriptor and the 2-of-3 wsh(sortedmulti) descriptor of bench/descriptors.cpp.
// Usage: node bench.mjs <path of bench_descriptors>
import { execFileSync } from 'node:child_process';
import { Output, networks } from '@bitcoinerlab/descriptors';
import * as ecc from '@bitcoinerlab/secp256k1';
import { BIP32Factory } from 'bip32';
import * as bitcoin from 'bitcoinjs-lib';

const bip32 = BIP32Factory(ecc);

const WPKH =
  "wpkh([73c5da0a/84'/0'/0']xpub6CatWdiZiodmUeTDp8LT5or8nmbKNcuyvz7WyksVFkKB4RHwCD3XyuvPEbvqAQY3rAPshWcMLoP2fMFMKHPJ4ZeZXYVUhLv1VMrjPC7PW6V/0/*)";
const WSH =
  "wsh(sortedmulti(2," +
  "[73c5da0a/48'/0'/0'/2']xpub6ERApfZwUNrhLCkDtcHTcxd75RbzS1ed54G1LkBUHQVHQKqhMkhgbmJbZRkrgZw4koxb5JaHWkY4ALHY2grBGRjaDMzQLcgJvLJuZZvRcEL/0/*," +
  "[bd16bee5/48'/0'/0'/2']xpub68NZiKmJWnxxS6aaHmn81bvJeTESw724CRDs6HbuccFQN9Ku14VQrADWgqbhhTHBaohPX4CjNLf9fq9MYo6oDaPPLPxSb7gwQN3ih19Zm4Y/0/*," +
  "[ffffffff/48'/0'/0'/2']xpub69H7F5d8KSRgmmdJg2KhpAK8SR3DjMwAdkxj3ZuxV27CprR9LgpeyGmXUbC6wb7ERfvrnKZjXoUmmDznezpbZb7ap6r1D3tgFxHmwMkQTPH/0/*))";

// The library's way to get the address at an index: one Output per index.
function libraryRate(descriptor, seconds) {
  for (let i = 0; i < 20; i++) new Output({ descriptor, index: i, network: networks.bitcoin }).getAddress();
  const start = process.hrtime.bigint();
  let n = 0;
  while (Number(process.hrtime.bigint() - start) / 1e9 < seconds) {
    new Output({ descriptor, index: 1000 + n, network: networks.bitcoin }).getAddress();
    n++;
  }
  return n / (Number(process.hrtime.bigint() - start) / 1e9);
}

// The same addresses written by hand on bitcoinjs-lib and bip32, with the /0 branch derived once, as ours is.
function handRate(descriptor, seconds) {
  const xpubs = [...descriptor.matchAll(/xpub[1-9A-HJ-NP-Za-km-z]+/g)].map((m) => bip32.fromBase58(m[0]).derive(0));
  const address = (i) => {
    const keys = xpubs.map((x) => x.derive(i).publicKey);
    if (keys.length === 1) return bitcoin.payments.p2wpkh({ pubkey: keys[0] }).address;
    keys.sort((a, b) => Buffer.compare(Buffer.from(a), Buffer.from(b)));
    return bitcoin.payments.p2wsh({ redeem: bitcoin.payments.p2ms({ m: 2, pubkeys: keys }) }).address;
  };
  if (address(0) !== new Output({ descriptor, index: 0, network: networks.bitcoin }).getAddress()) throw new Error('hand-written derivation disagrees');
  const start = process.hrtime.bigint();
  let n = 0;
  while (Number(process.hrtime.bigint() - start) / 1e9 < seconds) address(1000 + n++);
  return n / (Number(process.hrtime.bigint() - start) / 1e9);
}

const bench = process.argv[2];
if (!bench) {
  console.error('usage: node bench.mjs <bench_descriptors>');
  process.exit(2);
}
const ours = JSON.parse(execFileSync(bench, ['--benchmark_format=json', '--benchmark_min_time=2'], { encoding: 'utf8' }));
const rate = (name) => ours.benchmarks.find((b) => b.name === name).items_per_second;
const rows = [
  ['wpkh xpub', rate('BM_WpkhAddresses'), libraryRate(WPKH, 4), handRate(WPKH, 4)],
  ['2-of-3 wsh(sortedmulti)', rate('BM_WshSortedMulti2of3Addresses'), libraryRate(WSH, 4), handRate(WSH, 4)],
];
for (const [name, mine, lib, hand] of rows)
  console.log(
    `${name.padEnd(24)} ours ${mine.toFixed(0).padStart(7)}/s | @bitcoinerlab/descriptors ${lib.toFixed(0).padStart(5)}/s ` +
      `(${(mine / lib).toFixed(1)}x) | bitcoinjs-lib + bip32 by hand ${hand.toFixed(0).padStart(5)}/s (${(mine / hand).toFixed(1)}x)`,
  );
