// A small reader of unsigned PSBTs, apart from the application's own: the fee a PSBT pays (what its inputs'
// coins hold less what its outputs send) and the virtual size its transaction will have once signed, for
// inputs that spend P2WPKH coins (a 72-byte signature and a 33-byte key each).

function reader(bytes) {
  let at = 0;
  const take = (n) => {
    if (at + n > bytes.length) throw new Error("the PSBT ends early");
    const out = bytes.subarray(at, at + n);
    at += n;
    return out;
  };
  const varint = () => {
    const first = take(1)[0];
    if (first < 0xfd) return first;
    const size = first === 0xfd ? 2 : first === 0xfe ? 4 : 8;
    return Number(Buffer.from(take(size)).readUIntLE(0, Math.min(size, 6)));
  };
  const map = () => {
    const entries = [];
    for (let keyLength = varint(); keyLength !== 0; keyLength = varint()) {
      const key = take(keyLength);
      entries.push({ type: key[0], value: take(varint()) });
    }
    return entries;
  };
  return { take, varint, map, done: () => at === bytes.length };
}

function readTransaction(bytes) {
  const r = reader(bytes);
  r.take(4);
  const inputs = r.varint();
  for (let i = 0; i < inputs; i++) {
    r.take(36);
    r.take(r.varint());
    r.take(4);
  }
  const outputs = [];
  for (let count = r.varint(), i = 0; i < count; i++) {
    const value = Buffer.from(r.take(8)).readBigUInt64LE(0);
    outputs.push({ value, script: r.take(r.varint()) });
  }
  r.take(4);
  return { inputs, outputs };
}

/** The PSBT's fee in sats, and the virtual size its transaction will have signed. */
export function psbtFee(base64) {
  const r = reader(Buffer.from(base64, "base64"));
  if (Buffer.from(r.take(5)).toString("hex") !== "70736274ff") throw new Error("not a PSBT");
  const unsigned = r.map().find((e) => e.type === 0x00).value;
  const tx = readTransaction(unsigned);
  let paidIn = 0n;
  for (let i = 0; i < tx.inputs; i++) {
    const coin = r.map().find((e) => e.type === 0x01)?.value;
    if (!coin) throw new Error(`input ${i} has no witness coin`);
    const script = coin.subarray(9);
    if (script.length !== 22 || script[0] !== 0x00 || script[1] !== 0x14) throw new Error(`input ${i} is not P2WPKH`);
    paidIn += Buffer.from(coin.subarray(0, 8)).readBigUInt64LE(0);
  }
  for (let i = 0; i < tx.outputs.length; i++) r.map();
  if (!r.done()) throw new Error("bytes after the PSBT's last map");
  const paidOut = tx.outputs.reduce((sum, o) => sum + o.value, 0n);
  // Weight: the unsigned transaction 4 times, the segwit marker and flag, and per input a witness of two
  // items, a 72-byte signature and a 33-byte key, with their lengths and count.
  const weight = 4 * unsigned.length + 2 + tx.inputs * (1 + 1 + 72 + 1 + 33);
  return { feeSats: Number(paidIn - paidOut), vbytes: Math.ceil(weight / 4), inputs: tx.inputs, outputs: tx.outputs.length };
}
