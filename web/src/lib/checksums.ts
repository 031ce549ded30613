// The checksums that tell a real address or extended public key from text that only looks like one:
// Base58Check (double SHA-256) and the segwit address's bech32 and bech32m. Synchronous, so a field's check
// runs as its text changes.

const K = new Uint32Array([
  0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5, 0xd807aa98,
  0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786,
  0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8,
  0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13,
  0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819,
  0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a,
  0x5b9cca4f, 0x682e6ff3, 0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
  0xc67178f2,
]);

// The message schedule and the running state, reused from call to call: a field's check hashes many short
// texts per key press.
const W = new Uint32Array(64);
const H = new Uint32Array(8);
const START = [0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19];

// One compression of the block already in W[0..15] into H.
function compress() {
  const w = W;
  for (let i = 16; i < 64; i++) {
    const x = w[i - 15];
    const y = w[i - 2];
    const s0 = ((x >>> 7) | (x << 25)) ^ ((x >>> 18) | (x << 14)) ^ (x >>> 3);
    const s1 = ((y >>> 17) | (y << 15)) ^ ((y >>> 19) | (y << 13)) ^ (y >>> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  let a = H[0], b = H[1], c = H[2], d = H[3], e = H[4], f = H[5], g = H[6], h = H[7];
  for (let i = 0; i < 64; i++) {
    const S1 = ((e >>> 6) | (e << 26)) ^ ((e >>> 11) | (e << 21)) ^ ((e >>> 25) | (e << 7));
    const t1 = (h + S1 + ((e & f) ^ (~e & g)) + K[i] + w[i]) | 0;
    const S0 = ((a >>> 2) | (a << 30)) ^ ((a >>> 13) | (a << 19)) ^ ((a >>> 22) | (a << 10));
    const t2 = (S0 + ((a & b) ^ (a & c) ^ (b & c))) | 0;
    h = g;
    g = f;
    f = e;
    e = (d + t1) | 0;
    d = c;
    c = b;
    b = a;
    a = (t1 + t2) | 0;
  }
  H[0] += a;
  H[1] += b;
  H[2] += c;
  H[3] += d;
  H[4] += e;
  H[5] += f;
  H[6] += g;
  H[7] += h;
}

/** SHA-256 of the bytes. */
export function sha256(data: Uint8Array): Uint8Array {
  const blocks = Math.ceil((data.length + 9) / 64);
  const m = new Uint8Array(blocks * 64);
  m.set(data);
  m[data.length] = 0x80;
  const view = new DataView(m.buffer);
  view.setUint32(m.length - 8, Math.floor((data.length * 8) / 2 ** 32));
  view.setUint32(m.length - 4, (data.length * 8) >>> 0);
  H.set(START);
  for (let b = 0; b < blocks; b++) {
    for (let i = 0; i < 16; i++) W[i] = view.getUint32(b * 64 + i * 4);
    compress();
  }
  const out = new Uint8Array(32);
  const o = new DataView(out.buffer);
  for (let i = 0; i < 8; i++) o.setUint32(i * 4, H[i]);
  return out;
}

/**
 * The first byte of the SHA-256 of a message of at most 55 bytes (one block), without allocating: a seed
 * phrase's checksum is tested at every word of a long row.
 */
export function sha256FirstByte(data: Uint8Array, length: number): number {
  W.fill(0, 0, 16);
  for (let i = 0; i < length; i++) W[i >> 2] |= data[i] << (24 - 8 * (i & 3));
  W[length >> 2] |= 0x80 << (24 - 8 * (length & 3));
  W[15] = length * 8;
  H.set(START);
  compress();
  return H[0] >>> 24;
}

/** Bitcoin's base58 alphabet, in ASCII order. */
export const BASE58 = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
// Each character's value by its code, or -1.
const BASE58_VALUE = new Int8Array(128).fill(-1);
for (let i = 0; i < BASE58.length; i++) BASE58_VALUE[BASE58.charCodeAt(i)] = i;

/** The payload of a Base58Check text whose checksum holds, or null. */
export function base58checkPayload(text: string): Uint8Array | null {
  // The number in 32-bit limbs, the lowest first: a key's window is tested at every place of a long text.
  const limbs = new Uint32Array(Math.ceil((text.length * 0.74) / 4) + 1);
  let used = 0;
  let zeros = 0;
  for (let at = 0; at < text.length; at++) {
    const code = text.charCodeAt(at);
    let carry = code < 128 ? BASE58_VALUE[code] : -1;
    if (carry < 0) return null;
    if (carry === 0 && used === 0 && zeros === at) zeros++;
    for (let i = 0; i < used; i++) {
      const x = limbs[i] * 58 + carry;
      limbs[i] = x >>> 0;
      carry = Math.floor(x / 0x100000000);
    }
    if (carry > 0) limbs[used++] = carry;
  }
  let size = used * 4;
  while (size > 0 && ((limbs[(size - 1) >> 2] >>> (((size - 1) & 3) * 8)) & 0xff) === 0) size--;
  const all = new Uint8Array(zeros + size);
  for (let i = 0; i < size; i++) all[zeros + size - 1 - i] = (limbs[i >> 2] >>> ((i & 3) * 8)) & 0xff;
  if (all.length < 4) return null;
  const payload = all.subarray(0, all.length - 4);
  const check = sha256(sha256(payload));
  return check.subarray(0, 4).every((b, i) => b === all[payload.length + i]) ? payload : null;
}

const BECH32 = "qpzry9x8gf2tvdw0s3jn54khce6mua7l";

function polymod(values: number[]): number {
  const gen = [0x3b6a57b2, 0x26508e6d, 0x1ea119fa, 0x3d4233dd, 0x2a1462b3];
  let chk = 1;
  for (const v of values) {
    const top = chk >>> 25;
    chk = ((chk & 0x1ffffff) << 5) ^ v;
    for (let i = 0; i < 5; i++) if ((top >>> i) & 1) chk ^= gen[i];
  }
  return chk >>> 0;
}

/** Whether the text is a segwit address of bitcoin, testnet or regtest whose checksum and program hold. */
export function isSegwitAddress(text: string): boolean {
  if (text.length > 90 || (text !== text.toLowerCase() && text !== text.toUpperCase())) return false;
  const t = text.toLowerCase();
  const sep = t.lastIndexOf("1");
  const hrp = t.slice(0, sep);
  if (!["bc", "tb", "bcrt"].includes(hrp) || t.length - sep - 1 < 7) return false;
  const data = [...t.slice(sep + 1)].map((c) => BECH32.indexOf(c));
  if (data.includes(-1)) return false;
  const expanded = [...hrp].map((c) => c.charCodeAt(0) >> 5).concat([0], [...hrp].map((c) => c.charCodeAt(0) & 31));
  const version = data[0];
  if (polymod(expanded.concat(data)) !== (version === 0 ? 1 : 0x2bc830a3) || version > 16) return false;
  let acc = 0;
  let bits = 0;
  let length = 0;
  for (const v of data.slice(1, -6)) {
    acc = (acc << 5) | v;
    bits += 5;
    if (bits >= 8) {
      bits -= 8;
      length++;
    }
  }
  if (bits >= 5 || (acc & ((1 << bits) - 1)) !== 0) return false;
  return length >= 2 && length <= 40 && (version !== 0 || length === 20 || length === 32);
}
