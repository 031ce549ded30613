// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, configure, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { installFakeHost } from "@/test/fakeHost";
import { ArchiveWalletButton } from "./ArchiveWalletButton";

configure({ asyncUtilTimeout: 10_000 });

function renderButton(archived: boolean, onRowClick = vi.fn()) {
  const client = new QueryClient();
  const invalidate = vi.spyOn(client, "invalidateQueries");
  render(
    <QueryClientProvider client={client}>
      <div onClick={onRowClick}>
        <ArchiveWalletButton wallet={{ id: "w1", name: "Cold", archived }} />
      </div>
    </QueryClientProvider>,
  );
  return { invalidate, onRowClick };
}

describe("ArchiveWalletButton", () => {
  afterEach(() => {
    cleanup();
    vi.unstubAllGlobals();
  });

  it.each([
    { archived: false, verb: "Archive", sent: true },
    { archived: true, verb: "Unarchive", sent: false },
  ])("$verb asks first, sends the opposite state and marks the wallet data stale", async ({ archived, verb, sent }) => {
    const host = installFakeHost({ archive_wallet: () => null });
    const { invalidate, onRowClick } = renderButton(archived);
    fireEvent.click(screen.getByRole("button", { name: verb }));
    expect(onRowClick).not.toHaveBeenCalled();
    expect(await screen.findByText(`${verb} “Cold”?`)).toBeTruthy();
    expect(host.calls).toEqual([]);
    fireEvent.click(screen.getByRole("button", { name: verb }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(host.calls).toEqual([["archive_wallet", { id: "w1", archived: sent }]]);
    expect(invalidate.mock.calls.map(([f]) => f?.queryKey?.[0])).toEqual([
      "wallets",
      "portfolio-summary",
      "utxos",
      "utxo-distribution",
    ]);
  });

  it("shows a failure in the dialog and forgets it when the dialog closes", async () => {
    installFakeHost({
      archive_wallet: () => {
        throw "database not initialized";
      },
    });
    const { invalidate } = renderButton(false);
    fireEvent.click(screen.getByRole("button", { name: "Archive" }));
    fireEvent.click(await screen.findByRole("button", { name: "Archive" }));
    expect((await screen.findByRole("alert")).textContent).toBe("database not initialized");
    expect(invalidate).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    fireEvent.click(screen.getByRole("button", { name: "Archive" }));
    await screen.findByRole("dialog");
    expect(screen.queryByRole("alert")).toBeNull();
  });
});
