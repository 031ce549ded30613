// Cross-checks the unsigned PSBTs of the spend and consolidation planners against two independent PSBT
// libraries. A fixture Electrum server serves the "spendcheck" chain (every wallet kind, the taproot script
// tree and sh(wsh(multi)) included); the application adds, syncs and plans through its own commands; then
// every PSBT is
//   - read byte by byte (map keys ascending, nothing unknown, no global keys but the transaction, version 2,
//     lock time 0, sequence 0xFFFFFFFD, padded Base64),
//   - decoded by bitcoinjs-lib and by @scure/btc-signer, every field compared with what the fixture builder
//     knows of the coin and of the change,
//   - signed by bitcoinjs-lib from the fixture's seeds using only the PSBT's own derivation data (as a
//     hardware signer does), its signatures verified, finalised and extracted, and its fee checked.
// The pkh wallet's plans must be refused as legacy.
// Usage: node spending.mjs <path of pelto_crosscheck_commands>
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';
import * as bitcoin from 'bitcoinjs-lib';
import * as ecc from '@bitcoinerlab/secp256k1';
import * as btc from '@scure/btc-signer';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(import.meta.url);
const { buildScenario } = require('../fixtures/scenarios.js');

bitcoin.initEccLib(ecc);
const NET = bitcoin.networks.regtest;
const tool = process.argv[2];
if (!tool) {
  console.error('usage: node spending.mjs <command tool>');
  process.exit(2);
}

const hex = (b) => Buffer.from(b).toString('hex');
const xonly = (pub) => Buffer.from(pub).subarray(1, 33);
let passed = 0;
let failed = 0;
function check(ok, what) {
  if (ok) passed++;
  else {
    failed++;
    console.error('FAIL: ' + what);
  }
}
const same = (a, b, what) => check(JSON.stringify(a) === JSON.stringify(b), `${what}: ${JSON.stringify(a)} != ${JSON.stringify(b)}`);

// ---- processes ----
function lines(child) {
  const rl = readline.createInterface({ input: child.stdout });
  const waiting = [];
  const queued = [];
  rl.on('line', (l) => (waiting.length ? waiting.shift()(l) : queued.push(l)));
  return () => new Promise((resolve) => (queued.length ? resolve(queued.shift()) : waiting.push(resolve)));
}

function startServer() {
  const child = spawn(process.execPath, [path.join(here, '../fixtures/electrum-server.js'), '--scenario', 'spendcheck'],
    { stdio: ['pipe', 'pipe', 'inherit'] });
  const next = lines(child);
  return next().then((l) => {
    if (!l.startsWith('LISTENING ')) throw new Error('fixture server said ' + l);
    return { child, ports: JSON.parse(l.slice(10)) };
  });
}

function startTool(dir) {
  const child = spawn(tool, [dir], { stdio: ['pipe', 'pipe', 'inherit'] });
  const next = lines(child);
  const call = async (command, args) => {
    child.stdin.write(JSON.stringify({ command, args }) + '\n');
    return JSON.parse(await next());
  };
  return { child, call };
}

// ---- what the fixture builder knows ----
// The keychain and index of a script of the wallet, or null.
function owner(w, script) {
  for (const k of [0, 1]) for (let i = 0; i < 12; ++i) if (w.script(k, i).equals(Buffer.from(script))) return { k, i };
  return null;
}
function accountPath(w) {
  return { pkh: "m/44'/1'/0'", 'sh-wpkh': "m/49'/1'/0'", wpkh: "m/84'/1'/0'", tr: "m/86'/1'/0'",
    'wsh-multi': "m/48'/1'/0'/2'", 'tr-tree': "m/86'/1'/0'", 'sh-wsh-multi': "m/48'/1'/0'/1'" }[w.kind];
}
const isTaproot = (w) => w.kind === 'tr' || w.kind === 'tr-tree';

