// Cross-checks the payment QR codes against independent programs: every matrix, drawn with a quiet zone,
// must decode back to the same bytes with zbarimg (Debian's zbar-tools) and with jsQR; its version must be
// no larger than the one the npm qrcode encoder picks at level M; and its mask must have the lowest
// penalty of the eight under the four evaluation rules (scored here, not by another encoder, since
// encoders read those rules differently). Usage: node qr_crosscheck.mjs <path of pelto_crosscheck_qr>
import { spawnSync } from 'node:child_process';
import { mkdtempSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import QRCode from 'qrcode';
import jsQRModule from 'jsqr';

const jsQR = jsQRModule.default ?? jsQRModule;
const tool = process.argv[2];
if (!tool) {
  console.error('usage: node qr_crosscheck.mjs <qr tool>');
  process.exit(2);
}

const REFUSED = 'only a bitcoin: payment link is drawn as a QR code';
const address = 'bcrt1qw508d6qejxtdg4y5r3zarvary0c5xw7kygt080';
const upper = 'BC1QW508D6QEJXTDG4Y5R3ZARVARY0C5XW7KV8F3T4';
const link = (len) => { const s = 'bitcoin:' + address + '?label='; return s + 'x'.repeat(Math.max(0, len - s.length)); };

// [name, text, refused?]
const cases = [
  ['bare prefix', 'bitcoin:', false],
  ['upper-case prefix and address', 'BITCOIN:' + upper, false],
  ['mixed-case prefix', 'BitCoin:' + address, false],
  ['amount and label', `bitcoin:${address}?amount=1.5&label=Rent%20May`, false],
  ['percent-encoded non-ASCII label', `bitcoin:${address}?label=${encodeURIComponent('Café ☕ 東京 Grüße')}`, false],
  ['raw UTF-8 label', `bitcoin:${address}?label=Grüße aus Zürich`, false],
  ['100-character label past 600 bytes', `bitcoin:${address}?label=${encodeURIComponent('€'.repeat(100))}`, true],
  ['600 bytes', link(600), false],
  ['601 bytes', link(601), true],
];
// Mode boundaries: digit and upper-case runs of every length around the point where a switch pays.
for (let n = 1; n <= 12; ++n) {
  cases.push([`${n} digits`, `bitcoin:${address}?amount=${'1234567890123'.slice(0, n)}&label=x`, false]);
  cases.push([`${n} alphanumerics`, `bitcoin:${address}?label=a${'ABCDEFGHIJKLM'.slice(0, n)}b`, false]);
  cases.push([`${n} alphanumerics then digits`, `bitcoin:x${'ABCDEFGHIJKL'.slice(0, n)}${'123456789'.slice(0, 12 - n)}`, false]);
}
// Version and count-field boundaries: 14/15 bytes (version 1/2), 180/181 bytes (version 9/10).
for (const len of [14, 15, 179, 180, 181, 182, 330, 331]) cases.push([`${len} bytes`, 'bitcoin:' + 'y'.repeat(len - 8), false]);

const run = spawnSync(tool, [], { input: cases.map(([, t]) => JSON.stringify(t)).join('\n') + '\n', encoding: 'utf8' });
if (run.status !== 0) throw new Error('qr tool failed: ' + run.stderr);
const answers = run.stdout.trim().split('\n').map((l) => JSON.parse(l));

const dir = mkdtempSync(join(tmpdir(), 'pelto-qr-'));
let failures = 0;
const problem = (name, what) => { ++failures; console.error(`FAIL ${name}: ${what}`); };

// Format bits of level M with a mask: BCH(15,5) remainder, then the fixed XOR pattern.
function formatBits(mask) {
  const data = (0b00 << 3) | mask;
  let rem = data;
  for (let i = 0; i < 10; ++i) rem = (rem << 1) ^ ((rem >>> 9) * 0x537);
  return ((data << 10) | rem) ^ 0x5412;
}
// The two copies of the 15 format bits as [row, col] per bit.
function formatPositions(size) {
  const a = [], b = [];
  for (let i = 0; i <= 5; ++i) a.push([i, 8]);
  a.push([7, 8], [8, 8], [8, 7]);
  for (let i = 9; i < 15; ++i) a.push([8, 14 - i]);
  for (let i = 0; i < 8; ++i) b.push([8, size - 1 - i]);
  for (let i = 8; i < 15; ++i) b.push([size - 15 + i, 8]);
  return [a, b];
}
const MASKS = [
  (i, j) => (i + j) % 2 === 0,
  (i) => i % 2 === 0,
  (i, j) => j % 3 === 0,
  (i, j) => (i + j) % 3 === 0,
  (i, j) => (Math.floor(i / 2) + Math.floor(j / 3)) % 2 === 0,
  (i, j) => ((i * j) % 2) + ((i * j) % 3) === 0,
  (i, j) => (((i * j) % 2) + ((i * j) % 3)) % 2 === 0,
  (i, j) => (((i + j) % 2) + ((i * j) % 3)) % 2 === 0,
];

// The four evaluation rules; the area around the symbol counts as light.
function penalty(m, size) {
  let score = 0;
  const lines = [];
  for (let r = 0; r < size; ++r) lines.push(Array.from({ length: size }, (_, c) => m[r][c]));
  for (let c = 0; c < size; ++c) lines.push(Array.from({ length: size }, (_, r) => m[r][c]));
  for (const line of lines) {
    // Rule 1: runs of five or more of one colour.
    const runs = [];
    for (let i = 0; i < size;) {
      let j = i;
      while (j < size && line[j] === line[i]) ++j;
      runs.push([line[i], j - i]);
      if (j - i >= 5) score += 3 + (j - i - 5);
      i = j;
    }
    // Rule 3: dark-light-dark-light-dark runs in the ratio 1:1:3:1:1 with four units of light before or after.
    // Light runs at the ends merge with the light around the symbol.
    const padded = [[0, Infinity], ...runs, [0, Infinity]].filter((run, i, all) =>
      !(run[0] === 0 && ((i === 1 && all[0][0] === 0) || (i === all.length - 2 && all[all.length - 1][0] === 0))));
    for (let k = 1; k + 4 < padded.length - 1; ++k) {
      const [d1, l1, d3, l2, d5] = padded.slice(k, k + 5);
      const n = d1[1];
      if (!(d1[0] === 1 && l1[0] === 0 && d3[0] === 1 && l2[0] === 0 && d5[0] === 1)) continue;
      if (l1[1] !== n || d3[1] !== 3 * n || l2[1] !== n || d5[1] !== n) continue;
      if (padded[k - 1][1] >= 4 * n) score += 40;
      if (padded[k + 5][1] >= 4 * n) score += 40;
    }
  }
  // Rule 2: 2x2 blocks of one colour.
  for (let r = 0; r + 1 < size; ++r) {
    for (let c = 0; c + 1 < size; ++c) {
      const v = m[r][c];
      if (m[r][c + 1] === v && m[r + 1][c] === v && m[r + 1][c + 1] === v) score += 3;
    }
  }
  // Rule 4: 10 points for every full 5 % step away from half dark.
  let dark = 0;
  for (const row of m) for (const v of row) dark += v;
  score += 10 * Math.floor(Math.abs((dark * 100) / (size * size) - 50) / 5);
  return score;
}

function checkMask(name, size, modules) {
  const version = (size - 17) / 4;
  const reserved = QRCode.create('x', { version, errorCorrectionLevel: 'M' }).modules;
  const m = Array.from({ length: size }, (_, r) => Array.from({ length: size }, (_, c) => Number(modules[r * size + c])));
  const [first, second] = formatPositions(size);
  const readBits = (pos) => pos.reduce((acc, [r, c], i) => acc | (m[r][c] << i), 0);
  const bits = readBits(first);
  if (readBits(second) !== bits) return problem(name, 'the two format copies differ');
  const chosen = MASKS.findIndex((_, k) => formatBits(k) === bits);
  if (chosen < 0) return problem(name, 'format bits are not level M with a valid mask');
  const scores = MASKS.map((mask, k) => {
    const t = m.map((row, r) => row.map((v, c) => (reserved.isReserved(r, c) ? v : v ^ Number(MASKS[chosen](r, c)) ^ Number(mask(r, c)))));
    const fb = formatBits(k);
    for (const pos of [first, second]) pos.forEach(([r, c], i) => { t[r][c] = (fb >>> i) & 1; });
    return penalty(t, size);
  });
  const best = Math.min(...scores);
  if (scores[chosen] !== best || scores.indexOf(best) !== chosen) {
    problem(name, `mask ${chosen} scores ${scores[chosen]}, the best is mask ${scores.indexOf(best)} with ${best} (${scores})`);
  }
}

function draw(size, modules, scale = 4) {
  const side = (size + 8) * scale;
  const gray = new Uint8Array(side * side).fill(255);
  const rgba = new Uint8ClampedArray(side * side * 4).fill(255);
  for (let r = 0; r < size; ++r) {
    for (let c = 0; c < size; ++c) {
      if (modules[r * size + c] !== '1') continue;
      for (let y = 0; y < scale; ++y) {
        for (let x = 0; x < scale; ++x) {
          const p = ((r + 4) * scale + y) * side + (c + 4) * scale + x;
          gray[p] = 0;
          rgba[p * 4] = rgba[p * 4 + 1] = rgba[p * 4 + 2] = 0;
        }
      }
    }
  }
  return { side, gray, rgba };
}

cases.forEach(([name, text, refused], n) => {
  const answer = answers[n];
  if (refused) {
    if (answer.ok || answer.error !== REFUSED) problem(name, 'expected the refusal, got ' + JSON.stringify(answer).slice(0, 120));
    return;
  }
  if (!answer.ok) return problem(name, 'refused: ' + answer.error);
  const { size, modules } = answer;
  if (modules.length !== size * size || (size - 17) % 4 !== 0) return problem(name, 'bad matrix shape');
  const want = Buffer.from(text.trim(), 'utf8');

  const { side, gray, rgba } = draw(size, modules);
  const file = join(dir, `qr${n}.pgm`);
  writeFileSync(file, Buffer.concat([Buffer.from(`P5\n${side} ${side}\n255\n`), Buffer.from(gray)]));
  const zbar = spawnSync('zbarimg', ['--quiet', '--raw', '-Sbinary', file]);
  let zbarOut = zbar.stdout;
  if (zbarOut.length && zbarOut[zbarOut.length - 1] === 0x0a && zbarOut.length === want.length + 1) zbarOut = zbarOut.subarray(0, -1);
  if (zbar.status !== 0 || !zbarOut.equals(want)) problem(name, `zbarimg read ${JSON.stringify(zbarOut.toString('latin1')).slice(0, 80)}`);

  const js = jsQR(rgba, side, side);
  if (!js || !Buffer.from(js.binaryData).equals(want)) problem(name, `jsQR read ${js ? JSON.stringify(js.data).slice(0, 80) : 'nothing'}`);

  const theirs = QRCode.create(text.trim(), { errorCorrectionLevel: 'M' }).version;
  const ours = (size - 17) / 4;
  if (ours > theirs) problem(name, `version ${ours} where the qrcode package needs ${theirs}`);

  checkMask(name, size, modules);
});
rmSync(dir, { recursive: true, force: true });
console.log(`${cases.length} links checked, ${failures} failures`);
process.exit(failures ? 1 : 0);
