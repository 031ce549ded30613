// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, configure, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { installFakeHost } from "@/test/fakeHost";
import { useToastStore } from "@/components/ui/toast-store";
import { parsePublicServerError, usePublicServerStore } from "@/stores/publicServer";
import { PublicServerDialog } from "./PublicServerDialog";

configure({ asyncUtilTimeout: 10_000 });

const CODE = "PUBLIC_SERVER_NOT_ACKNOWLEDGED";

describe("parsePublicServerError", () => {
  afterEach(() => usePublicServerStore.getState().set(null));

  it.each([
    { name: "the gate's refusal", error: `${CODE}|example.org|50002`, host: "example.org", port: 50002 },
    { name: "extra pieces ignored", error: `${CODE}|Example.ORG|50001|more`, host: "Example.ORG", port: 50001 },
    { name: "an Error object", error: new Error(`${CODE}|x.org|1`), host: null, port: null },
    { name: "two pieces", error: `${CODE}|example.org`, host: null, port: null },
    { name: "code later in the text", error: `sync failed: ${CODE}|example.org|50002`, host: null, port: null },
    { name: "another error", error: "electrum error: timed out", host: null, port: null },
  ])("$name", ({ error, host, port }) => {
    const retry = vi.fn();
    const recognised = parsePublicServerError(error, retry);
    expect(recognised).toBe(host !== null);
    const pending = usePublicServerStore.getState().pending;
    if (host === null) expect(pending).toBeNull();
    else expect(pending).toEqual({ host, port, retry });
  });
});

describe("PublicServerDialog", () => {
  afterEach(() => {
    cleanup();
    act(() => usePublicServerStore.getState().set(null));
    useToastStore.setState({ toasts: [] });
    vi.unstubAllGlobals();
  });

  const open = (retry: () => void) =>
    act(() => void parsePublicServerError(`${CODE}|electrum.example.org|50002`, retry));
  const agreeButton = () => screen.getByRole("button", { name: "Sync through this server" }) as HTMLButtonElement;
  const box = () => screen.getByRole("checkbox");

  it("asks, acknowledges the server, closes and then runs the refused action again", async () => {
    const order: string[] = [];
    const host = installFakeHost({ acknowledge_public_electrum: () => (order.push("ack"), null) });
    const retry = vi.fn(() => order.push(usePublicServerStore.getState().pending === null ? "retry after close" : "retry while open"));
    render(<PublicServerDialog />);
    open(retry);
    expect(await screen.findByText("Sync through a server that isn't yours?")).toBeTruthy();
    expect(screen.getByText(/will see my wallet addresses and my IP address/).textContent).toContain("electrum.example.org");
    expect(agreeButton().disabled).toBe(true);
    fireEvent.click(box());
    expect(agreeButton().disabled).toBe(false);
    fireEvent.click(box());
    expect(agreeButton().disabled).toBe(true);
    fireEvent.click(box());
    fireEvent.click(agreeButton());
    await waitFor(() => expect(retry).toHaveBeenCalledTimes(1));
    expect(host.calls).toEqual([["acknowledge_public_electrum", { host: "electrum.example.org", port: 50002 }]]);
    expect(order).toEqual(["ack", "retry after close"]);
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
  });

  it("keeps the dialog open with a toast when the acknowledgement fails, and cancelling runs nothing", async () => {
    let fail = true;
    installFakeHost({
      acknowledge_public_electrum: () => {
        if (fail) throw "sqlite error: disk I/O error";
        return null;
      },
    });
    const retry = vi.fn();
    render(<PublicServerDialog />);
    open(retry);
    fireEvent.click(await screen.findByRole("checkbox"));
    fireEvent.click(agreeButton());
    await waitFor(() => expect(useToastStore.getState().toasts).toHaveLength(1));
    expect(useToastStore.getState().toasts[0]).toMatchObject({
      title: "Couldn't save your choice",
      description: "sqlite error: disk I/O error",
      variant: "destructive",
    });
    expect(screen.getByRole("dialog")).toBeTruthy();
    expect(box().getAttribute("data-state")).toBe("checked");
    await waitFor(() => expect(agreeButton().disabled).toBe(false));
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(retry).not.toHaveBeenCalled();
    // The next refusal opens the dialog afresh, the box unticked.
    fail = false;
    open(retry);
    expect((await screen.findByRole("checkbox")).getAttribute("data-state")).toBe("unchecked");
  });
});
