// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, configure, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { useState } from "react";
import { installFakeHost } from "@/test/fakeHost";
import { AddSavedAddressesDialog } from "./AddSavedAddressesDialog";
import type { AddressList } from "./api";

configure({ asyncUtilTimeout: 10_000 });

const LIST: AddressList = {
  id: "l1", name: "Cake", network: "bitcoin", low_at: 3, last_checked_at: null, fresh: 0, given_out: 0, used: 0, low: false, addresses: [],
};
const SEED = "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";
const ADDRESS = "bc1qcr8te4kr609gcawutmrza0j4xv80jy8z306fyu";

function Opener() {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button onClick={() => setOpen(true)}>Open</button>
      <AddSavedAddressesDialog list={LIST} open={open} onOpenChange={setOpen} />
    </>
  );
}

function renderDialog() {
  const client = new QueryClient();
  render(
    <QueryClientProvider client={client}>
      <Opener />
    </QueryClientProvider>,
  );
  const box = () => screen.getByLabelText("Addresses") as HTMLTextAreaElement;
  const reopen = async () => {
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    fireEvent.click(screen.getByRole("button", { name: "Open" }));
    return box().value;
  };
  fireEvent.click(screen.getByRole("button", { name: "Open" }));
  return { client, box, reopen };
}

describe("Add addresses forgets a refused text as it closes", () => {
  afterEach(() => {
    cleanup();
    vi.unstubAllGlobals();
  });

  it("refused by the back end: the box and the failed request both", async () => {
    // The back end refuses a text the page lets through (the page's check knows every refusal of the table;
    // this stands for one it might not).
    const host = installFakeHost({
      add_saved_addresses: () => {
        throw "this looks like a seed phrase. Pelto never takes one: export a descriptor or xpub from your wallet instead, and keep the seed offline";
      },
    });
    const { client, box, reopen } = renderDialog();
    fireEvent.change(box(), { target: { value: ADDRESS } });
    fireEvent.click(screen.getByRole("button", { name: "Add" }));
    await waitFor(() => expect(host.commands()).toEqual(["add_saved_addresses"]));
    await waitFor(() => expect(client.getMutationCache().getAll().map((m) => m.state.status)).toEqual(["error"]));
    // Edited after the refusal, it still goes.
    fireEvent.change(box(), { target: { value: `${ADDRESS} ` } });
    expect(await reopen()).toBe("");
    await waitFor(() => expect(client.getMutationCache().getAll()).toEqual([]));
  });

  it("refused by the page: Add stays off, and the text goes though edited after its warning; a text never refused stays", async () => {
    const host = installFakeHost({});
    const { box, reopen } = renderDialog();
    fireEvent.change(box(), { target: { value: SEED } });
    expect(screen.getByRole("alert").textContent).toMatch(/^This looks like a seed phrase/);
    expect(screen.getByRole("button", { name: "Add" })).toHaveProperty("disabled", true);
    fireEvent.change(box(), { target: { value: SEED.slice(0, -6) } });
    expect(screen.queryByRole("alert")).toBeNull();
    expect(await reopen()).toBe("");
    fireEvent.change(box(), { target: { value: "not an address" } });
    expect(await reopen()).toBe("not an address");
    expect(host.calls).toEqual([]);
  });
});

describe("Add addresses and seed words", () => {
  afterEach(cleanup);

  const PHRASE = "legal winner thank year wave sausage worth useful legal winner thank yellow".split(" ");
  const written = (wrap: (w: string) => string, between: string) => PHRASE.map(wrap).join(between);
  const exportRows = (type: string) => Array.from({ length: 12 }, () => `${ADDRESS},${type}`).join("\n");

  it.each<[string, string, boolean]>([
    ["words with a dot after each", written((w) => `${w}.`, " "), true],
    ["quoted words on lines", written((w) => `"${w}"`, "\n"), true],
    ["bracketed words after numbers", written((w) => `(${w})`, "\n7. "), true],
    ["words written as payment links", written((w) => `bitcoin:${w}`, "\n"), true],
    ["24 words joined by hyphens", `${written((w) => w, "-")}-${written((w) => w, "-")}`, true],
    ["an export with a type column", exportRows("change"), false],
    ["an export with a header", `address,type\n${exportRows("receive")}`, false],
  ])("%s", (_, text, refused) => {
    installFakeHost({});
    const { box } = renderDialog();
    fireEvent.change(box(), { target: { value: text } });
    expect(screen.queryByRole("alert")?.textContent?.startsWith("This looks like a seed phrase") ?? false).toBe(refused);
    expect(screen.getByRole("button", { name: "Add" })).toHaveProperty("disabled", refused);
  });

  it("leaves the skipped pieces to mend in the box, without the hidden seed words", async () => {
    const link = "bitcoin:bc1qy62dyq937vfjr5e8tj3ltx7zc6fw958tmvqa5l?label=invoice%20number%200020…";
    installFakeHost({
      add_saved_addresses: () => ({
        added: 12,
        skipped: [
          { text: "(a seed word, not shown)", reason: "not a bitcoin address", cut: false },
          { text: link, reason: "this list already holds 20 unused addresses", cut: true },
        ],
      }),
    });
    const { box } = renderDialog();
    fireEvent.change(box(), { target: { value: exportRows("change") } });
    fireEvent.click(screen.getByRole("button", { name: "Add" }));
    await waitFor(() => expect(box().value).toBe(link));
  });
});
