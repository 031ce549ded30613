// Cross-checks our descriptor engine against @bitcoinerlab/descriptors (on bitcoinjs-lib): random
// descriptors of every supported form on every network, with and without key origins and multipath steps,
// compared address by address, script by script and key origin by key origin, plus canonical text and
// checksum. Usage: node crosscheck.mjs <path of pelto_crosscheck_derive> [count] [seed]
import { spawnSync } from 'node:child_process';
import { BIP32, Output, checksum, networks } from '@bitcoinerlab/descriptors';
import { seededRandom } from './seeded_random.mjs';

const tool = process.argv[2];
const COUNT = Number(process.argv[3] ?? process.env.CROSSCHECK_COUNT ?? 300);
const SEED = Number(process.argv[4] ?? process.env.CROSSCHECK_SEED ?? 20261214);
if (!tool) {
  console.error('usage: node crosscheck.mjs <derive tool> [count] [seed]');
  process.exit(2);
}
const { rand, int, pick, bytes } = seededRandom(SEED);

const hex = (b) => Buffer.from(b).toString('hex');

const NETWORKS = {
  bitcoin: networks.bitcoin,
  testnet: networks.testnet,
  signet: networks.testnet, // signet shares testnet's prefixes
  regtest: networks.regtest,
};

// One key expression. `ctx` is 'legacy', 'segwit' or 'tap'; `chain` is the step before the wildcard
// ('0', '1' or the multipath step '<0;1>'), or null for a key that names one fixed key.
function keyExpression(network, ctx, chain) {
  const mark = pick(["'", 'h']);
  if (chain === null && rand() < 0.5) {
    const node = BIP32.fromSeed(bytes(32), NETWORKS[network]);
    if (ctx === 'tap' && rand() < 0.5) return hex(node.publicKey.slice(1));
    const origin = rand() < 0.5 ? `[${hex(bytes(4))}/${int(100)}${mark}/0${mark}]` : '';
    return origin + hex(node.publicKey);
  }
  const master = BIP32.fromSeed(bytes(32), NETWORKS[network]);
  const steps = Array.from({ length: int(4) }, () => `${pick([44, 49, 84, 86, 48, 0, 1, 2147483647, int(1000)])}${rand() < 0.8 ? mark : ''}`);
  const account = steps.length ? master.derivePath('m/' + steps.map((s) => s.replace('h', "'")).join('/')) : master;
  const origin = rand() < 0.85 ? `[${hex(master.fingerprint)}${steps.map((s) => '/' + s).join('')}]` : '';
  // Now and then a hardened step below the public key, which no one can derive.
  const extra = Array.from({ length: int(3) }, () => `/${int(rand() < 0.3 ? 2147483648 : 50)}${rand() < 0.03 ? mark : ''}`).join('');
  const tail = chain === null ? extra : `${extra}/${chain}/*`;
  return origin + account.neutered().toBase58() + tail;
}

function multiArgs(network, ctx, chain, max) {
  const n = 1 + int(max);
  const k = 1 + int(n);
  return [k, ...Array.from({ length: n }, () => keyExpression(network, ctx, chain))].join(',');
}

function tapTree(network, chain, depth) {
  if (depth < 3 && rand() < 0.4) return `{${tapTree(network, chain, depth + 1)},${tapTree(network, chain, depth + 1)}}`;
  const leaf = pick(['pk', 'multi_a', 'sortedmulti_a']);
  if (leaf === 'pk') return `pk(${keyExpression(network, 'tap', chain)})`;
  return `${leaf}(${multiArgs(network, 'tap', chain, 4)})`;
}

const FORMS = [
  (n, c) => `pkh(${keyExpression(n, 'legacy', c)})`,
  (n, c) => `wpkh(${keyExpression(n, 'segwit', c)})`,
  (n, c) => `sh(wpkh(${keyExpression(n, 'segwit', c)}))`,
  (n, c) => `sh(${pick(['multi', 'sortedmulti'])}(${multiArgs(n, 'legacy', c, 5)}))`,
  (n, c) => `wsh(${pick(['multi', 'sortedmulti'])}(${multiArgs(n, 'segwit', c, 6)}))`,
  (n, c) => `wsh(${pick(['pk', 'pkh'])}(${keyExpression(n, 'segwit', c)}))`,
  (n, c) => `sh(wsh(${pick(['multi', 'sortedmulti'])}(${multiArgs(n, 'segwit', c, 4)})))`,
  (n, c) => `sh(wsh(${pick(['pk', 'pkh'])}(${keyExpression(n, 'segwit', c)})))`,
  (n, c) => `tr(${keyExpression(n, 'tap', c)})`,
  (n, c) => `tr(${keyExpression(n, 'tap', c)},${tapTree(n, c, 0)})`,
];

function indexes() {
  const list = new Set([0, 1]);
  while (list.size < 5) list.add(rand() < 0.8 ? int(5000) : int(2 ** 31));
  return [...list];
}

