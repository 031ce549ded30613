import { describe, expect, it } from "vitest";
import { restoredToastText } from "./RestoreBackupDialog";

describe("restoredToastText", () => {
  it("counts wallets with the plural except for exactly one", () => {
    expect(restoredToastText(1)).toBe("1 wallet in this vault. The backup's passphrase is now your vault passphrase.");
    expect(restoredToastText(0)).toMatch(/^0 wallets in this vault\./);
    expect(restoredToastText(2)).toMatch(/^2 wallets in this vault\./);
  });
});