// The fields a signer needs for the wallet's script at (k, i), in the form both decoders are reduced to.
function expectedFields(w, { k, i }, asInput) {
  const keys = w.keys(k, i);
  const p = `${accountPath(w)}/${k}/${i}`;
  const pay = w.payment(k, i);
  const f = {};
  if (w.kind === 'sh-wpkh') f.redeemScript = hex(pay.redeem.output);
  if (w.kind === 'wsh-multi') f.witnessScript = hex(pay.redeem.output);
  if (w.kind === 'sh-wsh-multi') {
    f.redeemScript = hex(pay.redeem.output);
    f.witnessScript = hex(pay.redeem.redeem.output);
  }
  if (!isTaproot(w)) {
    f.bip32 = keys.map((n, j) => `${hex(n.publicKey)}@${hex(w.roots[j].fingerprint)}${p.slice(1)}`).sort();
    return f;
  }
  f.tapInternalKey = hex(xonly(keys[0].publicKey));
  const leaves = w.kind === 'tr-tree' ? w.leafScripts(k, i) : [];
  const leafHash = (s) => hex(bitcoin.crypto.taggedHash('TapLeaf', Buffer.concat([Buffer.from([0xc0, s.length]), s])));
  f.tapBip32 = keys.map((n, j) => `${hex(xonly(n.publicKey))}@${hex(w.roots[j].fingerprint)}${p.slice(1)}` +
    `#${j === 0 ? '' : leafHash(leaves[j - 1])}`).sort();
  if (w.kind === 'tr-tree') {
    if (asInput) {
      f.tapMerkleRoot = hex(pay.hash);
      f.tapLeafScript = leaves.map((s) => {
        const spend = bitcoin.payments.p2tr({ internalPubkey: xonly(keys[0].publicKey),
          scriptTree: [{ output: leaves[0] }, { output: leaves[1] }], redeem: { output: s }, network: NET });
        return `${hex(spend.witness[spend.witness.length - 1])}:${hex(s)}:c0`;
      }).sort();
    } else {
      f.tapTree = leaves.map((s) => `1:c0:${hex(s)}`);
    }
  }
  return f;
}

// bitcoinjs-lib's view of an input or output map, reduced to the same form.
function fromBitcoinjs(m) {
  const f = {};
  if (m.redeemScript) f.redeemScript = hex(m.redeemScript);
  if (m.witnessScript) f.witnessScript = hex(m.witnessScript);
  if (m.bip32Derivation) f.bip32 = m.bip32Derivation.map((d) => `${hex(d.pubkey)}@${hex(d.masterFingerprint)}${d.path.slice(1)}`).sort();
  if (m.tapInternalKey) f.tapInternalKey = hex(m.tapInternalKey);
  if (m.tapBip32Derivation) {
    f.tapBip32 = m.tapBip32Derivation.map((d) =>
      `${hex(d.pubkey)}@${hex(d.masterFingerprint)}${d.path.slice(1)}#${d.leafHashes.map(hex).join(',')}`).sort();
  }
  if (m.tapMerkleRoot) f.tapMerkleRoot = hex(m.tapMerkleRoot);
  if (m.tapLeafScript) f.tapLeafScript = m.tapLeafScript.map((l) => `${hex(l.controlBlock)}:${hex(l.script)}:${l.leafVersion.toString(16)}`).sort();
  if (m.tapTree) f.tapTree = m.tapTree.leaves.map((l) => `${l.depth}:${l.leafVersion.toString(16)}:${hex(l.script)}`);
  return f;
}

const pathText = (steps) => steps.map((s) => (s >= 0x80000000 ? `${s - 0x80000000}'` : `${s}`)).join('/');
const fp = (n) => n.toString(16).padStart(8, '0');

