// @vitest-environment jsdom
// Fields the secret-fields journeys do not visit, each screened on the page as the back end screens it:
// twelve ordinary words pass where the back end takes the user's own words, and are a phrase beside keys.
import { afterEach, describe, expect, it, vi } from "vitest";
import type { ReactNode } from "react";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { TooltipProvider } from "@/components/ui/tooltip";
import { installFakeHost } from "@/test/fakeHost";
import SecurityPage from "./scores/SecurityPage";
import { ExplorerCard } from "./settings/ExplorerCard";

const TWELVE_WORDS = "Call Anna first then open the safe with the blue folder inside";

const STORED_SETUP = {
  id: "g",
  wallet_id: null,
  hardware_wallet_model: "Jade",
  firmware_up_to_date: null,
  passphrase_enabled: false,
  is_multisig: false,
  geographic_redundancy_locations: 1,
  backup_tested: false,
  backup_tested_at: null,
  exchange_2fa_type: null,
  updated_at: "2025-01-01T00:00:00Z",
};
const EXPLORER = {
  enabled: false,
  preset: "custom",
  base_url: "https://explorer.example",
  has_token: false,
  token_origin: null,
  privacy_note: "This server sees the addresses or fee requests you send.",
};

function renderWithHost(node: ReactNode) {
  installFakeHost({
    update_security_config: () => STORED_SETUP,
    list_wallets: () => [],
    get_explorer_settings: () => EXPLORER,
  });
  render(
    <QueryClientProvider client={new QueryClient({ defaultOptions: { queries: { retry: false } } })}>
      <TooltipProvider>{node}</TooltipProvider>
    </QueryClientProvider>,
  );
}

const NOTE = "the user's own words";
const KEY = "a field beside keys";

describe("the screen each field is given", () => {
  afterEach(() => {
    cleanup();
    vi.unstubAllGlobals();
  });

  // Each field with its stored value, which the field shows once the page has read it.
  it.each<[string, () => ReactNode, string, string, string, string]>([
    ["a hardware wallet's model", () => <SecurityPage />, "Hardware wallet model", "Jade", "Save", NOTE],
    ["the explorer's address", () => <ExplorerCard />, "Base URL", EXPLORER.base_url, "Save explorer settings", KEY],
  ])("%s", async (_what, page, field, stored, button, screened) => {
    renderWithHost(page());
    const save = screen.getByRole("button", { name: button }) as HTMLButtonElement;
    const input = screen.getByLabelText(field) as HTMLInputElement;
    await vi.waitFor(() => expect([input.value, save.disabled]).toEqual([stored, false]));
    fireEvent.change(input, { target: { value: TWELVE_WORDS } });
    const warned = screen.queryAllByRole("alert").some((a) => /This looks like a seed phrase/.test(a.textContent ?? ""));
    expect(warned).toBe(screened === KEY);
    expect(save.disabled).toBe(screened === KEY);
  });
});
