// Every screen of the application is built: no source file of the front end shows the placeholder that
// unbuilt screens had, or passes on the back end's answer for a command that had no feature.
import { describe, expect, it } from "vitest";

const PLACEHOLDERS = ["Not available yet", "is not built yet"];

// Every source file's text, tests and the unit-test helpers aside.
const SOURCES = import.meta.glob<string>(["./**/*.ts", "./**/*.tsx", "!./**/*.test.ts", "!./**/*.test.tsx", "!./test/**"], {
  query: "?raw",
  import: "default",
  eager: true,
});

const placeholdersIn = (file: string) => PLACEHOLDERS.filter((p) => SOURCES[file]?.includes(p)).map((p) => `${file}: ${p}`);

describe("no screen or command is left unbuilt", () => {
  it("reads the front end's sources", () => {
    expect(Object.keys(SOURCES)).toContain("./features/today/TodayPage.tsx");
    expect(Object.keys(SOURCES)).not.toContain("./nothingUnbuilt.test.ts");
  });

  it("shows no placeholder in any built file", () => {
    expect(Object.keys(SOURCES).flatMap(placeholdersIn)).toEqual([]);
  });
});