// Build the cases: every form on every network, ranged, fixed and multipath.
const cases = [];
for (let i = 0; i < COUNT; i++) {
  const network = pick(Object.keys(NETWORKS));
  const form = FORMS[i % FORMS.length];
  const shape = pick(['ranged', 'ranged', 'multipath', 'fixed']);
  const chain = shape === 'fixed' ? null : shape === 'multipath' ? '<0;1>' : pick(['0', '1']);
  const text = form(network, chain);
  const withChecksum = rand() < 0.5;
  const branches = chain === '<0;1>' ? [text.replaceAll('<0;1>', '0'), text.replaceAll('<0;1>', '1')] : [text];
  cases.push({ network, text: withChecksum ? checksum(text) === undefined ? text : `${text}#${checksum(text)}` : text, branches, indexes: indexes() });
}

const input = cases.map((c) => `${c.network}\t${c.indexes.join(',')}\t${c.text}`).join('\n') + '\n';
const run = spawnSync(tool, [], { input, maxBuffer: 1 << 30, encoding: 'utf8' });
if (run.status !== 0) {
  console.error('derive tool failed', run.stderr);
  process.exit(1);
}
const ours = run.stdout.trim().split('\n').map((l) => JSON.parse(l));

// An independent derivation cannot reach a hardened step below an extended public key either.
function expectedOutcome(c, branch, index) {
  try {
    const ranged = branch.includes('*');
    const out = new Output({ descriptor: branch, ...(ranged ? { index } : {}), network: NETWORKS[c.network] });
    const keys = Object.values(out.expand().expansionMap ?? {}).map((k) => ({
      pubkey: k.pubkey ? hex(k.pubkey).slice(-64) : null,
      fingerprint: k.masterFingerprint ? hex(k.masterFingerprint) : null,
      path: k.path ? k.path.replace('*', String(index)) : null,
    }));
    return { address: out.getAddress(), script: hex(out.getScriptPubKey()), keys };
  } catch (e) {
    return { error: String(e.message ?? e) };
  }
}

let failures = 0, compared = 0, refusedAlike = 0;
function report(c, what) {
  failures++;
  if (failures <= 20) console.error(`MISMATCH (${c.network}) ${c.text}\n  ${what}`);
}

cases.forEach((c, i) => {
  const mine = ours[i];
  const firstExpected = expectedOutcome(c, c.branches[0], c.indexes[0]);
  if (!mine.ok) {
    // We refuse hardened steps below a public key (and indexes of 2^31 or more); so must the other side.
    if (firstExpected.error) {
      refusedAlike++;
      return;
    }
    return report(c, `we refused (${mine.error}) but the library derived ${firstExpected.address}`);
  }
  const body = (t) => t.split('#')[0];
  if (body(mine.canonical) !== body(c.text)) report(c, `canonical text differs: ${mine.canonical}`);
  if (mine.canonical.split('#')[1] !== checksum(body(c.text))) report(c, `checksum differs: ${mine.canonical}`);
  if (mine.branches.length !== c.branches.length) return report(c, `branch count ${mine.branches.length}`);
  c.branches.forEach((branch, b) => {
    if (body(mine.branches[b].text) !== branch) report(c, `branch ${b} text ${mine.branches[b].text}`);
    mine.branches[b].outputs.forEach((o) => {
      const want = expectedOutcome(c, branch, o.index);
      compared++;
      if (want.error) return report(c, `library refused index ${o.index}: ${want.error}; we gave ${o.address}`);
      if (o.address !== want.address) report(c, `index ${o.index}: address ${o.address} != ${want.address}`);
      if (o.script !== want.script) report(c, `index ${o.index}: script ${o.script} != ${want.script}`);
      // The library lists a taproot output's internal key only; the leaf scripts are compared through the address.
      const taproot = branch.startsWith('tr(');
      if (taproot ? want.keys.length < 1 : want.keys.length !== o.keys.length)
        return report(c, `index ${o.index}: ${o.keys.length} keys != ${want.keys.length}`);
      if (taproot) o.keys.length = 1;
      o.keys.forEach((k, j) => {
        const w = want.keys[j];
        if (w.pubkey && k.pubkey.slice(-64) !== w.pubkey) report(c, `index ${o.index}: key ${j} ${k.pubkey} != ${w.pubkey}`);
        if (w.fingerprint && k.fingerprint !== w.fingerprint) report(c, `index ${o.index}: key ${j} fingerprint ${k.fingerprint} != ${w.fingerprint}`);
        if (w.path && k.path !== w.path.replaceAll('h', "'")) report(c, `index ${o.index}: key ${j} path ${k.path} != ${w.path}`);
      });
    });
  });
});

console.log(`${cases.length} descriptors (seed ${SEED}), ${compared} derivations compared, ${refusedAlike} refused by both, ${failures} mismatches`);
process.exit(failures === 0 && compared > cases.length ? 0 : 1);
