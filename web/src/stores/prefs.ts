import { create } from "zustand";
import { getAllPreferences, setPreference } from "@/features/settings/api";
import type { DisplayUnit } from "@/lib/format";

/** The routes a phone tab may hold: every screen but the Map. */
export const PHONE_TAB_ROUTES = [
  "/",
  "/portfolio",
  "/health",
  "/security",
  "/privacy",
  "/inheritance",
  "/receive",
  "/utxos",
  "/spend",
  "/node",
  "/settings",
] as const;

export const DEFAULT_PHONE_TABS: readonly string[] = ["/", "/portfolio", "/utxos", "/node"];
export const DEFAULT_RECEIVE_CHECK_SATS = 500_000;
export const AUTO_CHECK_CHOICES = [0, 15, 30, 60] as const;

export const PREF_KEYS = {
  fiatCurrency: "fiat_currency",
  fiatPricePerBtc: "fiat_price_per_btc",
  displayUnit: "display_unit",
  phoneTabs: "phone_tabs",
  receiveCheckSats: "receive_check_sats",
  autoCheckMinutes: "auto_check_minutes",
} as const;

export interface PrefValues {
  fiatCurrency: string;
  fiatPricePerBtc: number | undefined;
  displayUnit: DisplayUnit;
  phoneTabs: string[];
  receiveCheckSats: number;
  autoCheckMinutes: number;
}

const START: PrefValues = {
  fiatCurrency: "USD",
  fiatPricePerBtc: undefined,
  displayUnit: "btc",
  phoneTabs: [...DEFAULT_PHONE_TABS],
  receiveCheckSats: DEFAULT_RECEIVE_CHECK_SATS,
  autoCheckMinutes: 0,
};

const isTabRoute = (route: unknown): route is string =>
  typeof route === "string" && (PHONE_TAB_ROUTES as readonly string[]).includes(route);

/** Exactly four different tab routes, from a JSON array text or an array; anything else gives the default four. */
export function parsePhoneTabs(value: unknown): string[] {
  let list: unknown = value;
  if (typeof value === "string") {
    try {
      list = JSON.parse(value);
    } catch {
      return [...DEFAULT_PHONE_TABS];
    }
  }
  if (!Array.isArray(list) || list.length !== 4 || !list.every(isTabRoute) || new Set(list).size !== 4) {
    return [...DEFAULT_PHONE_TABS];
  }
  return [...list];
}

/** Puts `route` into tab `position`; the route it displaces takes the route's old place (a swap). */
export function placePhoneTab(tabs: readonly string[], position: number, route: string): string[] {
  const next = parsePhoneTabs([...tabs]);
  if (!isTabRoute(route) || position < 0 || position > 3) return next;
  const previous = next.indexOf(route);
  if (previous === position) return next;
  if (previous >= 0) next[previous] = next[position];
  next[position] = route;
  return next;
}

/** A stored price of 0 (what an emptied field saves) or below means no price, like an absent one. */
export function readFiatPrice(text: string | undefined): number | undefined {
  if (!text) return undefined;
  const value = Number(text);
  return Number.isFinite(value) && value > 0 ? value : undefined;
}

function readReceiveCheck(text: string | undefined): number {
  return text !== undefined && /^[0-9]{1,16}$/.test(text) ? Number(text) : DEFAULT_RECEIVE_CHECK_SATS;
}

function normaliseAutoCheck(minutes: number): number {
  return (AUTO_CHECK_CHOICES as readonly number[]).includes(minutes) ? minutes : 0;
}

/** The store's fields from the stored preference pairs. */
export function readPrefs(pairs: readonly (readonly [string, string])[]): PrefValues {
  const stored = new Map(pairs.map(([key, value]) => [key, value] as const));
  const autoCheck = stored.get(PREF_KEYS.autoCheckMinutes);
  return {
    fiatCurrency: stored.get(PREF_KEYS.fiatCurrency) ?? START.fiatCurrency,
    fiatPricePerBtc: readFiatPrice(stored.get(PREF_KEYS.fiatPricePerBtc)),
    displayUnit: stored.get(PREF_KEYS.displayUnit) === "sats" ? "sats" : "btc",
    phoneTabs: parsePhoneTabs(stored.get(PREF_KEYS.phoneTabs)),
    receiveCheckSats: readReceiveCheck(stored.get(PREF_KEYS.receiveCheckSats)),
    autoCheckMinutes: autoCheck !== undefined && /^[0-9]+$/.test(autoCheck) ? normaliseAutoCheck(Number(autoCheck)) : 0,
  };
}

export interface PrefsState extends PrefValues {
  loaded: boolean;
  load: () => Promise<void>;
  setFiatCurrency: (code: string) => Promise<void>;
  setFiatPricePerBtc: (price: number) => Promise<void>;
  setDisplayUnit: (unit: DisplayUnit) => Promise<void>;
  setPhoneTabs: (tabs: string[]) => Promise<void>;
  /** Puts a route into one tab position, swapping with the position it held. */
  setPhoneTab: (position: number, route: string) => Promise<void>;
  setReceiveCheckSats: (sats: number) => Promise<void>;
  setAutoCheckMinutes: (minutes: number) => Promise<void>;
}

export const usePrefsStore = create<PrefsState>()((set, get) => ({
  ...START,
  loaded: false,
  load: async () => {
    const pairs = await getAllPreferences();
    set({ ...readPrefs(pairs), loaded: true });
  },
  // Each setter stores first; the field changes only once the back end has kept the value.
  setFiatCurrency: async (code) => {
    await setPreference(PREF_KEYS.fiatCurrency, code);
    set({ fiatCurrency: code });
  },
  setFiatPricePerBtc: async (price) => {
    await setPreference(PREF_KEYS.fiatPricePerBtc, String(price));
    set({ fiatPricePerBtc: readFiatPrice(String(price)) });
  },
  setDisplayUnit: async (unit) => {
    const value: DisplayUnit = unit === "sats" ? "sats" : "btc";
    await setPreference(PREF_KEYS.displayUnit, value);
    set({ displayUnit: value });
  },
  setPhoneTabs: async (tabs) => {
    const value = parsePhoneTabs([...tabs]);
    await setPreference(PREF_KEYS.phoneTabs, JSON.stringify(value));
    set({ phoneTabs: value });
  },
  setPhoneTab: async (position, route) => {
    await get().setPhoneTabs(placePhoneTab(get().phoneTabs, position, route));
  },
  setReceiveCheckSats: async (sats) => {
    const value = Number.isFinite(sats) ? Math.max(0, Math.floor(sats)) : DEFAULT_RECEIVE_CHECK_SATS;
    await setPreference(PREF_KEYS.receiveCheckSats, String(value));
    set({ receiveCheckSats: value });
  },
  setAutoCheckMinutes: async (minutes) => {
    const value = normaliseAutoCheck(minutes);
    await setPreference(PREF_KEYS.autoCheckMinutes, String(value));
    set({ autoCheckMinutes: value });
  },
}));