// @scure/btc-signer's view, reduced to the same form.
function fromScure(m) {
  const f = {};
  if (m.redeemScript) f.redeemScript = hex(m.redeemScript);
  if (m.witnessScript) f.witnessScript = hex(m.witnessScript);
  if (m.bip32Derivation) f.bip32 = m.bip32Derivation.map(([pub, d]) => `${hex(pub)}@${fp(d.fingerprint)}/${pathText(d.path)}`).sort();
  if (m.tapInternalKey) f.tapInternalKey = hex(m.tapInternalKey);
  if (m.tapBip32Derivation) {
    f.tapBip32 = m.tapBip32Derivation.map(([pub, d]) =>
      `${hex(pub)}@${fp(d.der.fingerprint)}/${pathText(d.der.path)}#${d.hashes.map(hex).join(',')}`).sort();
  }
  if (m.tapMerkleRoot) f.tapMerkleRoot = hex(m.tapMerkleRoot);
  if (m.tapLeafScript) {
    f.tapLeafScript = m.tapLeafScript.map(([cb, s]) => {
      const control = hex(btc.TaprootControlBlock.encode(cb));
      return `${control}:${hex(s.subarray(0, s.length - 1))}:${s[s.length - 1].toString(16)}`;
    }).sort();
  }
  if (m.tapTree) f.tapTree = m.tapTree.map((l) => `${l.depth}:${l.version.toString(16)}:${hex(l.script)}`);
  return f;
}

// ---- the byte form ----
const KNOWN_INPUT = new Set([0x01, 0x04, 0x05, 0x06, 0x15, 0x16, 0x17, 0x18]);
const KNOWN_OUTPUT = new Set([0x00, 0x01, 0x02, 0x05, 0x06, 0x07]);
function readCompact(b, at) {
  const first = b[at.i++];
  if (first < 0xfd) return first;
  const size = first === 0xfd ? 2 : first === 0xfe ? 4 : 8;
  let v = 0;
  for (let j = 0; j < size; ++j) v += b[at.i++] * 2 ** (8 * j);
  return v;
}
function checkByteForm(base64, inputs, outputs, what) {
  check(/^[A-Za-z0-9+/]+={0,2}$/.test(base64) && base64.length % 4 === 0, `${what}: Base64 with padding`);
  const b = Buffer.from(base64, 'base64');
  check(b.subarray(0, 5).equals(Buffer.from([0x70, 0x73, 0x62, 0x74, 0xff])), `${what}: magic`);
  const at = { i: 5 };
  const maps = [];
  while (at.i < b.length) {
    const map = [];
    for (;;) {
      const keyLen = readCompact(b, at);
      if (keyLen === 0) break;
      const key = b.subarray(at.i, at.i + keyLen); at.i += keyLen;
      const valueLen = readCompact(b, at);
      const value = b.subarray(at.i, at.i + valueLen); at.i += valueLen;
      map.push({ key, value });
    }
    maps.push(map);
  }
  same(maps.length, 1 + inputs + outputs, `${what}: map count`);
  same(maps[0].map((e) => hex(e.key)), ['00'], `${what}: the global map holds the transaction only`);
  maps.forEach((map, n) => {
    for (let j = 1; j < map.length; ++j) check(Buffer.compare(map[j - 1].key, map[j].key) < 0, `${what}: map ${n} keys ascending`);
    const known = n === 0 ? new Set([0]) : n <= inputs ? KNOWN_INPUT : KNOWN_OUTPUT;
    map.forEach((e) => check(known.has(e.key[0]), `${what}: map ${n} key type ${e.key[0]} is expected`));
  });
  const tx = bitcoin.Transaction.fromBuffer(maps[0][0].value);
  same(tx.version, 2, `${what}: version`);
  same(tx.locktime, 0, `${what}: lock time`);
  tx.ins.forEach((i) => same(i.sequence, 0xfffffffd, `${what}: sequence`));
}

