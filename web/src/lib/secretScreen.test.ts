import { describe, expect, it } from "vitest";
import table from "../../../tests/cases/secret_screen.json";
import { classifyAddressText, classifySecret } from "./secretScreen";

// The back end runs the same table against its own screens (tests/cpp/features/wallets/secret_cases_test.cpp).
describe("the page's secret check, on the table the back end runs too", () => {
  it.each(table.cases.map((c) => [c.name, c] as const))("%s", (_name, c) => {
    const addresses = "addresses" in c ? c.addresses : c.kind;
    expect({ field: classifySecret(c.text), addresses: classifyAddressText(c.text) }).toEqual({ field: c.kind, addresses });
  });
});
