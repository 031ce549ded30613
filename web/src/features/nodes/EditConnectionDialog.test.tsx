// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { TooltipProvider } from "@/components/ui/tooltip";
import { installFakeHost } from "@/test/fakeHost";
import { CORE, NEW_FORM, type AuthMode, type FormState } from "./connections";
import { EditConnectionDialog } from "./EditConnectionDialog";

const SEED = "legal winner thank year wave sausage worth useful legal winner thank yellow";
const CWIF = "L1aW4aubDFB7yfras2S1mN3bqg9nwySY8nkoLmJebSLD5BWv3ENZ";
const TWELVE_WORDS = "Call Anna first then open the safe with the blue folder inside";

const saveDisabled = () => (screen.getByRole("button", { name: "Save" }) as HTMLButtonElement).disabled;

function renderDialog(initial: FormState) {
  installFakeHost({});
  render(
    <QueryClientProvider client={new QueryClient()}>
      <TooltipProvider>
        <EditConnectionDialog open onOpenChange={() => {}} editing={null} initial={initial} />
      </TooltipProvider>
    </QueryClientProvider>,
  );
}

describe("a node connection's screened texts", () => {
  afterEach(() => {
    cleanup();
    vi.unstubAllGlobals();
  });

  // Each text the back end screens is warned about under its own field, with Save disabled.
  it.each<[string, AuthMode]>([
    ["Label", "cookie"],
    ["Host", "cookie"],
    ["RPC user", "userpass"],
    [".cookie file path", "cookie"],
  ])("%s", (field, authMode) => {
    renderDialog({ ...NEW_FORM, kind: CORE, authMode, label: "Mine" });
    expect(saveDisabled()).toBe(false);
    const input = screen.getByLabelText(field, { exact: true });
    fireEvent.change(input, { target: { value: `${SEED} ${CWIF}` } });
    // The field's own box (the cookie file's holds its button beside it) holds the warning.
    const box = input.closest(".grid") as HTMLElement;
    expect(within(box).getByRole("alert").textContent).toMatch(/^This looks like/);
    expect(screen.getAllByRole("alert")).toHaveLength(1);
    expect(saveDisabled()).toBe(true);
  });

  // The back end screens each of them as the user's own words, where twelve ordinary words are no phrase.
  it.each<[string, AuthMode]>([
    ["Label", "cookie"],
    ["Host", "cookie"],
    ["RPC user", "userpass"],
    [".cookie file path", "cookie"],
  ])("%s takes twelve ordinary words", (field, authMode) => {
    renderDialog({ ...NEW_FORM, kind: CORE, authMode, label: "Mine" });
    fireEvent.change(screen.getByLabelText(field, { exact: true }), { target: { value: TWELVE_WORDS } });
    expect(screen.queryByRole("alert")).toBeNull();
    expect(saveDisabled()).toBe(false);
  });

  it("leaves Save to the sign-in chosen: a user name kept from the other way in is not sent", () => {
    renderDialog({ ...NEW_FORM, kind: CORE, authMode: "cookie", label: "Mine", rpcUser: SEED });
    expect(screen.queryByRole("alert")).toBeNull();
    expect(saveDisabled()).toBe(false);
  });
});
