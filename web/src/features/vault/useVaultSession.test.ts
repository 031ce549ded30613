// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { createElement } from "react";
import { renderHook } from "@testing-library/react";
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { installFakeHost } from "@/test/fakeHost";
import { useVaultSession } from "./useVaultSession";

function setVisibility(state: "hidden" | "visible") {
  Object.defineProperty(document, "visibilityState", { configurable: true, get: () => state });
  document.dispatchEvent(new Event("visibilitychange"));
}

describe("the vault session's activity reports", () => {
  afterEach(() => vi.useRealTimers());

  it("touches once on unlock, then at most once per 10 s, reports visibility, and stops when locked", async () => {
    vi.useFakeTimers();
    const host = installFakeHost({ vault_touch: () => null, vault_app_hidden: () => null });
    const client = new QueryClient();
    const hook = renderHook(({ unlocked }) => useVaultSession(unlocked), {
      initialProps: { unlocked: true },
      wrapper: ({ children }) => createElement(QueryClientProvider, { client }, children),
    });
    const touches = () => host.commands().filter((c) => c === "vault_touch").length;
    expect(touches()).toBe(1);

    for (let i = 0; i < 20; i++) {
      window.dispatchEvent(new KeyboardEvent("keydown"));
      vi.advanceTimersByTime(400); // 8 s of typing
    }
    expect(touches()).toBe(1);
    vi.advanceTimersByTime(2000);
    window.dispatchEvent(new Event("mousemove"));
    window.dispatchEvent(new Event("wheel"));
    expect(touches()).toBe(2);

    setVisibility("hidden");
    setVisibility("visible");
    expect(host.calls.filter(([c]) => c === "vault_app_hidden").map(([, a]) => a.hidden)).toEqual([true, false]);

    hook.rerender({ unlocked: false });
    vi.advanceTimersByTime(20_000);
    window.dispatchEvent(new KeyboardEvent("keydown"));
    setVisibility("hidden");
    expect(touches()).toBe(2);
    expect(host.commands().filter((c) => c === "vault_app_hidden")).toHaveLength(2);
    hook.unmount();
  });
});
