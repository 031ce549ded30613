import { describe, expect, it } from "vitest";
import table from "../../../tests/cases/secret_screen.json";
import { classifyAddressText, classifyNote, classifySecret } from "./secretScreen";

// The back end runs the same table against its own screens (tests/cpp/features/wallets/secret_cases_test.cpp).
describe("the page's secret check, on the table the back end runs too", () => {
  it.each(table.cases.map((c) => [c.name, c] as const))("%s", (_name, c) => {
    const addresses = "addresses" in c ? c.addresses : c.kind;
    const note = "note" in c ? c.note : c.kind;
    expect({ field: classifySecret(c.text), note: classifyNote(c.text), addresses: classifyAddressText(c.text) }).toEqual({
      field: c.kind,
      note,
      addresses,
    });
  });
});

// Each word marked the same way is a phrase too (the back end's ValueScreen.SeedWordsMarkedOneByOneAreAPhrase).
// The saved-address box, which reads its text as pieces, answers these in its own tests.
describe("seed words marked one by one", () => {
  const words = "legal winner thank year wave sausage worth useful legal winner thank yellow".split(" ");
  const marked = (before: string, after: string, changed = -1) =>
    words.map((w, i) => before + (i === changed ? "xyzzy" : w) + after).join(" ");
  it.each([["", "."], ['"', '"'], ["(", ")"], ["#", ""], ["", ":"], ["", "!"], ["bitcoin:", ""], ["BITCOIN:", ","]])(
    "%s…%s",
    (before, after) => {
      expect(classifySecret(marked(before, after))).toBe("seed");
      expect(classifySecret(marked(before, after, 5))).toBeNull();
    },
  );
  it("is a phrase of thirteen words too", () => expect(classifySecret(`${marked("", "-")} zoo-`)).toBe("seed"));
});
