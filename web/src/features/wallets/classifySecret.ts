// Recognises a spending secret pasted where only public material belongs, before anything is sent.

export type SecretKind = "seed" | "xprv" | "wif";

const BASE58 = "[1-9A-HJ-NP-Za-km-z]";
const XPRV = new RegExp(`\\b[xyztuvYZUV]prv${BASE58}{20,}`);
const WIF = new RegExp(`^(?:[59]${BASE58}{50}|[KLc]${BASE58}{51})$`);
const SEED_WORD = /^[A-Za-z]{3,8}$/;
const SEED_LENGTHS = new Set([12, 15, 18, 21, 24]);

export function classifySecret(text: string): SecretKind | null {
  const trimmed = text.trim();
  if (trimmed === "") return null;
  if (XPRV.test(text)) return "xprv";
  const words = trimmed.split(/\s+/);
  if (SEED_LENGTHS.has(words.length) && words.every((w) => SEED_WORD.test(w))) return "seed";
  if (WIF.test(trimmed)) return "wif";
  return null;
}

export const SECRET_WARNINGS: Record<SecretKind, string> = {
  seed:
    "This looks like a seed phrase. Never type or paste it into any app, Pelto included. Clear this box now. " +
    "If it was ever on a computer or phone, think about moving your coins to a new seed.",
  xprv:
    'This is an extended private key (it says "prv"). It can spend your coins. Pelto won\'t take it: export the ' +
    "public key (xpub, zpub) or a descriptor instead.",
  wif:
    "This looks like a single private key. It can spend coins. Pelto won't take it: use the address or a " +
    "descriptor instead.",
};
