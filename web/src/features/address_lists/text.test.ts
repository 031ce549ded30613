import { describe, expect, it } from "vitest";
import { plural, roomLeft, skippedLines } from "./text";

describe("saved-address texts", () => {
  it("counts the room left from fresh and given-out addresses, never below 0", () => {
    expect(roomLeft({ fresh: 17, given_out: 0 })).toBe(3);
    expect(roomLeft({ fresh: 10, given_out: 10 })).toBe(0);
    expect(roomLeft({ fresh: 15, given_out: 9 })).toBe(0);
  });

  it("lists the first four skipped pieces cut to 18 characters, always followed by an ellipsis", () => {
    const skipped = ["0123456789", "x".repeat(30), "c", "d", "e"].map((text) => ({ text, reason: "not a bitcoin address" }));
    expect(skippedLines(skipped).split("\n")).toEqual([
      "0123456789…: not a bitcoin address",
      `${"x".repeat(18)}…: not a bitcoin address`,
      "c…: not a bitcoin address",
      "d…: not a bitcoin address",
    ]);
    expect([plural(1), plural(0), plural(2)]).toEqual(["", "es", "es"]);
  });
});
