import { describe, expect, it } from "vitest";
import { autoLockLabel, fileNameOf, lockLineFor, RECEIVE_CHECK_CHOICES, receiveChoiceLabel } from "./settingsText";

describe("choice labels", () => {
  it("reads the receive choices in either unit, marking the default", () => {
    expect(RECEIVE_CHECK_CHOICES.map((s) => receiveChoiceLabel(s, "btc"))).toEqual([
      "0.00100000 BTC",
      "0.00250000 BTC",
      "0.00500000 BTC (default)",
      "0.01000000 BTC",
      "0.05000000 BTC",
      "Every address",
    ]);
    expect(receiveChoiceLabel(5_000_000, "sats")).toBe("5,000,000 sats");
    expect(receiveChoiceLabel(100_000, "sats")).toBe("100,000 sats");
  });

  it("lists the auto-lock choices as minutes, an hour and never", () => {
    expect([0, 1, 5, 10, 15, 30, 60].map((m) => autoLockLabel(m, 10))).toEqual([
      "Never",
      "1 minute",
      "5 minutes",
      "10 minutes (default)",
      "15 minutes",
      "30 minutes",
      "1 hour",
    ]);
  });

  it.each<[number, string]>([
    [5, "Pelto locks after 5 minutes without use, when you click Lock, or when you quit."],
    [1, "Pelto locks after 1 minute without use, when you click Lock, or when you quit."],
    [60, "Pelto locks after 1 hour without use, when you click Lock, or when you quit."],
    [0, "Pelto locks when you click Lock or when you quit."],
  ])("the lock line under Lock vault now follows an auto-lock of %i minutes", (minutes, first) => {
    expect(lockLineFor(minutes)).toBe(`${first} Locking also forgets a remembered passphrase.`);
  });

  it("names a local copy by the last segment of its path", () => {
    expect(fileNameOf("/home/u/.local/share/com.pelto.app/backups/pelto-1.db")).toBe("pelto-1.db");
    expect(fileNameOf("C:\\data\\pelto-2.db")).toBe("pelto-2.db");
  });
});