// ---- signing as a hardware signer does: from the seed and the PSBT's own derivation data only ----
function signTaprootHD(psbt, root, { leaf }) {
  psbt.data.inputs.forEach((input, n) => {
    for (const d of input.tapBip32Derivation || []) {
      if (!Buffer.from(d.masterFingerprint).equals(Buffer.from(root.fingerprint))) continue;
      const node = root.derivePath(d.path);
      if (!xonly(node.publicKey).equals(Buffer.from(d.pubkey))) throw new Error('tap derivation does not give its key');
      if (d.leafHashes.length === 0 && !leaf) {
        const tweak = bitcoin.crypto.taggedHash('TapTweak',
          Buffer.concat([xonly(node.publicKey), ...(input.tapMerkleRoot ? [Buffer.from(input.tapMerkleRoot)] : [])]));
        psbt.signTaprootInput(n, node.tweak(tweak));
      }
      if (leaf) for (const h of d.leafHashes) psbt.signTaprootInput(n, node, h);
    }
  });
}

function signAndCheck(w, base64, plan, { leaf = false } = {}, what) {
  const psbt = bitcoin.Psbt.fromBase64(base64, { network: NET });
  if (isTaproot(w)) {
    // A script-path spend signs with the first leaf's key only; a key-path spend with the internal key.
    signTaprootHD(psbt, leaf ? w.roots[1] : w.roots[0], { leaf });
  } else {
    const signers = w.kind.includes('multi') ? 2 : 1;
    w.roots.slice(0, signers).forEach((r) => psbt.signAllInputsHD(r));
  }
  const validator = (pubkey, msghash, signature) =>
    pubkey.length === 32 ? ecc.verifySchnorr(msghash, pubkey, signature) : ecc.verify(msghash, pubkey, signature);
  check(psbt.validateSignaturesOfAllInputs(validator), `${what}: every signature verifies`);
  psbt.finalizeAllInputs();
  const tx = psbt.extractTransaction();
  same(Number(psbt.getFee()), plan.estimated_fee_sats, `${what}: fee`);
  same(tx.ins.length, plan.input_count, `${what}: input count`);
  return tx;
}

// ---- the run ----
const scenario = buildScenario('spendcheck');
const known = new Map();
scenario.states[0].blocks.forEach((b) => b.txs.forEach((t) => known.set(t.getId(), t)));
const OUTSIDER = bitcoin.address.fromOutputScript(
  bitcoin.payments.p2wpkh({ hash: Buffer.alloc(20, 7), network: NET }).output, NET);

