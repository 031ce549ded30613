// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { takePageRestarted } from "./pageRestart";

describe("takePageRestarted", () => {
  afterEach(() => window.history.replaceState(null, "", "/"));

  it("answers true once for an address with the mark, keeping the rest of the address", () => {
    window.history.replaceState(null, "", "/index.html?restarted&other=1#/node");
    expect(takePageRestarted()).toBe(true);
    expect(window.location.pathname + window.location.search + window.location.hash).toBe("/index.html?other=1#/node");
    expect(takePageRestarted()).toBe(false);
  });

  it("answers false for an address without it", () => {
    window.history.replaceState(null, "", "/index.html#/settings");
    expect(takePageRestarted()).toBe(false);
    expect(window.location.hash).toBe("#/settings");
  });
});
