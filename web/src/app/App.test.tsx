// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, configure, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { HashRouter } from "react-router-dom";
import { installFakeHost } from "@/test/fakeHost";
// The first load of the page's modules transforms every page the shell holds, which takes seconds and
// more on a busy machine. Loading them once here, while the file is collected, keeps that out of the
// tests; each test's fresh load below then only runs the already transformed modules again.
import "./App";
import "@/components/ui/toaster";

// A page's first render in jsdom can be slow on a busy machine.
configure({ asyncUtilTimeout: 10_000 });

// The gate keeps a once-per-page-load flag and the stores live in their modules, so each test loads
// the page's modules afresh, as a page load does.
async function renderApp() {
  vi.resetModules();
  const { App } = await import("./App");
  const { Toaster } = await import("@/components/ui/toaster");
  const { TooltipProvider } = await import("@/components/ui/tooltip");
  const client = new QueryClient();
  client.setQueryData(["wallets"], ["cached"]);
  render(
    <QueryClientProvider client={client}>
      <TooltipProvider>
        <HashRouter>
          <App />
        </HashRouter>
        <Toaster />
      </TooltipProvider>
    </QueryClientProvider>,
  );
  return { client };
}

type FakeVault = { initialized: boolean; unlocked: boolean; remembered: boolean; keychainFits: boolean };

function vaultBackEnd(start: FakeVault, changed: (vault: FakeVault) => Record<string, (args: Record<string, unknown>) => unknown> = () => ({})) {
  const vault = { ...start };
  const host = installFakeHost({
    vault_status: () => ({
      initialized: vault.initialized,
      unlocked: vault.unlocked,
      keychain_remembered: vault.remembered,
      keychain_supported: true,
      platform: "desktop",
      os: "linux",
    }),
    vault_try_keychain_unlock: () => {
      if (vault.keychainFits) vault.unlocked = true;
      return vault.unlocked;
    },
    vault_unlock: ({ passphrase }) => {
      if (passphrase !== "right one") throw "incorrect passphrase";
      vault.unlocked = true;
      return null;
    },
    vault_lock: () => {
      vault.unlocked = false;
      return null;
    },
    get_all_preferences: () => [],
    run_daily_health_snapshot: () => null,
    vault_touch: () => null,
    vault_app_hidden: () => null,
    ...changed(vault),
  });
  return { vault, host };
}

