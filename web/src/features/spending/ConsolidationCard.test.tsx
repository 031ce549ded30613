// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, configure, fireEvent, render, screen } from "@testing-library/react";
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { installFakeHost } from "@/test/fakeHost";
import { ConsolidationCard } from "./ConsolidationCard";

configure({ asyncUtilTimeout: 10_000 });

function renderCard(walletId: string | null) {
  const client = new QueryClient();
  const view = render(
    <QueryClientProvider client={client}>
      <ConsolidationCard walletId={walletId} />
    </QueryClientProvider>,
  );
  return (next: string | null) =>
    view.rerender(
      <QueryClientProvider client={client}>
        <ConsolidationCard walletId={next} />
      </QueryClientProvider>,
    );
}

describe("ConsolidationCard", () => {
  afterEach(() => {
    cleanup();
    vi.unstubAllGlobals();
  });

  it("needs one wallet, sends its fee rate and keeps the PSBT when the choice changes", async () => {
    const host = installFakeHost({ plan_consolidation: () => ({ psbt_base64: "cHNidP8B" }) });
    const rerender = renderCard("all");
    const button = screen.getByRole("button", { name: "Generate PSBT" }) as HTMLButtonElement;
    expect(button.disabled).toBe(true);
    expect(screen.getByText("Select a single wallet to plan a consolidation.")).toBeTruthy();
    rerender("w1");
    expect(button.disabled).toBe(false);
    fireEvent.change(screen.getByLabelText("Fee rate (sat/vB)"), { target: { value: "" } });
    fireEvent.click(button);
    expect(((await screen.findByLabelText("Consolidation PSBT")) as HTMLTextAreaElement).value).toBe("cHNidP8B");
    expect(host.calls).toEqual([["plan_consolidation", { walletId: "w1", feeRateSatPerVb: 0 }]]);
    rerender(null);
    expect((screen.getByLabelText("Consolidation PSBT") as HTMLTextAreaElement).value).toBe("cHNidP8B");
  });

  it("shows a failure in the box", async () => {
    installFakeHost({
      plan_consolidation: () => {
        throw "fewer than 2 consolidation-eligible UTXOs (dust/small, unfrozen) found in this wallet";
      },
    });
    renderCard("w1");
    fireEvent.click(screen.getByRole("button", { name: "Generate PSBT" }));
    const box = (await screen.findByLabelText("Consolidation PSBT")) as HTMLTextAreaElement;
    expect(box.value).toBe("Error: fewer than 2 consolidation-eligible UTXOs (dust/small, unfrozen) found in this wallet");
  });
});