const dir = mkdtempSync(path.join(tmpdir(), 'pelto-spend-'));
const { child: server, ports } = await startServer();
const app = startTool(dir);
try {
  const node = await app.call('add_node_config', { input: { kind: 'electrum', label: 'fixture', host: '127.0.0.1',
    port: ports.tcp, use_tls: false, use_tor: false } });
  if (!node.ok) throw new Error('add_node_config: ' + node.err);
  const strategies = ['fee', 'privacy', 'fragmentation'];
  let s = 0;
  for (const [kind, w] of Object.entries(scenario.wallets)) {
    const what = kind;
    const added = await app.call('add_wallet', { input: { name: kind, custody_type: 'cold_storage', risk_level: 'low',
      source_type: 'descriptor', descriptor: w.descriptor, change_descriptor: w.change_descriptor, network: 'regtest' } });
    if (!added.ok) { check(false, `${what}: add_wallet: ${added.err}`); continue; }
    const id = added.ok.id;
    const synced = await app.call('sync_wallet', { id });
    check(synced.ok && synced.ok.balance_sats === 860_000, `${what}: sync finds every coin (${JSON.stringify(synced)})`);

    const optimization = strategies[s++ % strategies.length];
    const spend = await app.call('plan_spend', { walletId: id, destinationAddress: OUTSIDER, amountSats: 300_000,
      optimization, feeRateSatPerVb: 3 });
    const merge = await app.call('plan_consolidation', { walletId: id, feeRateSatPerVb: 2 });
    if (kind === 'pkh') {
      check(spend.err && spend.err.includes('legacy (non-segwit)'), `pkh spend refused as legacy: ${JSON.stringify(spend)}`);
      check(merge.err && merge.err.includes('legacy (non-segwit)'), `pkh consolidation refused as legacy: ${JSON.stringify(merge)}`);
      continue;
    }
    for (const [label, answer] of [['spend', spend], ['consolidation', merge]]) {
      const tag = `${what} ${label}`;
      if (!answer.ok) { check(false, `${tag}: ${answer.err}`); continue; }
      const plan = answer.ok;
      const b64 = plan.psbt_base64;
      const outputs = label === 'spend' ? (plan.change_address ? 2 : 1) : 1;
      checkByteForm(b64, plan.input_count, outputs, tag);

      const psbt = bitcoin.Psbt.fromBase64(b64, { network: NET });
      const scure = btc.Transaction.fromPSBT(Buffer.from(b64, 'base64'));
      same(scure.inputsLength, plan.input_count, `${tag}: scure input count`);
      same([scure.version, scure.lockTime], [2, 0], `${tag}: scure version and lock time`);
      psbt.data.inputs.forEach((input, n) => {
        const txIn = psbt.txInputs[n];
        const prev = known.get(Buffer.from(txIn.hash).reverse().toString('hex'));
        check(prev !== undefined, `${tag}: input ${n} spends a fixture transaction`);
        if (!prev) return;
        const out = prev.outs[txIn.index];
        same([hex(input.witnessUtxo.script), Number(input.witnessUtxo.value)], [hex(out.script), Number(out.value)],
          `${tag}: input ${n} witness UTXO`);
        check(!input.nonWitnessUtxo, `${tag}: input ${n} has no full previous transaction`);
        const where = owner(w, out.script);
        check(where !== null, `${tag}: input ${n} belongs to the wallet`);
        if (!where) return;
        const want = expectedFields(w, where, true);
        same(fromBitcoinjs(input), want, `${tag}: input ${n} fields (bitcoinjs-lib)`);
        const si = scure.getInput(n);
        same(fromScure(si), want, `${tag}: input ${n} fields (@scure/btc-signer)`);
        same([hex(si.witnessUtxo.script), Number(si.witnessUtxo.amount), si.sequence], [hex(out.script), Number(out.value), 0xfffffffd],
          `${tag}: input ${n} witness UTXO and sequence (@scure/btc-signer)`);
      });
      psbt.data.outputs.forEach((output, n) => {
        const script = psbt.txOutputs[n].script;
        const mine = owner(w, script);
        const want = mine ? expectedFields(w, mine, false) : {};
        same(fromBitcoinjs(output), want, `${tag}: output ${n} fields (bitcoinjs-lib)`);
        same(fromScure(scure.getOutput(n)), want, `${tag}: output ${n} fields (@scure/btc-signer)`);
        if (label === 'spend' && n === 0) {
          same([psbt.txOutputs[0].address, Number(psbt.txOutputs[0].value)], [OUTSIDER, 300_000], `${tag}: destination`);
        } else {
          check(mine !== null, `${tag}: output ${n} returns to the wallet`);
          const amount = label === 'spend' ? plan.change_sats : plan.consolidated_output_sats;
          const address = label === 'spend' ? plan.change_address : plan.destination_address;
          same([psbt.txOutputs[n].address, Number(psbt.txOutputs[n].value)], [address, amount], `${tag}: output ${n}`);
        }
      });
      // Taproot with a tree is signed by a leaf key for the spend and by the internal key for the merge.
      try {
        signAndCheck(w, b64, plan, { leaf: kind === 'tr-tree' && label === 'spend' }, tag);
      } catch (e) {
        check(false, `${tag}: signing: ${e.message}`);
      }
    }
  }
} catch (e) {
  check(false, 'run: ' + (e.stack || e));
} finally {
  app.child.stdin.end();
  server.stdin.end();
  rmSync(dir, { recursive: true, force: true });
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
