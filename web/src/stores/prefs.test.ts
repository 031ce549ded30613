import { describe, expect, it } from "vitest";
import { DEFAULT_PHONE_TABS, parsePhoneTabs, placePhoneTab, readPrefs } from "./prefs";

describe("reading stored preferences", () => {
  it("gives the start values when nothing is stored", () => {
    expect(readPrefs([])).toEqual({
      fiatCurrency: "USD",
      fiatPricePerBtc: undefined,
      displayUnit: "btc",
      phoneTabs: DEFAULT_PHONE_TABS,
      receiveCheckSats: 500_000,
      autoCheckMinutes: 0,
    });
  });

  it.each<[string, string, string, Record<string, unknown>]>([
    ["a stored currency", "fiat_currency", "EUR", { fiatCurrency: "EUR" }],
    ["a price as a number", "fiat_price_per_btc", "65000.5", { fiatPricePerBtc: 65000.5 }],
    ["an empty price is none", "fiat_price_per_btc", "", { fiatPricePerBtc: undefined }],
    ["a price that is not a number is none", "fiat_price_per_btc", "lots", { fiatPricePerBtc: undefined }],
    ["a price of 0 (an emptied field) is none", "fiat_price_per_btc", "0", { fiatPricePerBtc: undefined }],
    ["a negative price is none", "fiat_price_per_btc", "-5", { fiatPricePerBtc: undefined }],
    ["sats", "display_unit", "sats", { displayUnit: "sats" }],
    ["sats in capitals reads as btc", "display_unit", "SATS", { displayUnit: "btc" }],
    ["a receive check of digits", "receive_check_sats", "0", { receiveCheckSats: 0 }],
    ["a receive check written 1e6", "receive_check_sats", "1e6", { receiveCheckSats: 500_000 }],
    ["a receive check of seventeen digits", "receive_check_sats", "12345678901234567", { receiveCheckSats: 500_000 }],
    ["auto check 30", "auto_check_minutes", "30", { autoCheckMinutes: 30 }],
    ["auto check 45", "auto_check_minutes", "45", { autoCheckMinutes: 0 }],
    ["auto check not a number", "auto_check_minutes", "soon", { autoCheckMinutes: 0 }],
  ])("%s", (_name, key, value, expected) => {
    expect(readPrefs([[key, value]])).toMatchObject(expected);
  });
});

describe("phone tabs", () => {
  it.each<[string, unknown, string[]]>([
    ["four different routes", '["/node","/","/spend","/settings"]', ["/node", "/", "/spend", "/settings"]],
    ["three routes", '["/","/portfolio","/utxos"]', [...DEFAULT_PHONE_TABS]],
    ["a repeated route", '["/","/","/utxos","/node"]', [...DEFAULT_PHONE_TABS]],
    ["the map, which has no tab", '["/","/asset-map","/utxos","/node"]', [...DEFAULT_PHONE_TABS]],
    ["a route outside the table", '["/","/nowhere","/utxos","/node"]', [...DEFAULT_PHONE_TABS]],
    ["not JSON", "[/,", [...DEFAULT_PHONE_TABS]],
    ["a JSON object", '{"0":"/"}', [...DEFAULT_PHONE_TABS]],
    ["nothing stored", undefined, [...DEFAULT_PHONE_TABS]],
  ])("%s", (_name, stored, expected) => {
    expect(parsePhoneTabs(stored)).toEqual(expected);
  });

  it.each<[string, number, string, string[]]>([
    ["a new route replaces the position", 1, "/spend", ["/", "/spend", "/utxos", "/node"]],
    ["a route already shown swaps places", 0, "/node", ["/node", "/portfolio", "/utxos", "/"]],
    ["a route in its own position changes nothing", 2, "/utxos", ["/", "/portfolio", "/utxos", "/node"]],
    ["a route outside the eleven is ignored", 0, "/asset-map", ["/", "/portfolio", "/utxos", "/node"]],
    ["a position outside the bar is ignored", 4, "/spend", ["/", "/portfolio", "/utxos", "/node"]],
  ])("%s", (_name, position, route, expected) => {
    expect(placePhoneTab(DEFAULT_PHONE_TABS, position, route)).toEqual(expected);
  });
});
