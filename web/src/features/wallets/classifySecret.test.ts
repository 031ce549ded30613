import { describe, expect, it } from "vitest";
import { classifySecret } from "./classifySecret";

const SEED = "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";
const XPRV = "xprv9s21ZrQH143K3QTDL4LXw2F7HEK3wJUD2nW2nRk4stbPy6cq3jPPqjiChkVvvNKmPGJxWUtg6LnF5kejMRNNU3TGtRBeJgk33yuGBxrMPHi";
const WIF = "5HueCGU8rMjxEXxiPuD5BDku4MkFqeZyd4dZ1jvhTVqvbTLvyTJ";
const ZPUB = "zpub6rFR7y4Q2AijBEqTUquhVz398htDFrtymD9xYYfG1m4wAcvPhXNfE3EfH1r1ADqtfSdVCToUG868RvUUkgDKf31mGDtKsAYz2oz2AGutZYs";

describe("classifySecret", () => {
  it.each([
    ["empty", "", null],
    ["white space only", " \n\t ", null],
    ["twelve words", SEED, "seed"],
    ["twelve words over lines and tabs, in capitals", SEED.toUpperCase().replaceAll(" ", "\n\t"), "seed"],
    ["eleven words", SEED.split(" ").slice(1).join(" "), null],
    ["a nine-letter word", SEED.replace("about", "abandoned"), null],
    ["xprv inside a descriptor", `wpkh(${XPRV}/0/*)`, "xprv"],
    ["a zprv-style prefix", `text Zprv${"a".repeat(20)}`, "xprv"],
    ["prv glued to a letter is left to the back end", `a${XPRV}`, null],
    ["WIF with spaces around", `  ${WIF} `, "wif"],
    ["WIF with a zero inside", WIF.slice(0, 10) + "0" + WIF.slice(11), null],
    ["52 characters beginning c", "c" + "N".repeat(51), "wif"],
    ["52 characters beginning 5", "5" + "N".repeat(51), null],
    ["an extended public key", ZPUB, null],
  ])("%s", (_what, text, kind) => {
    expect(classifySecret(text)).toBe(kind);
  });
});
