// @vitest-environment jsdom
// The explorer form keeps what the user changed when its stored settings arrive late.
import { afterEach, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { TooltipProvider } from "@/components/ui/tooltip";
import { installFakeHost } from "@/test/fakeHost";
import { ExplorerCard } from "./ExplorerCard";

const STORED = {
  enabled: false,
  preset: "custom",
  base_url: "https://explorer.example",
  has_token: false,
  token_origin: null,
  privacy_note: "explorer.example sees the addresses you send.",
};

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

it("a slow first load leaves the switch and the address the user set, and Save sends them", async () => {
  let arrive: (value: typeof STORED) => void = () => {};
  const host = installFakeHost({
    get_explorer_settings: () => new Promise((resolve) => (arrive = resolve)),
    save_explorer_settings: () => null,
  });
  render(
    <QueryClientProvider client={new QueryClient({ defaultOptions: { queries: { retry: false } } })}>
      <TooltipProvider>
        <ExplorerCard />
      </TooltipProvider>
    </QueryClientProvider>,
  );
  await vi.waitFor(() => expect(host.commands()).toContain("get_explorer_settings"));
  fireEvent.click(screen.getByRole("switch"));
  const url = screen.getByLabelText("Base URL") as HTMLInputElement;
  fireEvent.change(url, { target: { value: "http://127.0.0.1:9" } });
  await act(async () => arrive(STORED));
  await screen.findByText(STORED.privacy_note);
  expect(screen.getByText("Use a public explorer (on once saved)")).toBeTruthy();
  expect(url.value).toBe("http://127.0.0.1:9");
  fireEvent.click(screen.getByRole("button", { name: "Save explorer settings" }));
  await vi.waitFor(() => expect(host.calls.find(([c]) => c === "save_explorer_settings")?.[1]).toMatchObject({ input: { enabled: true, base_url: "http://127.0.0.1:9" } }));
});
