// Cross-checks our merkle branch verification against bitcoinjs-lib: for every transaction of the
// fixture chains' blocks, and of made-up blocks of 1 to 17 transactions (odd counts included), the
// root our code reaches through the fixture server's branch must be bitcoinjs-lib's merkle root of the
// block (and, for real blocks, the root in the block's header); a changed branch or a position outside
// the branch must not reach it. Usage: node merkle.mjs <path of pelto_crosscheck_derive>
import { spawnSync } from 'node:child_process';
import { createRequire } from 'node:module';
import * as bitcoin from 'bitcoinjs-lib';

const require = createRequire(import.meta.url);
const { buildScenario } = require('../fixtures/scenarios.js');
const { merkleBranch } = require('../fixtures/chain.js');

const tool = process.argv[2];
if (!tool) {
  console.error('usage: node merkle.mjs <derive tool>');
  process.exit(2);
}
const rev = (b) => Buffer.from(b).reverse().toString('hex');

// Blocks: [{txs, headerRoot?}]
const blocks = [];
const pool = [];
for (const name of ['receive', 'spend', 'reorg']) {
  for (const state of buildScenario(name).states) {
    for (const b of state.blocks) {
      if (b.txs.length === 0) continue;  // the genesis block as the fixture keeps it
      blocks.push({ txs: b.txs, headerRoot: rev(b.header.subarray(36, 68)) });
      pool.push(...b.txs);
    }
  }
}
for (let n = 1; n <= 17; ++n) blocks.push({ txs: pool.slice(n, 2 * n) });

const cases = [];
for (const block of blocks) {
  const root = rev(bitcoin.Block.calculateMerkleRoot(block.txs));
  if (block.headerRoot && block.headerRoot !== root) {
    console.error('bitcoinjs-lib root differs from the fixture header');
    process.exit(1);
  }
  block.txs.forEach((tx, pos) => {
    const branch = merkleBranch(block.txs, pos);
    cases.push({ txid: tx.getId(), pos, branch, root, want: 'same' });
    if (branch.length > 0) {
      const bent = branch.slice();
      bent[bent.length - 1] = bent[bent.length - 1].replace(/^./, (c) => (c === '0' ? '1' : '0'));
      cases.push({ txid: tx.getId(), pos, branch: bent, root, want: 'other' });
    }
    cases.push({ txid: tx.getId(), pos: pos + 2 ** branch.length, branch, root, want: 'refused' });
  });
}

const input = cases.map((c) => `merkle\t${c.txid}\t${c.pos}\t${c.branch.join(',')}`).join('\n') + '\n';
const run = spawnSync(tool, [], { input, maxBuffer: 1 << 28, encoding: 'utf8' });
if (run.status !== 0) {
  console.error('derive tool failed', run.stderr);
  process.exit(1);
}
const ours = run.stdout.trim().split('\n').map((l) => JSON.parse(l));
let failures = 0;
const counts = { same: 0, other: 0, refused: 0 };
cases.forEach((c, i) => {
  const got = ours[i];
  const outcome = !got.ok ? 'refused' : got.root === c.root ? 'same' : 'other';
  counts[c.want]++;
  if (outcome !== c.want && ++failures <= 20) console.error(`MISMATCH ${c.txid} at ${c.pos}: expected ${c.want}, got ${JSON.stringify(got)}`);
});
console.log(`${blocks.length} blocks, ${counts.same} branches reach bitcoinjs-lib's root, ${counts.other} changed branches and ` +
  `${counts.refused} positions outside their branch do not, ${failures} mismatches`);
process.exit(failures === 0 && counts.same > 100 ? 0 : 1);
