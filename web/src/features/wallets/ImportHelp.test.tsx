// @vitest-environment jsdom
import { afterEach, expect, it } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { ImportHelp } from "./ImportHelp";
import { testNetworkLine } from "./addWalletForm";

afterEach(cleanup);

// The guide tells what a public key starts with; Add a wallet refuses a test network's key, so the guide
// must name none of those prefixes, on any of its tabs.
it("names as public only the key prefixes Add a wallet takes", () => {
  const { container } = render(<ImportHelp />);
  const named = new Set<string>();
  for (const tab of screen.getAllByRole("tab")) {
    fireEvent.mouseDown(tab, { button: 0 });
    expect(tab.getAttribute("aria-selected")).toBe("true");
    for (const [word] of (container.textContent ?? "").matchAll(/\b[A-Za-z]pub\b/g)) named.add(word);
  }
  expect([...named].filter((prefix) => testNetworkLine(prefix) !== null)).toEqual([]);
  expect(named).toContain("Zpub");
  expect(named).toContain("zpub");
});