describe("the vault gate", () => {
  beforeEach(() => {
    window.location.hash = "#/";
  });
  afterEach(cleanup);

  it("shows the set-up screen when no vault exists", async () => {
    vaultBackEnd({ initialized: false, unlocked: false, remembered: false, keychainFits: false });
    await renderApp();
    expect(await screen.findByText("Create your vault")).toBeTruthy();
  });

  it("opens the shell with a remembered passphrase without showing the unlock screen", async () => {
    const { host } = vaultBackEnd({ initialized: true, unlocked: false, remembered: true, keychainFits: true });
    await renderApp();
    expect(await screen.findByRole("navigation", { name: "Main" })).toBeTruthy();
    expect(screen.queryByText("Unlock Pelto")).toBeNull();
    expect(host.commands().filter((c) => c === "vault_try_keychain_unlock")).toHaveLength(1);
    await waitFor(() => expect(host.commands()).toContain("run_daily_health_snapshot"));
    expect(host.commands()).toContain("get_all_preferences");
  });

  it("tries a remembered passphrase that no longer fits only once per page load", async () => {
    const { host } = vaultBackEnd({ initialized: true, unlocked: false, remembered: true, keychainFits: false });
    await renderApp();
    expect(await screen.findByText("Unlock Pelto")).toBeTruthy();
    fireEvent.change(screen.getByLabelText("Passphrase"), { target: { value: "wrong" } });
    fireEvent.click(screen.getByRole("button", { name: "Unlock" }));
    expect((await screen.findByRole("alert")).textContent).toBe("incorrect passphrase");
    fireEvent.change(screen.getByLabelText("Passphrase"), { target: { value: "right one" } });
    fireEvent.click(screen.getByRole("button", { name: "Unlock" }));
    fireEvent.click(await screen.findByRole("button", { name: "Lock vault" }));
    expect(await screen.findByText("Unlock Pelto")).toBeTruthy();
    expect(host.commands().filter((c) => c === "vault_try_keychain_unlock")).toHaveLength(1);
  });

  it("empties the cache and shows the unlock screen when locked from the header", async () => {
    vaultBackEnd({ initialized: true, unlocked: true, remembered: false, keychainFits: false });
    const { client } = await renderApp();
    fireEvent.click(await screen.findByRole("button", { name: "Lock vault" }));
    expect(await screen.findByText("Unlock Pelto")).toBeTruthy();
    expect(client.getQueryData(["wallets"])).toBeUndefined();
  });

  it("drops cached data, says so and shows the unlock screen when the auto-lock fires", async () => {
    const { vault, host } = vaultBackEnd({ initialized: true, unlocked: true, remembered: false, keychainFits: false });
    const { client } = await renderApp();
    await screen.findByRole("navigation", { name: "Main" });
    client.setQueryData(["wallets"], ["cached again"]);
    vault.unlocked = false;
    await act(async () => host.emit("vault-locked", "idle"));
    expect(await screen.findByText("Unlock Pelto")).toBeTruthy();
    expect(await screen.findByText("Pelto locked")).toBeTruthy();
    expect(client.getQueryData(["wallets"])).toBeUndefined();
  });

  it("follows the vault itself when an answer says less than what happened or the status cannot be read", async () => {
    let statusFails = false;
    const unlockAnswers = [
      () => {
        throw "the answer was lost";
      },
      () => ({ not_remembered: "keychain error: there is no default keyring" }),
    ];
    const { vault, host } = vaultBackEnd(
      { initialized: true, unlocked: false, remembered: false, keychainFits: false },
      (vault) => ({
        vault_status: () => {
          if (statusFails) throw "database is locked";
          return { initialized: true, unlocked: vault.unlocked, keychain_remembered: false, keychain_supported: true, platform: "desktop", os: "linux" };
        },
        vault_unlock: () => {
          vault.unlocked = true;
          return unlockAnswers.shift()!();
        },
      }),
    );
    await renderApp();
    const unlockWith = async (passphrase: string) => {
      fireEvent.change(await screen.findByLabelText("Passphrase"), { target: { value: passphrase } });
      fireEvent.click(screen.getByRole("button", { name: "Unlock" }));
    };

    // An unlock that opened the vault but failed to answer: the status read after it opens the window.
    await unlockWith("right one");
    await screen.findByRole("navigation", { name: "Main" });

    // From here on the status cannot be read: the window still follows each lock and unlock.
    statusFails = true;
    fireEvent.click(screen.getByRole("button", { name: "Lock vault" }));
    await screen.findByText("Unlock Pelto");
    await unlockWith("right one");
    await screen.findByRole("navigation", { name: "Main" });
    expect((await screen.findByText(/could not be remembered on this computer/)).textContent).toBe(
      "Your passphrase could not be remembered on this computer (keychain error: there is no default keyring). Pelto is unlocked; it will ask for the passphrase at the next start.",
    );
    vault.unlocked = false;
    await act(async () => host.emit("vault-locked", "idle"));
    await screen.findByText("Unlock Pelto");
  });

  it("shows the status failure with a way to try again", async () => {
    const { vault } = vaultBackEnd({ initialized: true, unlocked: false, remembered: false, keychainFits: false });
    installFakeHost({});
    await renderApp();
    expect((await screen.findByRole("alert")).textContent).toBe("vault_status is not built yet");
    vaultBackEnd(vault);
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    expect(await screen.findByText("Unlock Pelto")).toBeTruthy();
  });
});
