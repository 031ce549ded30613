// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { keepFocusOnThePage } from "./focus";

// Three rows of two controls, then a tab list whose chosen tab is the second (the first is out of the Tab
// order, and taking the focus would choose it).
const PAGE = `
  <h1 tabindex="-1">Portfolio</h1>
  <table><tbody>
    <tr id="a"><td><button>A</button><button>Archive A</button></td></tr>
    <tr id="b"><td><button>B</button><button>Archive B</button></td></tr>
    <tr id="c"><td><button>C</button><button>Archive C</button></td></tr>
  </tbody></table>
  <div role="tablist" id="tabs"><button role="tab" tabindex="-1">Wallet</button><button role="tab" tabindex="0">Saved</button></div>`;

const named = (text: string) =>
  Array.from(document.querySelectorAll<HTMLElement>("button, h1")).find((el) => el.textContent === text)!;
const focusedText = () => (document.activeElement === document.body ? "body" : document.activeElement?.textContent);
// The keeper acts on the mutation records (a microtask), then once the page's own tasks have run.
async function settle() {
  await Promise.resolve();
  await Promise.resolve();
  vi.runAllTimers();
}

describe("keepFocusOnThePage", () => {
  let stop: () => void;
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["setTimeout"] });
    document.body.innerHTML = `<main>${PAGE}</main>`;
    stop = keepFocusOnThePage();
  });
  afterEach(() => {
    stop();
    vi.useRealTimers();
    document.body.innerHTML = "";
  });

  it.each([
    { what: "a row between others: the next row's first control", focus: "Archive B", remove: "#b", lands: "C" },
    { what: "the last row: the next control after the table, the chosen tab", focus: "Archive C", remove: "#c", lands: "Saved" },
    { what: "the last part of the page: the control before it", focus: "Saved", remove: "#tabs", lands: "Archive C" },
    { what: "the whole table: the chosen tab after it", focus: "B", remove: "table", lands: "Saved" },
  ])("moves the focus from a removed control to its neighbour: $what", async ({ focus, remove, lands }) => {
    named(focus).focus();
    document.querySelector(remove)!.remove();
    await settle();
    expect(focusedText()).toBe(lands);
  });

  it("moves the focus to the new page's heading when the page was replaced", async () => {
    named("Archive B").focus();
    const main = document.querySelector("main")!;
    main.replaceChildren();
    main.insertAdjacentHTML("beforeend", `<h1 tabindex="-1">Map</h1><input aria-label="Search">`);
    await settle();
    expect(focusedText()).toBe("Map");
  });

  it("leaves the focus on the body when the user put it there before the control went", async () => {
    named("Archive B").focus();
    named("Archive B").blur();
    await settle();
    document.querySelector("#b")!.remove();
    await settle();
    expect(focusedText()).toBe("body");
  });

  it("leaves alone a control removed outside the page area", async () => {
    document.body.insertAdjacentHTML("beforeend", `<aside><button>Dismiss</button></aside>`);
    named("Dismiss").focus();
    document.querySelector("aside")!.remove();
    await settle();
    expect(focusedText()).toBe("body");
  });
});
