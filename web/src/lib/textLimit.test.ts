import { describe, expect, it } from "vitest";
import { overLimit } from "./textLimit";

const LIMIT = { max: 5, tooLong: "Keep it under 5 characters." };

describe("a text's limit, counted as the back end counts it", () => {
  // The text, and whether it is over a limit of five characters.
  it.each<[string, string, boolean]>([
    ["five letters fit", "abcde", false],
    ["six do not", "abcdef", true],
    ["white space at the ends is not counted", " \t abcde \n\u00a0", false],
    ["white space inside is", "ab  cde", true],
    ["a character beyond the basic plane counts once", "ab🔑🔑d", false],
    ["six of them are over", "🔑🔑🔑🔑🔑🔑", true],
  ])("%s", (_, text, over) => {
    expect(overLimit(text, LIMIT)).toBe(over ? LIMIT.tooLong : null);
  });
});
