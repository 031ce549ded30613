// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, configure, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { useUiStore } from "@/stores/ui";
import { installFakeHost } from "@/test/fakeHost";
import { AddWalletDialog } from "./AddWalletDialog";

configure({ asyncUtilTimeout: 10_000 });

const ADDRESS = "bc1qcr8te4kr609gcawutmrza0j4xv80jy8z306fyu";

describe("Add a wallet, refused as a secret by the back end", () => {
  afterEach(() => {
    cleanup();
    vi.unstubAllGlobals();
    act(() => useUiStore.getState().setAddWalletOpen(false));
  });

  // The page's check knows every refusal of the table; this back end refuses a text it lets through, as one
  // the page might not know.
  it("forgets the texts it sent and the error that answered them as the dialog closes", async () => {
    const host = installFakeHost({
      detect_source_type: () => "address",
      add_wallet: () => {
        throw "private key material is not stored";
      },
    });
    render(
      <QueryClientProvider client={new QueryClient()}>
        <AddWalletDialog />
      </QueryClientProvider>,
    );
    act(() => useUiStore.getState().setAddWalletOpen(true));
    fireEvent.change(await screen.findByLabelText("Name"), { target: { value: "Savings" } });
    const key = () => screen.getByLabelText("Descriptor, xpub/ypub/zpub, or address") as HTMLTextAreaElement;
    fireEvent.change(key(), { target: { value: ADDRESS } });
    await screen.findByText("Detected: address");
    fireEvent.click(screen.getByRole("button", { name: "Add wallet" }));
    await waitFor(() => expect(host.commands()).toContain("add_wallet"));
    await waitFor(() => expect(screen.getAllByText("private key material is not stored").length).toBeGreaterThan(0));
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    act(() => useUiStore.getState().setAddWalletOpen(true));
    expect(key().value).toBe("");
    expect((screen.getByLabelText("Name") as HTMLInputElement).value).toBe("");
    expect(screen.queryByText("private key material is not stored")).toBeNull();
    // The error went with the texts it answered: the same texts typed again bring no answer of the old request.
    fireEvent.change(screen.getByLabelText("Name"), { target: { value: "Savings" } });
    fireEvent.change(key(), { target: { value: ADDRESS } });
    await screen.findByText("Detected: address");
    expect(screen.queryByText("private key material is not stored")).toBeNull();
    expect(host.commands().filter((c) => c === "add_wallet")).toHaveLength(1);
  });
});
